/*
 * Turns a model's motion references into motion sources and reads their files. References come
 * either as one comma-separated string or as a counted list of strings. resolveMotionReferences
 * refuses references that would leave the meshes folder and looks up the rest across the game
 * layers, making one source per file found; "*.omf" takes every .omf file of a folder. loadMotions
 * then reads each source not yet read, using readMotionFileBytes and readMotionImage. Every
 * problem along the way becomes a warning, not a failed load.
 */
#include "formats/skeleton/motion_references.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "formats/skeleton/motion_reader.h"
#include "formats/skeleton/skeleton_format.h"
#include "formats/skeleton/skeleton_reader.h"
#include "formats/skeleton/skeleton_text.h"
#include "formats/skeleton/top_level_chunks.h"
#include "model/game_path.h"

namespace {

// Motion files are well under a megabyte; a file this large is no motion file.
constexpr uint64_t kMaxMotionFileSize = uint64_t{256} << 20;

// Covers every byte up to and including space (tab, CR, LF and other controls). The unsigned cast
// keeps bytes above 127 from counting.
bool isSpaceOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Text made only of such bytes trims to an empty string.
std::string trimmed(const std::string& text)
{
    size_t first = 0, last = text.size();
    while (first < last && isSpaceOrControl(text[first]))
        ++first;
    while (last > first && isSpaceOrControl(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

bool endsWithIgnoringCase(const std::string& text, const char* suffix)
{
    const size_t n = std::char_traits<char>::length(suffix);
    return text.size() >= n && equalIgnoringAsciiCase(text.c_str() + text.size() - n, suffix);
}

// Components of a reference split at either slash.
std::vector<std::string> components(const std::string& reference)
{
    // Starts with one empty part, so "a\\b/c" gives a, b and c, "a//b" has an empty part in the
    // middle, and a trailing slash gives an empty last part.
    std::vector<std::string> parts(1);
    for (char c : reference) {
        if (c == '\\' || c == '/')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

// Why a reference may not be looked up, or "" when it may: it must stay
// inside the meshes folder.
std::string refusal(const std::string& reference)
{
    // Checked in this order: empty; a leading slash or a colon anywhere ("c:\\x"); any ".." part
    // ("a/../b"). A part such as "..." is allowed.
    if (reference.empty())
        return "it is empty";
    if (reference[0] == '\\' || reference[0] == '/' || reference.find(':') != std::string::npos)
        return "it is an absolute path, which leads out of the meshes folder";
    for (const std::string& part : components(reference))
        if (part == "..")
            return "it leads out of the meshes folder";
    return "";
}

// The files a reference names across the layers, or a warning about why
// there are none.
std::vector<GameFile> filesOfReference(const std::string& reference, const GameFolders& folders,
                                       std::string& problem)
{
    // problem is set to "" on success, so the caller can test it whether or not files were found.
    problem = refusal(reference);
    if (!problem.empty())
        return {};
    if (gameLayers(folders, GameSubfolder::Meshes).empty()) {
        problem = "the model lies in no gamedata or meshes folder to look it up in";
        return {};
    }
    // True only for exactly "*.omf" or a reference ending in a slash followed by "*.omf". Dropping
    // the last 5 characters leaves the folder with its slash: "actors\\*.omf" becomes "actors\\",
    // and "*.omf" becomes "".
    const bool everyFile = reference == "*.omf" || endsWithIgnoringCase(reference, "\\*.omf") ||
                           endsWithIgnoringCase(reference, "/*.omf");
    if (everyFile) {
        std::string tried;
        std::vector<GameFile> files =
            gameFolderFiles(folders, GameSubfolder::Meshes, reference.substr(0, reference.size() - 5), ".omf", tried);
        if (files.empty())
            problem = "no .omf file in " + tried;
        return files;
    }
    // A single reference gets ".omf" appended: "stalker\\idle" is looked up as
    // "stalker\\idle.omf".
    GameFile file = findGameFile(folders, GameSubfolder::Meshes, reference + ".omf");
    if (!file.found) {
        problem = "no file " + file.tried;
        return {};
    }
    return {file};
}


}  // namespace

// The text ends at the first zero byte or at the end of the range. A doubled comma stops the scan,
// and nothing after it is read. "a, b" gives "a" and "b"; "a,b," gives "a" and "b"; "a,,b" gives
// "a" and "", with the empty item later refused; empty text gives no items.
std::vector<std::string> readStringReferences(ByteReader data)
{
    const char* bytes = reinterpret_cast<const char*>(cursor(data));
    const std::string text(bytes, strnlen(bytes, remaining(data)));
    std::vector<size_t> commas;
    bool doubled = false;
    for (size_t i = 0; i < text.size() && !doubled; ++i)
        if (text[i] == ',') {
            doubled = !commas.empty() && commas.back() == i - 1;
            commas.push_back(i);
        }
    size_t count = commas.size();
    if (!doubled && (commas.empty() ? !text.empty() : commas.back() + 1 < text.size()))
        ++count;
    std::vector<std::string> items;
    size_t start = 0;
    for (size_t k = 0; k < count; ++k) {
        const size_t end = k < commas.size() ? commas[k] : text.size();
        items.push_back(trimmed(text.substr(start, end - start)));
        start = end + 1;
    }
    return items;
}

// The count is not trusted for allocation: the list grows one string at a time, and the loop stops
// at the first string the data cannot hold, keeping the earlier ones.
std::vector<std::string> readCountedReferences(ByteReader data, std::vector<std::string>& warnings)
{
    std::vector<std::string> references;
    uint32_t count;
    if (!readU32(data, count)) {
        warnings.push_back("motion references: the chunk is too short for its count; the model has none");
        return references;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const char* text;
        size_t length;
        if (!readCString(data, text, length)) {
            warnings.push_back(formatted("motion references: the chunk ends inside reference %u of %u; "
                                         "the references before it are kept", i + 1, count));
            break;
        }
        references.emplace_back(text, length);
    }
    return references;
}

// If a gamedata folder holds the model's folder, the result is its meshes subfolder; otherwise
// meshesFolderAbove decides.
std::string meshesFolderFor(const std::string& modelPath)
{
    const std::string gamedata = gamedataFolderOf(std::filesystem::path(resolveGamePath(modelPath)).parent_path());
    if (!gamedata.empty())
        return resolveGamePath(gamedata + "/meshes");
    return meshesFolderAbove(modelPath);
}

// Clears all sources and motions, so running it again rebuilds from the stored references. Sources
// are numbered in order of discovery, and each reference keeps the indices of its own sources. Two
// references naming the same file make two sources.
void resolveMotionReferences(Skeleton& skeleton, const GameFolders& folders, std::vector<std::string>& warnings)
{
    if (!skeleton.hasReferences)
        return;
    skeleton.sources.clear();
    skeleton.motions.clear();
    for (MotionReference& reference : skeleton.references) {
        reference.sources.clear();
        std::string problem;
        for (const GameFile& file : filesOfReference(reference.stored, folders, problem)) {
            reference.sources.push_back(static_cast<uint32_t>(skeleton.sources.size()));
            skeleton.sources.push_back(MotionSource{});
            skeleton.sources.back().path = file.path;
            skeleton.sources.back().layer = file.layer;
        }
        if (!problem.empty())
            warnings.push_back("motion reference \"" + printableName(reference.stored) + "\" is skipped: " + problem);
    }
}

// Wraps the single meshes folder as the own-meshes folder; the other GameFolders fields keep their
// defaults.
void resolveMotionReferences(Skeleton& skeleton, const std::string& meshesFolder, std::vector<std::string>& warnings)
{
    GameFolders folders;
    folders.ownMeshes = meshesFolder;
    resolveMotionReferences(skeleton, folders, warnings);
}

bool readMotionImage(const uint8_t* bytes, size_t size, uint32_t source, Skeleton& skeleton,
                     const std::string& label, std::vector<std::string>& warnings, std::string& problem)
{
    using namespace skeleton;
    if (motionFileKind(bytes, size) == MotionFileKind::Scrambled) {
        problem = "a scrambled motion file (chunk ids with bit 23 set), which this viewer cannot read";
        return false;
    }
    // The params are a motion file's last chunk: one cut off by the end of
    // the file is read as far as it is whole.
    const TopLevelChunks chunks = scanTopLevelChunks(bytes, size, kMotionParams);
    // The motions chunk and the params chunk are both required. A second scan, with kMotions in
    // place of kMotionParams, tells whether the motions chunk is the one cut off, which makes the
    // reason more exact.
    if (!chunks.present[kMotions] || !chunks.present[kMotionParams]) {
        if (scanTopLevelChunks(bytes, size, kMotions).cut[kMotions])
            problem = "the file is cut short inside its motions chunk (14), before its params chunk (15)";
        else if (!chunks.present[kMotions])
            problem = "no motions chunk (14) in the file";
        else
            problem = "the motions have no params chunk (15)";
        return false;
    }
    // read is set before decoding, so loadMotions does not retry this source. readable records
    // whether its params could be read.
    if (source >= skeleton.sources.size())
        skeleton.sources.resize(source + 1);
    skeleton.sources[source].read = true;
    skeleton.sources[source].readable =
        readMotionSource(chunks.data[kMotionParams], chunks.data[kMotions], source, skeleton, label, warnings,
                         problem, chunks.cut[kMotionParams]);
    return skeleton.sources[source].readable;
}

// Without a skeleton, there is nothing to load. Each unread source is marked read before the
// attempt, so a failing file is tried once and reported once. The path is copied because reading a
// source's motions goes through the same skeleton.
void loadMotions(ModelContainer& model, std::vector<std::string>& warnings)
{
    Skeleton* skeleton = model.skeleton;
    if (!skeleton)
        return;
    for (uint32_t s = 0; s < skeleton->sources.size(); ++s) {
        if (skeleton->sources[s].read)
            continue;
        skeleton->sources[s].read = true;
        const std::string path = skeleton->sources[s].path;
        const std::string label = "motion file " + printableName(path);
        std::vector<uint8_t> bytes;
        std::string problem;
        if (!readMotionFileBytes(path, bytes, problem) ||
            !readMotionImage(bytes.data(), bytes.size(), s, *skeleton, label, warnings, problem))
            warnings.push_back(label + " is skipped: " + problem);
    }
}

// Non-regular files are refused, as are files over kMaxMotionFileSize (256 MiB): a 300 MiB file is
// refused before anything is allocated. The read loops because read may return fewer bytes than
// asked. A return of 0 before the end means the file is now shorter than the size seen at open.
// Only that size is read, even if the file has grown. On failure, bytes may be partly filled.
bool readMotionFileBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& problem)
{
    const RegularFile file = openRegularGameFile(path);
    if (file.otherType) {
        problem = std::string("not a regular file: ") + file.otherType;
        return false;
    }
    if (file.descriptor < 0) {
        problem = "cannot open: " + systemErrorText(file.error);
        return false;
    }
    bool read = file.size <= kMaxMotionFileSize;
    if (!read)
        problem = formatted("%llu bytes, too large to be a motion file", static_cast<unsigned long long>(file.size));
    if (read) {
        bytes.resize(static_cast<size_t>(file.size));
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(file.descriptor, bytes.data() + done, bytes.size() - done);
            if (n <= 0) {
                problem = n < 0 ? "cannot read: " + systemErrorText(errno) : "the file shrank while it was read";
                read = false;
                break;
            }
            done += static_cast<size_t>(n);
        }
    }
    ::close(file.descriptor);
    return read;
}
