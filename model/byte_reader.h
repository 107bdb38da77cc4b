// The one bounds-checked reader through which every model reader sees a file.
//
// The loader maps the model file read-only, or is handed a file image in
// memory (ModelFile). Readers get a ByteReader over a range [pos, end) of it;
// every read checks the bytes that remain in that range and fails, reading
// nothing, when they are too few. A nested chunk gets its own ByteReader
// (takeRange), so it can never read its parent's bytes. Numbers are
// little-endian and decoded with memcpy, never by casting file bytes to structs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "model/model_container.h"

// Marks a function that does the same small work for every vertex, index or
// corner of a mesh. A fuzzing build gives it no coverage callbacks: they
// would learn nothing from a loop that treats every element alike, and on a
// big model they cost several times the work itself. Elsewhere it is nothing.
#if defined(__clang__) && defined(__has_feature)
#if __has_feature(coverage_sanitizer)
#define MESHLARK_PER_ELEMENT __attribute__((no_sanitize("coverage")))
#endif
#endif
#ifndef MESHLARK_PER_ELEMENT
#define MESHLARK_PER_ELEMENT
#endif

// A model file's bytes and the walk position, which plays the part of a
// stream's file position: the loader reads the next chunk header where the
// last reader left it.
struct ModelFile {
    const uint8_t* bytes;
    size_t size;
    size_t position;
    // A read-only mapping of the file itself, whose pages the walk hands back
    // to the kernel once it has passed them (never so for bytes in memory,
    // which that would wipe out).
    bool mapped = false;
    size_t handedBackTo = 0;  // offset below which the pages are handed back
};

// Hands back to the kernel the mapped file's pages below file.position, once
// some megabytes have gathered: the walks read a file front to back, so
// those are not read again, and a big model's load then holds the file's
// pages only a few megabytes at a time. A page read again after all is read
// from the file once more. Nothing happens for bytes in memory.
void handBackPassedPages(ModelFile& file);

struct ByteReader {
    const uint8_t* bytes;  // start of the file image
    size_t pos;            // absolute offset of the next byte to read
    size_t end;            // absolute offset one past the last readable byte
};

struct ChunkHeader {
    uint32_t id;
    uint32_t size;  // bytes of data after the 8-byte header
};

constexpr size_t kChunkHeaderSize = 8;

inline size_t remaining(const ByteReader& r) { return r.end - r.pos; }
inline bool atEnd(const ByteReader& r) { return r.pos == r.end; }
inline const uint8_t* cursor(const ByteReader& r) { return r.bytes + r.pos; }

// A reader over [offset, offset + length) of the file, or false when that range
// does not lie inside the file.
bool rangeOfFile(const ModelFile& file, size_t offset, size_t length, ByteReader& out);

// True when count records of stride bytes fit in what remains (no overflow).
bool countFits(const ByteReader& r, uint64_t count, uint64_t stride);

bool readBytes(ByteReader& r, void* out, size_t n);
bool skipBytes(ByteReader& r, size_t n);
bool readU8(ByteReader& r, uint8_t& out);
bool readU16(ByteReader& r, uint16_t& out);
bool readU32(ByteReader& r, uint32_t& out);
bool readI32(ByteReader& r, int32_t& out);
bool readF32(ByteReader& r, float& out);
bool readVec3(ByteReader& r, Vec3& out);
bool readChunkHeader(ByteReader& r, ChunkHeader& out);

// Splits the next n bytes off into their own reader and advances past them.
bool takeRange(ByteReader& r, size_t n, ByteReader& sub);

// A zero-terminated string that starts at the cursor and ends inside the range:
// points text at it, sets length (without the zero) and moves past the zero.
bool readCString(ByteReader& r, const char*& text, size_t& length);

// The same, copied into out.
bool readString(ByteReader& r, std::string& out);

// Little-endian decoding of fields inside a record that has been bounds-checked
// as a whole (for bulk vertex conversion). Inline, so that a conversion loop
// compiles to plain loads rather than a call per value.
template <typename Unsigned>
inline Unsigned loadLittleEndian(const uint8_t* p)
{
    Unsigned value = 0;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::memcpy(&value, p, sizeof value);
#else
    for (size_t i = 0; i < sizeof value; ++i)
        value = static_cast<Unsigned>(value | Unsigned{p[i]} << (8 * i));
#endif
    return value;
}

inline uint16_t loadU16(const uint8_t* p) { return loadLittleEndian<uint16_t>(p); }
inline uint32_t loadU32(const uint8_t* p) { return loadLittleEndian<uint32_t>(p); }

inline float loadF32(const uint8_t* p)
{
    const uint32_t bits = loadU32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline Vec3 loadVec3(const uint8_t* p) { return Vec3{loadF32(p), loadF32(p + 4), loadF32(p + 8)}; }

// count u16 values from p into out (one copy on a little-endian machine).
inline void loadU16Array(const uint8_t* p, uint32_t count, uint16_t* out)
{
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (count > 0)
        std::memcpy(out, p, 2 * size_t{count});
#else
    for (uint32_t i = 0; i < count; ++i)
        out[i] = loadU16(p + 2 * size_t{i});
#endif
}
