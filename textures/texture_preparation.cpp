#include "textures/texture_preparation.h"

#include <IL/il.h>
#include <IL/ilu.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "model/game_path.h"
#include "textures/dds_check.h"

namespace {

const char* const kConvertedFolder = "temp_tga/";

// Why one backslash-separated component of a texture name is unsafe, or null.
const char* componentProblem(const char* begin, const char* end)
{
    const size_t length = static_cast<size_t>(end - begin);
    if (length == 0)
        return "an empty component (a leading, doubled or trailing backslash)";
    if ((length == 1 && begin[0] == '.') || (length == 2 && begin[0] == '.' && begin[1] == '.'))
        return "a \".\" or \"..\" component";
    if (std::memchr(begin, '/', length))
        return "a '/' inside a component";
    return nullptr;
}

bool startsWithDriveLetter(const char* name)
{
    const char c = name[0];
    return ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && name[1] == ':';
}

struct FileState {
    bool exists;  // a regular file
    timespec modified;
};

FileState fileState(const std::string& path)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return FileState{false, {}};
    return FileState{true, info.st_mtim};
}

bool isNewer(const timespec& a, const timespec& b)
{
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// Creates the folders on the way to path (temp_tga itself included); "" when
// they all exist afterwards, else why not.
std::string makeFoldersFor(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
            return "cannot create the folder " + folder + ": " + std::strerror(errno);
    }
    return "";
}

// DevIL keeps a stack of errors; a failed call pushes one or more.
void clearImageLibraryErrors()
{
    while (ilGetError() != IL_NO_ERROR) {
    }
}

std::string imageLibraryProblem(const char* action, const std::string& path)
{
    const ILenum error = ilGetError();
    clearImageLibraryErrors();
    const char* text = error == IL_NO_ERROR ? "it gives no reason" : iluErrorString(error);
    return std::string("DevIL cannot ") + action + " " + path + ": " + (text ? text : "unknown error");
}

// DevIL decodes the DDS bytes and writes the image as TGA; "" or why not.
std::string saveAsTga(const std::vector<uint8_t>& dds, const std::string& source, const std::string& target)
{
    clearImageLibraryErrors();
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    std::string problem;
    if (!ilLoadL(IL_DDS, dds.data(), static_cast<ILuint>(dds.size())))
        problem = imageLibraryProblem("read", source);
    else if (!ilSave(IL_TGA, target.c_str()))
        problem = imageLibraryProblem("write", target);
    ilDeleteImages(1, &image);
    return problem;
}

// Converts the DDS file into the TGA file; "" on success, else why not.
// DevIL gets the checked copy of the file (see dds_check.h). Nothing is left
// at target after a failure, so no stale image is shown.
std::string convertDdsToTga(const std::string& source, const std::string& target)
{
    std::vector<uint8_t> dds;
    std::string problem = readCheckedDds(source, dds);
    if (!problem.empty())
        problem = source + " " + problem;
    if (problem.empty())
        problem = makeFoldersFor(target);
    if (problem.empty())
        problem = saveAsTga(dds, source, target);
    if (!problem.empty())
        std::remove(target.c_str());
    return problem;
}

}  // namespace

std::string textureNameProblem(const char* textureName)
{
    const size_t length = strnlen(textureName, kMaxTextureNameLength + 1);
    if (length > kMaxTextureNameLength)
        return "the name is longer than " + std::to_string(kMaxTextureNameLength) + " bytes";
    if (startsWithDriveLetter(textureName))
        return "the name starts with a drive letter";
    const char* end = textureName + length;
    for (const char* begin = textureName;; ) {
        const char* separator = static_cast<const char*>(std::memchr(begin, '\\', end - begin));
        const char* componentEnd = separator ? separator : end;
        if (const char* problem = componentProblem(begin, componentEnd))
            return std::string("the name has ") + problem;
        if (!separator)
            return "";
        begin = separator + 1;
    }
}

std::string convertedTexturePath(const char* textureName)
{
    std::string path = std::string(kConvertedFolder) + textureName + ".tga";
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

PreparedTexture prepareTexture(const char* textureName, const char* root)
{
    const std::string refusal = textureNameProblem(textureName);
    if (!refusal.empty())
        return PreparedTexture{TextureOutcome::Refused, "", "refused: " + refusal};

    const std::string converted = resolveGamePath(convertedTexturePath(textureName));
    const std::string source = resolveGamePath(std::string(root) + textureName + ".dds");
    const FileState convertedFile = fileState(converted);
    const FileState sourceFile = fileState(source);
    if (convertedFile.exists && !(sourceFile.exists && isNewer(sourceFile.modified, convertedFile.modified)))
        return PreparedTexture{TextureOutcome::Reused, converted, ""};
    if (!sourceFile.exists)
        return PreparedTexture{TextureOutcome::SourceMissing, converted, "no such file: " + source};

    const std::string problem = convertDdsToTga(source, converted);
    return PreparedTexture{problem.empty() ? TextureOutcome::Converted : TextureOutcome::ConversionFailed,
                           converted, problem};
}
