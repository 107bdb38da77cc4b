#include "formats/ogf/fixed_layout_reader.h"

#include "formats/ogf/ogf_chunks.h"
#include "formats/ogf/ogf_format.h"

namespace {

using namespace ogf;

// These files number their chunks as version 4 does.
constexpr uint32_t kFixedTexture = kTexture;
constexpr uint32_t kFixedVertices = kVerticesV4;
constexpr uint32_t kFixedIndices = kIndicesV4;

// Every vertex record is 32 bytes: position, a stored normal that is not used,
// then u and v.
constexpr VertexLayout kFixedVertex{0, 32, 0, 12, 24};

bool readFixedVertexChunk(ByteReader data, size_t at, ModelContainer& model, LoadReport& report)
{
    MeshRecord* record = currentRecord(model);
    if (!record)
        return true;  // no texture chunk has opened a record to fill
    // The layout id is not looked at: every record is 32 bytes.
    uint32_t count;
    if (!skipBytes(data, 4) || !readU32(data, count))
        return failAt(report, at, "vertex chunk is too short for its layout and count");
    return readVertexRecords(data, at, count, kFixedVertex, false, model, *record, report);
}

}  // namespace

bool readFixedLayoutMesh(ModelFile& file, uint32_t offset, uint32_t size, ModelContainer& model,
                         LoadReport& report)
{
    return walkChunks(file, offset, size, report, [&](uint32_t storedId, ByteReader data, size_t at) {
        const uint32_t id = plainChunkId(storedId);
        MeshRecord* record = currentRecord(model);
        switch (id) {
        case kFixedTexture: return readTextureChunk(data, at, false, model, report);
        case kFixedVertices: return readFixedVertexChunk(data, at, model, report);
        case kFixedIndices: return !record || readIndexChunk(data, at, model, *record, report);
        default: return true;
        }
    });
}
