// Every path the program opens goes through here.
//
// Game data comes from a case-insensitive file system and names its files with
// backslashes (gamedata\textures\prop\prop_Lampa_G). On Linux a path is first
// mapped to slashes; when that exact path does not exist, each component is
// looked up in its folder without regard to ASCII case. The first folder entry
// that matches is taken.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

// The path as it exists on disk, or, when some component cannot be found, the
// slash-mapped path with the components from there on as given.
std::string resolveGamePath(const std::string& path);

// Names equal but for ASCII letter case (not strcasecmp, which follows the
// locale the viewer sets).
bool equalIgnoringAsciiCase(const char* a, const char* b);

// The system's text for an errno value; safe on several threads at once,
// unlike strerror.
std::string systemErrorText(int error);

// fopen of the resolved path.
FILE* openGameFile(const std::string& path, const char* mode);

// A game path opened for reading only when it is a regular file.
struct RegularFile {
    int descriptor;         // open for reading, or -1
    uint64_t size;          // bytes, as the open descriptor tells
    timespec modified;      // last written, as the open descriptor tells
    int error;              // errno of the stat or open that failed, else 0
    const char* otherType;  // "a FIFO", "a directory", ...: what the path is instead
};

// Opens the resolved path read-only if it is a regular file. The type is
// looked at before the open, so that FIFOs and devices are never opened
// (opening a FIFO waits for a writer; opening some devices has effects), and
// again on the descriptor, which is opened without blocking, in case the path
// changed in between. The caller closes the descriptor.
RegularFile openRegularGameFile(const std::string& path);
