// Chunk readers that both OGF mesh readers share. Each takes the chunk's data
// as its own bounded range and the byte offset of the chunk's header, which
// failure reasons name.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/ogf/ogf_format.h"
#include "model/byte_reader.h"
#include "model/chunk_walk.h"
#include "model/load_report.h"
#include "model/model_container.h"

namespace ogf {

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
bool readIndexChunk(ByteReader data, size_t at, ModelContainer& model, MeshRecord& record,
                    LoadReport& report);

// Replaces the record's vertices with count records of the layout, read from
// the data's cursor; normals too when withNormals, else the normals block is
// left zeroed for the normal pass. Fails when the data cannot hold them.
bool readVertexRecords(ByteReader& data, size_t at, uint32_t count, const VertexLayout& layout,
                       bool withNormals, ModelContainer& model, MeshRecord& record,
                       LoadReport& report);

}  // namespace ogf
