// Chunk readers that both OGF mesh readers share. Each takes the chunk's data
// as its own bounded range and the byte offset of the chunk's header, which
// failure reasons name.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/byte_reader.h"
#include "model/load_report.h"
#include "model/model_container.h"
#include "formats/ogf/ogf_format.h"

namespace ogf {

// Walks the chunks of [offset, offset + size) of the file and calls
// handle(id, data, headerOffset) for each, which returns false on failure.
// Every chunk is consumed by its declared size, whatever its handler read. On
// success file.position is left at the end of the range.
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
            return failAt(report, at, "chunk %u declares %u bytes but only %zu remain", header.id,
                          header.size, remaining(walk));
        if (!handle(header.id, data, at))
            return false;
    }
    file.position = walk.end;
    return true;
}

// The record the last texture chunk opened, or null before the first one.
MeshRecord* currentRecord(ModelContainer& model);

// Opens a new mesh record for a texture chunk. With shareEntries, an entry with
// the same texture and shader names is reused; otherwise every record gets its own.
bool readTextureChunk(ByteReader data, size_t at, bool shareEntries, ModelContainer& model,
                      LoadReport& report);

// A 24-byte box (minimum, then maximum): its centre is offered as the view
// centre, and the box goes into target when there is one.
bool readBoundingBoxChunk(ByteReader data, size_t at, ModelContainer& model, MeshRecord* target,
                          LoadReport& report);

// u32 count, then that many u16 indices, into the record (replacing any earlier ones).
bool readIndexChunk(ByteReader data, size_t at, MeshRecord& record, LoadReport& report);

// Replaces the record's vertices with count records of the layout, read from
// the data's cursor; normals too when withNormals, else the normals block is
// zeroed for the normal pass. Fails when the data cannot hold them.
bool readVertexRecords(ByteReader& data, size_t at, uint32_t count, const VertexLayout& layout,
                       bool withNormals, MeshRecord& record, LoadReport& report);

}  // namespace ogf
