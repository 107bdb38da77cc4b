/*
 * Builds DXT1 or DXT5 DDS files from RGBA images. ddsFile writes the header that compressedFields
 * fills in, then each mip level in turn, halving the image after each level. compressLevel walks
 * the image in 4 x 4 blocks row by row, taken by blockAt. For DXT5 it writes the alpha block
 * before the colour block of the same pixels.
 */
#include "writers/dds_writer.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace dds {

namespace {

// Standard DDS header bits: compressedFields always sets the linear-size flag. It sets the
// mip-map-count flag and both caps bits only when there is more than one level.
constexpr uint32_t kFlagLinearSize = 0x80000;
constexpr uint32_t kFlagMipMapCount = 0x20000;
constexpr uint32_t kCapsComplex = 0x8;
constexpr uint32_t kCapsMipMap = 0x400000;

using Block = std::array<Rgba, 16>;

// The 4 x 4 pixels at (x, y); past the image's edge the edge pixels repeat.
Block blockAt(const Image& image, uint32_t x, uint32_t y)
{
    Block block;
    for (uint32_t row = 0; row < 4; ++row)
        for (uint32_t column = 0; column < 4; ++column) {
            // Clamping repeats the last column and row, so in a 6 x 6 image the block at x = 4
            // reads columns 4, 5, 5, 5. Width and height must be at least 1.
            const uint32_t px = std::min(x + column, image.width - 1);
            const uint32_t py = std::min(y + row, image.height - 1);
            block[row * 4 + column] = image.pixels[py * image.width + px];
        }
    return block;
}

int distance2(const Rgba& a, const Rgba& b)
{
    const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

uint16_t to565(const Rgba& c)
{
    // Scales each channel to 5 or 6 bits with rounding: 255 becomes 31, and 128 becomes (3968 +
    // 127) / 255 = 16.
    const int r = (c.r * 31 + 127) / 255, g = (c.g * 63 + 127) / 255, b = (c.b * 31 + 127) / 255;
    return static_cast<uint16_t>(r << 11 | g << 5 | b);
}

Rgba from565(uint16_t v)
{
    const int r = v >> 11 & 31, g = v >> 5 & 63, b = v & 31;
    // Widens back by repeating the top bits: the 5-bit value 16 becomes 16 << 3 | 16 >> 2 = 132.
    return Rgba{uint8_t(r << 3 | r >> 2), uint8_t(g << 2 | g >> 4), uint8_t(b << 3 | b >> 2), 255};
}

Rgba mix(const Rgba& a, const Rgba& b, int weightA, int weightB)
{
    const int sum = weightA + weightB;
    return Rgba{uint8_t((a.r * weightA + b.r * weightB) / sum), uint8_t((a.g * weightA + b.g * weightB) / sum),
                uint8_t((a.b * weightA + b.b * weightB) / sum), 255};
}

// Two 565 end points, the larger first (four-colour mode), and two bits per
// pixel choosing the nearest of the four colours between them.
Bytes colourBlock(const Block& block)
{
    // The end points are the two pixels farthest apart in RGB, found by trying all 120 pairs. A
    // block of one colour keeps pixels 0 and 0.
    size_t first = 0, second = 0;
    for (size_t i = 0; i < 16; ++i)
        for (size_t j = i + 1; j < 16; ++j)
            if (distance2(block[i], block[j]) > distance2(block[first], block[second]))
                first = i, second = j;
    uint16_t end0 = to565(block[first]), end1 = to565(block[second]);
    // The larger 565 value first selects four-colour mode. When both ends round to the same value,
    // every index stays 0 and each pixel takes end0.
    if (end0 < end1)
        std::swap(end0, end1);
    uint32_t indices = 0;
    if (end0 != end1) {
        const Rgba c0 = from565(end0), c1 = from565(end1);
        // The palette order matches the index codes: 0 and 1 are the ends, 2 lies two thirds
        // toward c0, and 3 lies two thirds toward c1.
        const Rgba palette[4] = {c0, c1, mix(c0, c1, 2, 1), mix(c0, c1, 1, 2)};
        for (size_t i = 0; i < 16; ++i) {
            uint32_t best = 0;
            for (uint32_t k = 1; k < 4; ++k)
                if (distance2(block[i], palette[k]) < distance2(block[i], palette[best]))
                    best = k;
            // Pixel i's 2-bit code sits at bit 2i, so pixel 0 occupies the lowest bits.
            indices |= best << (2 * i);
        }
    }
    return writer::u16(end0) + writer::u16(end1) + writer::u32(indices);
}

// The largest and smallest alpha, then three bits per pixel choosing the
// nearest of the eight values between them.
Bytes alphaBlock(const Block& block)
{
    uint8_t high = 0, low = 255;
    for (const Rgba& p : block) {
        high = std::max(high, p.a);
        low = std::min(low, p.a);
    }
    uint64_t indices = 0;
    if (high != low) {
        // Putting high before low selects the eight-value alpha palette, whose entries 2 to 7 step
        // from high toward low. With high 255 and low 0, entry 2 is 1530 / 7 = 218.
        int palette[8] = {high, low};
        for (int k = 2; k < 8; ++k)
            palette[k] = ((8 - k) * high + (k - 1) * low) / 7;
        for (size_t i = 0; i < 16; ++i) {
            uint64_t best = 0;
            for (int k = 1; k < 8; ++k)
                if (std::abs(block[i].a - palette[k]) < std::abs(block[i].a - palette[best]))
                    best = static_cast<uint64_t>(k);
            // Sixteen 3-bit codes fill 48 bits, which are written as the six low bytes of indices,
            // lowest first.
            indices |= best << (3 * i);
        }
    }
    Bytes bytes = writer::u8(high) + writer::u8(low);
    for (int i = 0; i < 6; ++i)
        bytes.push_back(static_cast<uint8_t>(indices >> (8 * i)));
    return bytes;
}

uint32_t levelSize(uint32_t width, uint32_t height, Compression compression)
{
    // Each 4 x 4 block takes 8 bytes in DXT1 and 16 in DXT5. A 10 x 6 image has 3 x 2 blocks,
    // which gives 48 bytes in DXT1.
    return (width + 3) / 4 * ((height + 3) / 4) * (compression == Compression::Dxt1 ? 8 : 16);
}

}  // namespace

uint32_t fourCC(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
           uint32_t(uint8_t(code[3])) << 24;
}

Image solidImage(uint32_t width, uint32_t height, Rgba colour)
{
    return Image{width, height, std::vector<Rgba>(size_t{width} * height, colour)};
}

DdsFields compressedFields(uint32_t width, uint32_t height, uint32_t levels, Compression compression)
{
    DdsFields fields;
    fields.width = width;
    fields.height = height;
    fields.flags |= kFlagLinearSize;
    // The linear size covers the top level only, not the smaller levels that follow it.
    fields.linearSize = levelSize(width, height, compression);
    fields.fourCC = compression == Compression::Dxt1 ? fourCC("DXT1") : fourCC("DXT5");
    if (levels > 1) {
        fields.flags |= kFlagMipMapCount;
        fields.mipMapCount = levels;
        fields.caps |= kCapsComplex | kCapsMipMap;
    }
    return fields;
}

Bytes ddsHeader(const DdsFields& f)
{
    Bytes bytes = writer::u32(f.magic) + writer::u32(f.headerSize) + writer::u32(f.flags) +
                  writer::u32(f.height) + writer::u32(f.width) + writer::u32(f.linearSize) +
                  writer::u32(f.depth) + writer::u32(f.mipMapCount) + writer::zeros(44) +
                  writer::u32(f.formatSize) + writer::u32(f.formatFlags) + writer::u32(f.fourCC) +
                  writer::u32(f.bitCount);
    for (uint32_t mask : f.masks)
        bytes += writer::u32(mask);
    return bytes + writer::u32(f.caps) + writer::u32(f.caps2) + writer::zeros(12);
}

Bytes compressLevel(const Image& image, Compression compression)
{
    Bytes bytes;
    for (uint32_t y = 0; y < image.height; y += 4)
        for (uint32_t x = 0; x < image.width; x += 4) {
            const Block block = blockAt(image, x, y);
            if (compression == Compression::Dxt5)
                bytes += alphaBlock(block);
            bytes += colourBlock(block);
        }
    return bytes;
}

Image halfSize(const Image& image)
{
    Image half;
    // Each side halves but never drops below 1, so 5 x 1 becomes 2 x 1; the last column of an odd
    // width is not sampled.
    half.width = std::max(image.width / 2, 1u);
    half.height = std::max(image.height / 2, 1u);
    for (uint32_t y = 0; y < half.height; ++y)
        for (uint32_t x = 0; x < half.width; ++x) {
            int sum[4] = {0, 0, 0, 0};
            for (uint32_t dy = 0; dy < 2; ++dy)
                for (uint32_t dx = 0; dx < 2; ++dx) {
                    const uint32_t px = std::min(2 * x + dx, image.width - 1);
                    const uint32_t py = std::min(2 * y + dy, image.height - 1);
                    const Rgba& p = image.pixels[py * image.width + px];
                    sum[0] += p.r, sum[1] += p.g, sum[2] += p.b, sum[3] += p.a;
                }
            // Each channel is the mean of the 2 x 2 pixels, and the + 2 rounds it to the nearest
            // value.
            half.pixels.push_back(Rgba{uint8_t((sum[0] + 2) / 4), uint8_t((sum[1] + 2) / 4),
                                       uint8_t((sum[2] + 2) / 4), uint8_t((sum[3] + 2) / 4)});
        }
    return half;
}

Bytes ddsFile(const Image& image, Compression compression, uint32_t levels)
{
    Bytes file = ddsHeader(compressedFields(image.width, image.height, levels, compression));
    Image level = image;
    // levels counts every stored level, the full-size one included. A count of 0 writes the header
    // alone, and levels past 1 x 1 repeat a 1 x 1 image.
    for (uint32_t i = 0; i < levels; ++i) {
        file += compressLevel(level, compression);
        level = halfSize(level);
    }
    return file;
}

}  // namespace dds
