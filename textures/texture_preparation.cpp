#include "textures/texture_preparation.h"

#include <IL/il.h>
#include <IL/ilu.h>
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/game_path.h"
#include "textures/dds_check.h"
#include "textures/tga_check.h"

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
    uint64_t size;
    timespec modified;
};

FileState fileState(const std::string& path)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return FileState{false, 0, {}};
    return FileState{true, static_cast<uint64_t>(info.st_size), info.st_mtim};
}

// The length of every image ID written. A TGA header's image ID holds up to
// 255 bytes, but DevIL copies the string it is given as 255 bytes whatever
// its length, and writes one byte fewer than it declares for a string of 255:
// a string of exactly 254 bytes is read and written whole.
constexpr size_t kImageIdLength = 254;

// FNV-1a, for a path too long to be kept whole in the image ID.
uint64_t hashOfText(const std::string& text)
{
    uint64_t hash = 0xCBF29CE484222325u;
    for (const unsigned char c : text)
        hash = (hash ^ c) * 0x100000001B3u;
    return hash;
}

std::string absolutePath(const std::string& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return path;
    std::string absolute = resolved;
    std::free(resolved);
    return absolute;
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

// DevIL's TGA writer takes grey, colour-mapped and colour images, but refuses
// grey with alpha (a luminance-alpha DDS file): that becomes RGBA first.
bool convertToTgaPixels()
{
    if (ilGetInteger(IL_IMAGE_FORMAT) != IL_LUMINANCE_ALPHA)
        return true;
    return ilConvertImage(IL_RGBA, IL_UNSIGNED_BYTE) == IL_TRUE;
}

// DevIL decodes the DDS bytes and writes the image as TGA at path; "" or why
// not, naming target (the file the user knows of) for a failed write.
std::string saveAsTga(const std::vector<uint8_t>& dds, const std::string& source, const std::string& path,
                      const std::string& target, const std::string& stamp)
{
    clearImageLibraryErrors();
    std::string id = stamp;
    id.resize(kImageIdLength, ' ');
    ilSetString(IL_TGA_ID_STRING, id.c_str());
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    std::string problem;
    if (!ilLoadL(IL_DDS, dds.data(), static_cast<ILuint>(dds.size())))
        problem = imageLibraryProblem("read", source);
    else if (!convertToTgaPixels())
        problem = imageLibraryProblem("convert", source);
    else if (!ilSave(IL_TGA, path.c_str()))
        problem = imageLibraryProblem("write", target);
    ilDeleteImages(1, &image);
    return problem;
}

const char* const kTemporaryMark = ".part-";

// A name beside target that no other conversion uses at the same time: the
// process id tells processes apart, the counter the conversions of one.
std::string temporaryPathFor(const std::string& target)
{
    static std::atomic<unsigned> made{0};
    return target + kTemporaryMark + std::to_string(::getpid()) + "-" + std::to_string(++made);
}

// Temporary files that runs killed while converting target left behind:
// those of processes that no longer exist.
void removeAbandonedTemporaries(const std::string& target)
{
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
    const std::string prefix = target.substr(slash == std::string::npos ? 0 : slash + 1) + kTemporaryMark;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0)
            continue;
        const long pid = std::strtol(entry->d_name + prefix.size(), nullptr, 10);
        if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            ::unlink((folder + "/" + entry->d_name).c_str());
    }
    ::closedir(dir);
}

// Writes the image to a temporary file, checks it is whole and renames it
// over target; "" or why not. The temporary file never outlives a failure.
std::string writeTgaInPlaceOf(const std::vector<uint8_t>& dds, const std::string& source,
                              const std::string& target, const std::string& stamp)
{
    removeAbandonedTemporaries(target);
    const std::string temporary = temporaryPathFor(target);
    std::string problem = saveAsTga(dds, source, temporary, target, stamp);
    if (problem.empty()) {
        // DevIL does not report every failed write (a full disk): what it
        // wrote is measured.
        const std::string damage = tgaFileProblem(temporary);
        if (!damage.empty())
            problem = "DevIL could not write " + target + " whole: it " + damage;
    }
    if (problem.empty() && std::rename(temporary.c_str(), target.c_str()) != 0)
        problem = "cannot replace " + target + ": " + std::strerror(errno);
    if (!problem.empty())
        std::remove(temporary.c_str());
    return problem;
}

// Converts the DDS file into the TGA file; "" on success, else why not.
// DevIL gets the checked copy of the file (see dds_check.h). Nothing is left
// at target after a failure, so no stale image is shown. The stamp is taken
// before the DDS file is read: one edited meanwhile is converted again next time.
std::string convertDdsToTga(const std::string& source, const std::string& target)
{
    const std::string stamp = sourceStamp(source);
    std::vector<uint8_t> dds;
    std::string problem = readCheckedDds(source, dds);
    if (!problem.empty())
        problem = source + " " + problem;
    if (problem.empty())
        problem = makeFoldersFor(target);
    if (problem.empty())
        problem = writeTgaInPlaceOf(dds, source, target, stamp);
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

std::string oneLineText(std::string text)
{
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return text;
}

std::string convertedTexturePath(const char* textureName)
{
    std::string path = std::string(kConvertedFolder) + textureName + ".tga";
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

std::string textureSourcePath(const char* textureName, const char* root)
{
    return resolveGamePath(std::string(root) + textureName + ".dds");
}

GameFolders gameFoldersOf(const TextureFolders& folders)
{
    GameFolders game;
    game.ownTextures = folders.besideModel;
    game.textureRoot = folders.root;
    game.withTextureRoot = true;
    return game;
}

TextureSourceFile findTextureSource(const char* textureName, const GameFolders& folders)
{
    const GameFile file = findGameFile(folders, GameSubfolder::Textures, std::string(textureName) + ".dds");
    return TextureSourceFile{file.path, file.found, file.tried, file.layer};
}

TextureSourceFile findTextureSource(const char* textureName, const TextureFolders& folders)
{
    return findTextureSource(textureName, gameFoldersOf(folders));
}

std::string sourceStamp(const std::string& source)
{
    const FileState file = fileState(source);
    if (!file.exists)
        return "";
    char facts[80];
    std::snprintf(facts, sizeof facts, "meshlark source %llu %lld.%09ld ", static_cast<unsigned long long>(file.size),
                  static_cast<long long>(file.modified.tv_sec), static_cast<long>(file.modified.tv_nsec));
    std::string stamp = facts + absolutePath(source);
    if (stamp.size() > kImageIdLength) {
        char hashed[24];
        std::snprintf(hashed, sizeof hashed, "#%016llx", static_cast<unsigned long long>(hashOfText(stamp)));
        stamp = facts + std::string(hashed);
    }
    stamp.resize(kImageIdLength, ' ');
    return stamp;
}

PreparedTexture prepareTexture(const char* textureName, const char* root, bool convertEvenIfCached)
{
    return prepareTexture(textureName, TextureFolders{root, ""}, convertEvenIfCached);
}

PreparedTexture prepareTexture(const char* textureName, const TextureFolders& folders, bool convertEvenIfCached)
{
    return prepareTexture(textureName, gameFoldersOf(folders), convertEvenIfCached);
}


namespace {

// The converted file of a texture whose DDS file was looked up as source says.
PreparedTexture prepareFrom(const char* textureName, const TextureSourceFile& source, bool convertEvenIfCached)
{
    const std::string converted = resolveGamePath(convertedTexturePath(textureName));
    std::string notice;
    if (fileState(converted).exists && !convertEvenIfCached) {
        const std::string damage = tgaFileProblem(converted);
        if (!source.exists && damage.empty())
            return PreparedTexture{TextureOutcome::Reused, converted, "", ""};
        if (!source.exists)
            return PreparedTexture{TextureOutcome::SourceMissing, converted,
                                   converted + " " + damage + ", and there is no " + source.tried +
                                       " to convert again",
                                   ""};
        if (!damage.empty())
            notice = converted + " " + damage + "; converting it again";
        else if (tgaImageId(converted) == sourceStamp(source.path))
            return PreparedTexture{TextureOutcome::Reused, converted, "", ""};
    }
    if (!source.exists)
        return PreparedTexture{TextureOutcome::SourceMissing, converted, "no such file: " + source.tried, notice};

    const std::string problem = convertDdsToTga(source.path, converted);
    return PreparedTexture{problem.empty() ? TextureOutcome::Converted : TextureOutcome::ConversionFailed,
                           converted, problem, notice};
}

}  // namespace

PreparedTexture prepareTexture(const char* textureName, const GameFolders& folders, bool convertEvenIfCached)
{
    const std::string refusal = textureNameProblem(textureName);
    if (!refusal.empty())
        return PreparedTexture{TextureOutcome::Refused, "", "refused: " + refusal, ""};
    const TextureSourceFile source = findTextureSource(textureName, folders);
    PreparedTexture prepared = prepareFrom(textureName, source, convertEvenIfCached);
    if (source.exists && hasConvertedFile(prepared))
        prepared.layer = source.layer;
    return prepared;
}


TextureSource checkTextureSource(const char* textureName, const char* root)
{
    GameFolders folders;
    folders.textureRoot = root;
    folders.withTextureRoot = true;
    return checkTextureSource(textureName, folders);
}

TextureSource checkTextureSource(const char* textureName, const GameFolders& folders)
{
    const std::string refusal = textureNameProblem(textureName);
    if (!refusal.empty())
        return TextureSource{TextureSourceState::Refused, "", "refused: " + refusal};
    const TextureSourceFile source = findTextureSource(textureName, folders);
    if (!source.exists)
        return TextureSource{TextureSourceState::Missing, source.path, "no such file: " + source.tried};
    const std::string problem = checkDdsFile(source.path);
    if (!problem.empty())
        return TextureSource{TextureSourceState::Damaged, source.path, source.path + " " + problem, source.layer};
    return TextureSource{TextureSourceState::Found, source.path, "", source.layer};
}
