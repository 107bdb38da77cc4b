/*
 * Implements the bounds-checked reads that the header declares: each read compares its width with
 * remaining(r) first and only then decodes and moves pos, so a read that fails leaves the reader
 * where it was. Multi-byte values are decoded by the inline little-endian loaders, and readI32
 * takes readU32's bits as they are. handBackPassedPages is the one function that touches the file
 * itself, and it releases mapped pages behind the walk position.
 */
#include "model/byte_reader.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

void handBackPassedPages(ModelFile& file)
{
    // Example with 4 KiB pages: handedBackTo 0 and position 5 MiB + 100 give to = 5 MiB, so [0, 5
    // MiB) is released; the next release waits until position reaches 9 MiB.
    constexpr size_t kGathered = size_t{4} << 20;
    if (!file.mapped || file.position < file.handedBackTo + kGathered)
        return;
    static const size_t pageSize = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const size_t from = file.handedBackTo;  // page-aligned: 0 or an earlier end
    // Rounding down keeps the page that holds position, which is still being read, and keeps the
    // next call's from page-aligned, as madvise requires of its start.
    const size_t to = file.position / pageSize * pageSize;
    ::madvise(const_cast<uint8_t*>(file.bytes) + from, to - from, MADV_DONTNEED);
    file.handedBackTo = to;
}

bool rangeOfFile(const ModelFile& file, size_t offset, size_t length, ByteReader& out)
{
    // Written as a subtraction so that offset + length cannot wrap; offset is checked first so
    // that size - offset cannot wrap either. offset == size with length 0 gives an empty reader.
    if (offset > file.size || length > file.size - offset)
        return false;
    out = ByteReader{file.bytes, offset, offset + length};
    return true;
}

bool countFits(const ByteReader& r, uint64_t count, uint64_t stride)
{
    // Any count of empty records fits, and the division below never sees zero.
    if (stride == 0)
        return true;
    // Dividing instead of multiplying means count * stride can never overflow: with 100 bytes left
    // and stride 12, 8 records fit and 9 do not.
    return count <= remaining(r) / stride;
}

bool readBytes(ByteReader& r, void* out, size_t n)
{
    if (n > remaining(r))
        return false;
    // A zero-length read never hands its pointers to memcpy.
    if (n > 0)
        std::memcpy(out, cursor(r), n);
    r.pos += n;
    return true;
}

bool skipBytes(ByteReader& r, size_t n)
{
    if (n > remaining(r))
        return false;
    r.pos += n;
    return true;
}

bool readU8(ByteReader& r, uint8_t& out) { return readBytes(r, &out, 1); }

bool readU16(ByteReader& r, uint16_t& out)
{
    if (remaining(r) < 2)
        return false;
    out = loadU16(cursor(r));
    r.pos += 2;
    return true;
}

bool readU32(ByteReader& r, uint32_t& out)
{
    if (remaining(r) < 4)
        return false;
    out = loadU32(cursor(r));
    r.pos += 4;
    return true;
}

bool readI32(ByteReader& r, int32_t& out)
{
    uint32_t bits;
    if (!readU32(r, bits))
        return false;
    // Copies the bits, so 0xFFFFFFFF reads as -1 with no signed conversion.
    std::memcpy(&out, &bits, sizeof out);
    return true;
}

bool readF32(ByteReader& r, float& out)
{
    if (remaining(r) < 4)
        return false;
    out = loadF32(cursor(r));
    r.pos += 4;
    return true;
}

bool readVec3(ByteReader& r, Vec3& out)
{
    if (remaining(r) < 12)
        return false;
    out = loadVec3(cursor(r));
    r.pos += 12;
    return true;
}

bool readChunkHeader(ByteReader& r, ChunkHeader& out)
{
    if (remaining(r) < kChunkHeaderSize)
        return false;
    out.id = loadU32(cursor(r));
    out.size = loadU32(cursor(r) + 4);
    r.pos += kChunkHeaderSize;
    return true;
}

bool takeRange(ByteReader& r, size_t n, ByteReader& sub)
{
    if (n > remaining(r))
        return false;
    // The sub-reader keeps absolute offsets over the same bytes, and its end is r's new pos.
    sub = ByteReader{r.bytes, r.pos, r.pos + n};
    r.pos += n;
    return true;
}

bool readCString(ByteReader& r, const char*& text, size_t& length)
{
    // The search is confined to the range, so a string with no zero before the range's end fails,
    // and an empty range fails too.
    const void* zero = std::memchr(cursor(r), 0, remaining(r));
    if (!zero)
        return false;
    text = reinterpret_cast<const char*>(cursor(r));
    length = static_cast<size_t>(static_cast<const uint8_t*>(zero) - cursor(r));
    // text points into the file image and is valid only while those bytes are.
    r.pos += length + 1;
    return true;
}

bool readString(ByteReader& r, std::string& out)
{
    const char* text;
    size_t length;
    if (!readCString(r, text, length))
        return false;
    out.assign(text, length);
    return true;
}
