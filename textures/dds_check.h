// A DDS file made safe for DevIL.
//
// DevIL trusts a DDS header: it allocates and reads whatever the header's
// sizes, counts, pitch and flags say, even where they contradict each other,
// and crashes or leaks memory on many damaged headers. So DevIL never sees a
// header from a file. The header is read and checked here, and DevIL gets the
// file's image data behind a fresh header written from the checked values
// alone. A file is taken when
//   - it starts with "DDS ", a 124-byte header and a 32-byte pixel format;
//   - width and height are 1 to 16384;
//   - its pixels are in one of the block formats DXT1, DXT2, DXT3, DXT5, ATI1
//     and ATI2 (DevIL cannot decode DXT4),
//     or uncompressed in 8, 16, 24 or 32 bits;
//   - its mipmap count (where its flags say it has one) is no more than its
//     size allows;
//   - it is neither a cube map nor a volume texture, which a mesh cannot show;
//   - its data holds every level, at most 1 GiB of them.
// A depth, linear size or pitch is not used, and bytes after the last level
// are left out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Checks a whole DDS file in memory; on success rewrites its header in place
// and drops the bytes after the last level. Returns "" on success, else why
// not, as a phrase that follows the file's name ("is ...", "declares ...").
std::string checkDdsImage(std::vector<uint8_t>& file);

// Checks the DDS file at path (through resolveGamePath) as checkDdsImage would,
// from its header and its size alone: nothing else is read or decoded, so a
// whole folder of textures is checked quickly. "" or why not.
std::string checkDdsFile(const std::string& path);

// Reads the DDS file at path (through resolveGamePath) as checkDdsImage leaves
// it, reading no more than the header declares; "" or why not.
std::string readCheckedDds(const std::string& path, std::vector<uint8_t>& checked);
