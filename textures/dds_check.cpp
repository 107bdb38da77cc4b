/*
 * Checks a DDS file's 128-byte header against the file's size, then hands on the image data behind
 * a header rebuilt only from the checked values. readHeader pulls the fields. shapeProblem and
 * pixelLayoutOf refuse unsupported shapes and formats. checkHeader adds up the bytes of every
 * mipmap level and compares the total with what follows the header, and writeHeader builds the new
 * header from the resulting CheckedHeader. checkDdsImage works on a file already in memory, while
 * checkDdsFile and readCheckedDds go through openCheckedDds, which reads only the first 128 bytes,
 * so image data is read afterwards at offset 128.
 */
#include "textures/dds_check.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "model/byte_reader.h"
#include "model/game_path.h"
#include "textures/regular_file.h"

namespace {

// The 4-byte magic plus the 124-byte header; image data starts at this offset.
constexpr size_t kMagicAndHeaderSize = 128;
constexpr uint32_t kHeaderSize = 124;
constexpr uint32_t kPixelFormatSize = 32;
constexpr uint32_t kMaxSide = 16384;
// Cap on the summed data of all levels, checked before readCheckedDds allocates its buffer.
constexpr uint64_t kMaxDataBytes = uint64_t{1} << 30;

constexpr uint32_t kFlagsOfEveryTexture = 0x1007;  // caps, height, width, pixel format
constexpr uint32_t kFlagMipMapCount = 0x20000;
constexpr uint32_t kFlagLinearSize = 0x80000;
constexpr uint32_t kFlagDepth = 0x800000;

constexpr uint32_t kPixelAlphaPixels = 0x1;
constexpr uint32_t kPixelAlpha = 0x2;
constexpr uint32_t kPixelFourCC = 0x4;
constexpr uint32_t kPixelRgb = 0x40;
constexpr uint32_t kPixelLuminance = 0x20000;
constexpr uint32_t kUncompressedKinds = kPixelAlpha | kPixelRgb | kPixelLuminance;

constexpr uint32_t kCapsTexture = 0x1000;
constexpr uint32_t kCapsMipMapChain = 0x400008;  // complex, mipmap
constexpr uint32_t kCaps2CubeMap = 0x200;

// First character in the low byte, the order putU32 writes, so the code lands in the file as its
// four characters in sequence.
constexpr uint32_t fourCC(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 |
           uint32_t(uint8_t(code[2])) << 16 | uint32_t(uint8_t(code[3])) << 24;
}

struct DdsHeader {
    uint32_t flags, height, width, depth, mipMapCount;
    uint32_t formatSize, formatFlags, formatFourCC, bitCount;
    uint32_t masks[4];
    uint32_t caps2;
};

bool readHeader(ByteReader& r, DdsHeader& h)
{
    uint32_t magic, size, linearSize, caps;
    // Fields follow the file layout, with 44 bytes skipped between the mipmap count and the pixel
    // format; linearSize and caps are read only to move past them.
    if (!(readU32(r, magic) && magic == fourCC("DDS ") && readU32(r, size) && size == kHeaderSize &&
          readU32(r, h.flags) && readU32(r, h.height) && readU32(r, h.width) && readU32(r, linearSize) &&
          readU32(r, h.depth) && readU32(r, h.mipMapCount) && skipBytes(r, 44) &&
          readU32(r, h.formatSize) && readU32(r, h.formatFlags) && readU32(r, h.formatFourCC) &&
          readU32(r, h.bitCount)))
        return false;
    // The masks matter only for uncompressed pixels, where writeHeader copies them.
    for (uint32_t& mask : h.masks)
        if (!readU32(r, mask))
            return false;
    return readU32(r, caps) && readU32(r, h.caps2);
}

// How pixels are stored: in 4 x 4 blocks of blockBytes, or one by one in
// pixelBytes. Exactly one of the two is set.
struct PixelLayout {
    uint32_t blockBytes;
    uint32_t pixelBytes;
};

uint32_t blockBytesOf(uint32_t code)
{
    // Any other code gives 0, DXT4 included; pixelLayoutOf turns that into a refusal.
    if (code == fourCC("DXT1") || code == fourCC("ATI1"))
        return 8;
    // DXT4 has the layout of DXT5, but DevIL decodes none of it.
    if (code == fourCC("DXT2") || code == fourCC("DXT3") || code == fourCC("DXT5") || code == fourCC("ATI2"))
        return 16;
    return 0;
}

std::string pixelLayoutOf(const DdsHeader& h, PixelLayout& layout)
{
    char reason[96];
    // Cleared first, so a refusal leaves neither size set.
    layout = PixelLayout{0, 0};
    if (h.formatSize != kPixelFormatSize) {
        std::snprintf(reason, sizeof reason, "declares a pixel format of %u bytes instead of 32", h.formatSize);
        return reason;
    }
    // A FourCC flag wins over any uncompressed flags set beside it.
    if (h.formatFlags & kPixelFourCC) {
        layout.blockBytes = blockBytesOf(h.formatFourCC);
        // Tested after blockBytesOf, which gives 0 for DXT4, so DXT4 gets its own message instead
        // of the unsupported-code one.
        if (h.formatFourCC == fourCC("DXT4"))
            return "uses the pixel format DXT4, which cannot be decoded";
        if (layout.blockBytes == 0) {
            std::snprintf(reason, sizeof reason, "uses the pixel format code 0x%08x, which is not supported",
                          h.formatFourCC);
            return reason;
        }
        return "";
    }
    if (!(h.formatFlags & kUncompressedKinds))
        return "declares no pixel format";
    if (h.bitCount != 8 && h.bitCount != 16 && h.bitCount != 24 && h.bitCount != 32) {
        std::snprintf(reason, sizeof reason, "declares pixels of %u bits", h.bitCount);
        return reason;
    }
    // Example: 24 bits gives 3 bytes per pixel.
    layout.pixelBytes = h.bitCount / 8;
    return "";
}

std::string shapeProblem(const DdsHeader& h)
{
    // Tested before the sides, so a cube map of width 0 is still reported as a cube map.
    if (h.caps2 & kCaps2CubeMap)
        return "is a cube map, not a texture for a mesh";
    // A depth of 0 or 1 counts as flat even with the flag set; without the flag, depth is ignored.
    if ((h.flags & kFlagDepth) && h.depth > 1)
        return "is a volume texture, not a texture for a mesh";
    if (h.width == 0 || h.height == 0)
        return "declares an image without pixels";
    if (h.width > kMaxSide || h.height > kMaxSide) {
        char reason[96];
        std::snprintf(reason, sizeof reason, "declares %u x %u pixels, more than 16384 on a side", h.width,
                      h.height);
        return reason;
    }
    return "";
}

// Halvings of the longer side down to 1, plus one: 256 x 64 gives 9 (256, 128, ..., 2, 1).
uint32_t possibleLevels(uint32_t width, uint32_t height)
{
    uint32_t levels = 1;
    for (uint32_t side = std::max(width, height); side > 1; side >>= 1)
        ++levels;
    return levels;
}

// Both sides are at most 16384, so no product here overflows.
uint64_t levelBytes(const PixelLayout& layout, uint64_t width, uint64_t height)
{
    // Each side is rounded up to whole 4 x 4 blocks: a 5 x 3 DXT1 level is 2 x 1 blocks of 8
    // bytes, 16 bytes.
    if (layout.blockBytes)
        return (width + 3) / 4 * ((height + 3) / 4) * layout.blockBytes;
    return width * height * layout.pixelBytes;
}

// What the checks found: enough to write a fresh header.
struct CheckedHeader {
    DdsHeader header;
    PixelLayout layout;
    uint32_t levels;
    uint64_t dataBytes;  // every level
};

// Why the first bytes are no DDS header this viewer reads: the magic, or the
// header size field that every DDS writer sets to 124.
std::string notDdsReason(const uint8_t* bytes, size_t count)
{
    // A reader of its own from offset 0, to tell a wrong size field apart from a wrong magic.
    ByteReader reader{bytes, 0, count};
    uint32_t magic, size;
    // Only a correct magic followed by a wrong size gets the specific message; a short buffer, a
    // wrong magic, or a size of 124 with a later failure gets the generic one.
    if (readU32(reader, magic) && magic == fourCC("DDS ") && readU32(reader, size) && size != kHeaderSize)
        return "starts with \"DDS \" but its header size field is " + std::to_string(size) + ", not " +
               std::to_string(kHeaderSize);
    return "is no DDS file (it does not start with \"DDS \" and a 124-byte header)";
}

std::string checkHeader(const uint8_t* bytes, size_t count, uint64_t fileSize, CheckedHeader& out)
{
    // The reader sees at most 128 bytes even when count is larger.
    ByteReader reader{bytes, 0, std::min(count, kMagicAndHeaderSize)};
    DdsHeader& h = out.header;
    if (fileSize < kMagicAndHeaderSize || !readHeader(reader, h))
        return notDdsReason(bytes, count);
    // Shape is checked before format, so an unsupported cube map is reported as a cube map.
    std::string problem = shapeProblem(h);
    if (problem.empty())
        problem = pixelLayoutOf(h, out.layout);
    if (!problem.empty())
        return problem;

    char reason[128];
    // Without the mipmap flag the count is ignored; with it, a count of 0 is taken as 1.
    out.levels = (h.flags & kFlagMipMapCount) ? std::max(h.mipMapCount, 1u) : 1;
    const uint32_t maxLevels = possibleLevels(h.width, h.height);
    // Example: 256 x 64 declaring 10 levels is refused, because its size allows 9.
    if (out.levels > maxLevels) {
        std::snprintf(reason, sizeof reason, "declares %u mipmap levels, its size allows %u", out.levels,
                      maxLevels);
        return reason;
    }
    out.dataBytes = 0;
    // Each level halves both sides, never below 1: level 3 of 20 x 6 is 2 x 1.
    for (uint32_t level = 0; level < out.levels; ++level)
        out.dataBytes += levelBytes(out.layout, std::max(h.width >> level, 1u), std::max(h.height >> level, 1u));
    if (out.dataBytes > kMaxDataBytes)
        return "declares more than 1 GiB of image data";
    // fileSize is at least 128 here, so this cannot wrap.
    const uint64_t data = fileSize - kMagicAndHeaderSize;
    // Bytes after the last level are allowed; only a shortfall is refused.
    if (data < out.dataBytes) {
        std::snprintf(reason, sizeof reason, "holds %llu bytes of image data, its header declares %llu",
                      static_cast<unsigned long long>(data), static_cast<unsigned long long>(out.dataBytes));
        return reason;
    }
    return "";
}

// Low byte first, whatever the host's byte order.
void putU32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The header DevIL reads: every size consistent with the checked ones.
void writeHeader(const CheckedHeader& checked, uint8_t* out)
{
    const DdsHeader& h = checked.header;
    const bool compressed = checked.layout.blockBytes != 0;
    const bool mipMapped = checked.levels > 1;
    // Every field not set below stays zero, depth and the second caps word included, so no cube or
    // volume flag carries over.
    std::memset(out, 0, kMagicAndHeaderSize);
    putU32(out, fourCC("DDS "));
    putU32(out + 4, kHeaderSize);
    putU32(out + 8, kFlagsOfEveryTexture | kFlagLinearSize | (mipMapped ? kFlagMipMapCount : 0));
    putU32(out + 12, h.height);
    putU32(out + 16, h.width);
    // Top level only; 16384 x 16384 at 4 bytes is exactly 1 GiB, which still fits in 32 bits.
    putU32(out + 20, static_cast<uint32_t>(levelBytes(checked.layout, h.width, h.height)));
    putU32(out + 28, checked.levels);
    putU32(out + 76, kPixelFormatSize);
    if (compressed) {
        putU32(out + 80, kPixelFourCC);
        putU32(out + 84, h.formatFourCC);
    } else {
        // Only the alpha, RGB, luminance and alpha-pixels bits are kept.
        putU32(out + 80, h.formatFlags & (kUncompressedKinds | kPixelAlphaPixels));
        putU32(out + 88, h.bitCount);
        for (int i = 0; i < 4; ++i)
            putU32(out + 92 + 4 * i, h.masks[i]);
    }
    // Follows the level count, as the flags word at offset 8 does.
    putU32(out + 108, kCapsTexture | (mipMapped ? kCapsMipMapChain : 0));
}

}  // namespace

std::string checkDdsImage(std::vector<uint8_t>& file)
{
    CheckedHeader checked;
    // The whole file is in memory, so its size is both the byte count and the file size.
    const std::string problem = checkHeader(file.data(), file.size(), file.size(), checked);
    if (!problem.empty())
        return problem;
    // The check ensured at least 128 bytes, so the first 128 are overwritten in place.
    writeHeader(checked, file.data());
    // This only shrinks the vector, since the check ensured at least this many bytes.
    file.resize(kMagicAndHeaderSize + checked.dataBytes);
    return "";
}

namespace {

// Opens the DDS file and checks its header against its size; the descriptor
// (to be closed by the caller) or -1 with why not.
int openCheckedDds(const std::string& path, CheckedHeader& found, std::string& problem)
{
    uint64_t size = 0;
    // On failure openRegularFile has already set problem.
    const int fd = openRegularFile(resolveGamePath(path), size, problem);
    if (fd < 0)
        return -1;
    uint8_t header[kMagicAndHeaderSize];
    // A file shorter than 128 bytes is read only as far as it goes; checkHeader then refuses it by
    // its size.
    const size_t got = size < sizeof header ? static_cast<size_t>(size) : sizeof header;
    problem = readFully(fd, header, got, 0) ? checkHeader(header, got, size, found) : "cannot be read";
    if (problem.empty())
        return fd;
    ::close(fd);
    return -1;
}

}  // namespace

std::string checkDdsFile(const std::string& path)
{
    CheckedHeader found;
    std::string problem;
    const int fd = openCheckedDds(path, found, problem);
    if (fd >= 0)
        ::close(fd);
    return problem;
}

std::string readCheckedDds(const std::string& path, std::vector<uint8_t>& checked)
{
    CheckedHeader found;
    std::string problem;
    const int fd = openCheckedDds(path, found, problem);
    if (fd < 0)
        return problem;
    // Sized from the checked level data rather than the file's size, so trailing bytes are never
    // read.
    checked.assign(kMagicAndHeaderSize + found.dataBytes, 0);
    writeHeader(found, checked.data());
    // Reads from offset 128: the file's own header is never copied.
    if (!readFully(fd, checked.data() + kMagicAndHeaderSize, found.dataBytes, kMagicAndHeaderSize))
        problem = "cannot be read";
    ::close(fd);
    return problem;
}
