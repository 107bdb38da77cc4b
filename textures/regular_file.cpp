/*
 * Opens a game file only when it is a regular file, and reads exact byte counts at given offsets.
 */
#include "textures/regular_file.h"

#include <unistd.h>

#include <cerrno>

#include "model/game_path.h"

int openRegularFile(const std::string& path, uint64_t& size, std::string& problem)
{
    const RegularFile file = openRegularGameFile(path);
    if (file.otherType) {
        problem = std::string("is not a regular file: it is ") + file.otherType;
        return -1;
    }
    if (file.descriptor < 0) {
        problem = "cannot be opened: " + systemErrorText(file.error);
        return -1;
    }
    size = file.size;
    return file.descriptor;
}

bool readFully(int fd, void* out, size_t n, uint64_t offset)
{
    auto* bytes = static_cast<uint8_t*>(out);
    while (n > 0) {
        // pread leaves the descriptor's own offset alone.
        const ssize_t got = ::pread(fd, bytes, n, static_cast<off_t>(offset));
        // An interrupted call is retried unchanged.
        if (got < 0 && errno == EINTR)
            continue;
        // 0 means the file ended before n bytes were read.
        if (got <= 0)
            return false;
        bytes += got;
        n -= static_cast<size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}
