/*
 * Maps game paths, written with backslashes for a case-insensitive file system, onto paths that
 * exist on this disk, and opens them. resolveGamePath turns backslashes into slashes and, only
 * when that exact path is missing, rebuilds it one component at a time. For each component it uses
 * findEntryIgnoringCase and equalIgnoringAsciiCase to pick a folder entry that differs only in
 * ASCII case. Both openers resolve the path first, and openRegularGameFile checks the file type
 * both before and after opening.
 */
#include "model/game_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

static bool pathExists(const std::string& path)
{
    // stat follows symbolic links, so a link counts as existing only when its target does.
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

bool equalIgnoringAsciiCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        const unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        // Only A to Z are folded; bytes of 128 and above must match exactly, so "Prop_A" equals
        // "prop_a".
        const unsigned char lowerX = (x >= 'A' && x <= 'Z') ? x + 32 : x;
        const unsigned char lowerY = (y >= 'A' && y <= 'Z') ? y + 32 : y;
        if (lowerX != lowerY)
            return false;
    }
    // The strings are equal only when both end at the same place, so "abc" and "abcd" differ.
    return *a == *b;
}

// The entry of folder whose name equals name but for ASCII case, or "".
static std::string findEntryIgnoringCase(const std::string& folder, const std::string& name)
{
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return "";
    std::string found;
    // Entries come in readdir order, so when several names differ only in case, the first one read
    // wins.
    while (const dirent* entry = ::readdir(dir)) {
        if (equalIgnoringAsciiCase(entry->d_name, name.c_str())) {
            found = entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

std::string resolveGamePath(const std::string& path)
{
    std::string mapped = path;
    for (char& c : mapped)
        if (c == '\\')
            c = '/';
    // An empty path, or one that exists once mapped, needs no folder scan.
    if (mapped.empty() || pathExists(mapped))
        return mapped;

    // Rebuild the path one component at a time; `built` always ends in '/'
    // unless it is empty (the working directory).
    std::string built = mapped[0] == '/' ? "/" : "";
    size_t start = 0;
    // The <= lets the text after the last slash be handled, and empty components from leading,
    // doubled or trailing slashes are skipped. Example: "gamedata/Textures/a.dds", with only
    // "textures" on disk, builds "gamedata/", then "gamedata/textures/" by scanning, then
    // "gamedata/textures/a.dds".
    while (start <= mapped.size()) {
        size_t slash = mapped.find('/', start);
        if (slash == std::string::npos)
            slash = mapped.size();
        const std::string component = mapped.substr(start, slash - start);
        const bool last = slash == mapped.size();
        if (!component.empty()) {
            std::string next = built + component;
            if (!pathExists(next)) {
                const std::string entry = findEntryIgnoringCase(built, component);
                if (entry.empty())
                    return built + mapped.substr(start);
                next = built + entry;
            }
            built = last ? next : next + "/";
        }
        start = slash + 1;
    }
    return built;
}

std::string systemErrorText(int error)
{
    char buffer[128];
    // The returned text is copied into the std::string before buffer goes out of scope.
    return strerror_r(error, buffer, sizeof buffer);
}

FILE* openGameFile(const std::string& path, const char* mode)
{
    return std::fopen(resolveGamePath(path).c_str(), mode);
}

// What a file that is not a regular one is, for a reason a user can act on.
static const char* otherFileType(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "of an unknown type";
}

// Fills in why info does not describe a regular file; false when it does not.
static bool isRegular(const struct stat& info, RegularFile& file)
{
    if (S_ISREG(info.st_mode))
        return true;
    file.otherType = otherFileType(info.st_mode);
    return false;
}

RegularFile openRegularGameFile(const std::string& path)
{
    // The result starts as a failure with no reason: descriptor -1, error 0 and otherType null,
    // until a step sets one of them.
    RegularFile file{-1, 0, {}, 0, nullptr};
    const std::string resolved = resolveGamePath(path);
    struct stat info;
    if (::stat(resolved.c_str(), &info) != 0) {
        file.error = errno;
        return file;
    }
    if (!isRegular(info, file))
        return file;
    const int descriptor = ::open(resolved.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        file.error = errno;
        return file;
    }
    // Every failure after the open closes the descriptor, so the caller owns a descriptor only
    // when it is not -1.
    if (::fstat(descriptor, &info) != 0) {
        file.error = errno;
        ::close(descriptor);
        return file;
    }
    if (!isRegular(info, file)) {
        ::close(descriptor);
        return file;
    }
    file.descriptor = descriptor;
    file.size = static_cast<uint64_t>(info.st_size);
    file.modified = info.st_mtim;
    return file;
}
