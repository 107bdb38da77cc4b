/*
 * Judges a converted TGA file from its 18-byte header and its size, and reads its image ID.
 * tgaFileProblem opens the path as a regular file and reads the header through ByteReader. It
 * rejects any type other than uncompressed 1–3 or run-length encoded 9–11, and then compares the
 * file's size with the bytes the header declares. tgaImageId reads the ID length from byte 0 and
 * then that many bytes after the header.
 */
#include "textures/tga_check.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "model/byte_reader.h"
#include "textures/regular_file.h"

namespace {

constexpr size_t kHeaderSize = 18;

struct TgaHeader {
    uint8_t idLength, colourMapType, imageType;
    uint16_t colourMapLength;
    uint8_t colourMapEntryBits;
    uint16_t width, height;
    uint8_t pixelBits;
};

// Fields are read in TGA header order. The colour map start, the origins and the descriptor are
// read only to step over them, so the reader ends exactly at byte 18.
bool readHeader(ByteReader& r, TgaHeader& h)
{
    uint16_t colourMapFirst, xOrigin, yOrigin;
    uint8_t descriptor;
    return readU8(r, h.idLength) && readU8(r, h.colourMapType) && readU8(r, h.imageType) &&
           readU16(r, colourMapFirst) && readU16(r, h.colourMapLength) && readU8(r, h.colourMapEntryBits) &&
           readU16(r, xOrigin) && readU16(r, yOrigin) && readU16(r, h.width) && readU16(r, h.height) &&
           readU8(r, h.pixelBits) && readU8(r, descriptor);
}

bool isUncompressed(uint8_t imageType) { return imageType >= 1 && imageType <= 3; }
bool isRunLengthEncoded(uint8_t imageType) { return imageType >= 9 && imageType <= 11; }

// Rounds bits up to whole bytes per item: 24 bits give 3 bytes, and 15 bits give 2.
uint64_t bytesOfBits(uint64_t count, uint8_t bits) { return count * ((bits + 7u) / 8u); }

std::string headerProblem(const TgaHeader& h)
{
    if (h.colourMapType > 1 || !(isUncompressed(h.imageType) || isRunLengthEncoded(h.imageType)))
        return "is no TGA image (colour map type " + std::to_string(h.colourMapType) + ", image type " +
               std::to_string(h.imageType) + ")";
    if (h.width == 0 || h.height == 0)
        return "declares an image without pixels";
    if (h.pixelBits == 0 || h.pixelBits > 32)
        return "declares pixels of " + std::to_string(h.pixelBits) + " bits";
    return "";
}

// The bytes an uncompressed file needs; for a run-length encoded one, what
// comes before the pixels.
uint64_t neededBytes(const TgaHeader& h)
{
    // Example: a 256 x 256 type 2 file with 32-bit pixels, an ID length of 20 and no colour map
    // needs 18 + 20 + 262144 = 262182 bytes.
    uint64_t needed = kHeaderSize + h.idLength;
    if (h.colourMapType == 1)
        needed += bytesOfBits(h.colourMapLength, h.colourMapEntryBits);
    if (isUncompressed(h.imageType))
        needed += bytesOfBits(uint64_t{h.width} * h.height, h.pixelBits);
    return needed;
}

}  // namespace

std::string tgaFileProblem(const std::string& path)
{
    uint64_t size = 0;
    std::string problem;
    const int fd = openRegularFile(path, size, problem);
    if (fd < 0)
        return problem;
    uint8_t bytes[kHeaderSize];
    // A file under 18 bytes skips the read and falls into the cut-short report, which gives its
    // real size.
    const bool gotHeader = size >= kHeaderSize && readFully(fd, bytes, kHeaderSize, 0);
    ::close(fd);
    ByteReader reader{bytes, 0, kHeaderSize};
    TgaHeader header;
    if (!gotHeader || !readHeader(reader, header))
        return "is cut short (" + std::to_string(size) + " bytes, less than a TGA header)";
    problem = headerProblem(header);
    if (!problem.empty())
        return problem;
    const uint64_t needed = neededBytes(header);
    if (size < needed)
        return "is cut short (" + std::to_string(size) + " bytes, its header needs " + std::to_string(needed) + ")";
    return "";
}

std::string tgaImageId(const std::string& path)
{
    uint64_t size = 0;
    std::string problem;
    const int fd = openRegularFile(path, size, problem);
    if (fd < 0)
        return "";
    uint8_t idLength = 0;
    std::string id;
    // The ID is read only when all of it lies within the file; otherwise "" is returned, as it is
    // when the read fails.
    if (size >= kHeaderSize && readFully(fd, &idLength, 1, 0) && size >= kHeaderSize + idLength) {
        id.resize(idLength);
        if (!readFully(fd, id.data(), idLength, kHeaderSize))
            id.clear();
    }
    ::close(fd);
    return id;
}
