// The walk over a sequence of chunks that OGF and object files share: each
// chunk is a u32 id, a u32 size of the data that follows and that data.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/byte_reader.h"
#include "model/load_report.h"

// Bit 31 of a chunk id. In OGF and OMF files tools set it on chunks whose
// data is plain all the same, so the readers of those files compare ids
// without it and never take it as a sign of compression. (Object files are
// another matter: there a first id of 0x80007777 does mean LZHUF.)
constexpr uint32_t kChunkIdHighBit = 0x80000000u;

constexpr uint32_t plainChunkId(uint32_t id) { return id & ~kChunkIdHighBit; }

// Walks the chunks of [offset, offset + size) of the file and calls
// handle(id, data, headerOffset) for each, which returns false on failure.
// Every chunk is consumed by its declared size, whatever its handler read; a
// chunk that runs past the range, or stray bytes too few for a header, fail
// the walk with a reason. On success file.position is left at the end of the
// range, and the mapped file's pages before it may be handed back.
template <typename Handler>
bool walkChunks(ModelFile& file, uint32_t offset, uint32_t size, LoadReport& report,
                Handler handle)
{
    ByteReader walk;
    if (!rangeOfFile(file, offset, size, walk))
        return failAt(report, offset, "mesh of %u bytes runs past the end of the file", size);
    while (!atEnd(walk)) {
        const size_t at = walk.pos;
        ChunkHeader header;
        if (!readChunkHeader(walk, header))
            return failAt(report, at, "%zu stray bytes where a chunk header should be",
                          remaining(walk));
        ByteReader data;
        if (!takeRange(walk, header.size, data))
            return failAt(report, at, "chunk 0x%X declares %u bytes but only %zu remain", header.id,
                          header.size, remaining(walk));
        if (!handle(header.id, data, at))
            return false;
    }
    file.position = walk.end;
    handBackPassedPages(file);
    return true;
}
