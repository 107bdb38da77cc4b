// Opening texture files that come from game data without trusting what they
// are: a FIFO or a device under a texture's name would block the open or
// never end, so only regular files are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A read-only descriptor of the regular file at path (a game path:
// openRegularGameFile) and its size, or -1 with why not, as a phrase that
// follows the file's name ("cannot be opened: ...", "is not a regular file:
// it is a FIFO").
int openRegularFile(const std::string& path, uint64_t& size, std::string& problem);

// Reads n bytes at offset, going on after short reads; false when the file
// ends first or a read fails.
bool readFully(int fd, void* out, size_t n, uint64_t offset);
