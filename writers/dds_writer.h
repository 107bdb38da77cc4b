// A small writer of DDS textures, for the sample maker and the tests.
//
// Images are RGBA in rows from the top. ddsFile compresses an image and the
// mipmap levels made from it (each a 2 x 2 box filter of the one before) as
// DXT1 (no alpha) or DXT5 (with alpha), the formats game textures use. The
// header is written from DdsFields, so a test can spell out a damaged one.
#pragma once

#include <cstdint>
#include <vector>

#include "writers/model_writer.h"

namespace dds {

struct Rgba {
    uint8_t r, g, b, a;
};

struct Image {
    uint32_t width = 0, height = 0;
    std::vector<Rgba> pixels;  // width x height, row by row from the top
};

Image solidImage(uint32_t width, uint32_t height, Rgba colour);

enum class Compression { Dxt1, Dxt5 };

// The fields of the 128 bytes of magic and header that a reader looks at.
struct DdsFields {
    uint32_t magic = 0x20534444;  // "DDS "
    uint32_t headerSize = 124;
    uint32_t flags = 0x1007;  // caps, height, width, pixel format
    uint32_t height = 0, width = 0;
    uint32_t linearSize = 0;
    uint32_t depth = 0;
    uint32_t mipMapCount = 0;
    uint32_t formatSize = 32;
    uint32_t formatFlags = 0x4;  // four-character code
    uint32_t fourCC = 0;
    uint32_t bitCount = 0;
    uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    uint32_t caps = 0x1000;  // texture
    uint32_t caps2 = 0;
};

uint32_t fourCC(const char (&code)[5]);

// The header of a compressed image with levels mipmap levels (1: none).
DdsFields compressedFields(uint32_t width, uint32_t height, uint32_t levels, Compression compression);

// "DDS " and the 124-byte header.
Bytes ddsHeader(const DdsFields& fields);

// The blocks of one level.
Bytes compressLevel(const Image& image, Compression compression);

// The level made from image by a 2 x 2 box filter (sides halved, at least 1).
Image halfSize(const Image& image);

// A whole DDS file: header, then levels mipmap levels from the image down.
Bytes ddsFile(const Image& image, Compression compression, uint32_t levels = 1);

}  // namespace dds
