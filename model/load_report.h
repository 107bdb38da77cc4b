// What a load tells its caller besides the model: the reason it failed, and
// the warnings about parts of the file that were left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A vertex chunk of an OGF mesh that a mesh record was filled from: the
// skeleton reader takes the bone links of skinned layouts from it once it
// knows the model has bones, so that models without bones never pay for them.
struct VertexChunkSpot {
    uint32_t record;  // mesh record index
    uint32_t layout;  // the chunk's layout id
    uint32_t count;   // vertex records
    size_t offset;    // byte offset of the first record in the file
};

struct LoadReport {
    std::string failure;                // empty while the load is sound; the first failure wins
    std::vector<std::string> warnings;  // one line each, without the file name
    std::vector<uint32_t> recordsLeftOut;  // mesh records whose geometry cannot be drawn
    std::vector<VertexChunkSpot> vertexChunks;  // in the order they were read
    // Named after every byte offset: empty while the readers work on the file
    // itself, " of the expanded data" while they work on what a compressed
    // object file expands to, whose offsets are not offsets of the file.
    const char* offsetScope = "";
};

// "byte N", with the scope of the report's offsets.
std::string atByte(const LoadReport& report, size_t offset);

// Records a failure found at a byte offset of the file, "<text> at byte N",
// unless one is recorded already. Always returns false, so readers can write
// `return failAt(report, offset, ...)`.
bool failAt(LoadReport& report, size_t offset, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Records a failure that belongs to no byte offset (capacity, memory, the file itself).
bool failLoad(LoadReport& report, const char* format, ...) __attribute__((format(printf, 2, 3)));

void warnLoad(LoadReport& report, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A walk over the top-level chunks meets a damaged tail at offset: too few
// bytes for a chunk header, or a chunk that its reader would pass over anyway
// declaring more bytes than remain. The walk ends there. When a mesh was read
// before it, the model keeps what was read, with the warning "ignored N bytes
// from byte X to the end: <damage><consequence>"; otherwise the load fails,
// "<damage> at byte X; no mesh comes before it". Returns whether the load goes on.
bool endAtDamagedTail(LoadReport& report, bool meshRead, size_t offset, size_t ignored,
                      const char* consequence, const char* format, ...)
    __attribute__((format(printf, 6, 7)));
