/*
 * Reads one OGF mesh of version 3 or 4 by walking its chunks and dispatching each by id, with the
 * generation taken from the model's format tag. Texture chunks open records in both generations
 * and share texture entries, but other ids mean different chunks per generation: id 6 is an index
 * window in version 4 and a bounding box in version 3. A version-4 header fills the record about
 * to be opened, vertex chunks decode through the layout tables and note where their records lie,
 * and index chunks, optionally narrowed by an index window, give the triangles. Vertex, index and
 * window chunks seen before any texture chunk are passed over.
 */
#include "formats/ogf/ogf_mesh_reader.h"

#include <cstring>

#include "formats/ogf/ogf_chunks.h"
#include "formats/ogf/ogf_format.h"

namespace ogf {

// Returns a pointer into a static table, valid for the whole run; e.g. id 0x240E3300 gives a
// 64-byte record with two bone links in version 4, and the same stride with no links in version 3.
const VertexLayout* findVertexLayout(bool version4, uint32_t layoutId)
{
    if (version4) {
        for (const VertexLayout& layout : kLayoutsV4)
            if (layout.id == layoutId)
                return &layout;
    } else {
        for (const VertexLayout& layout : kLayoutsV3)
            if (layout.id == layoutId)
                return &layout;
    }
    return nullptr;
}

}  // namespace ogf

namespace {

using namespace ogf;

// The version-4 header describes the mesh whose texture chunk comes next, so it
// fills the record at meshCount, ahead of the texture chunk that opens it.
bool readHeaderV4(ByteReader data, size_t at, bool rootHeader, ModelContainer& model,
                  LoadReport& report)
{
    Vec3 min, max;
    float radius;
    // Reads 4 skipped bytes, the box minimum and maximum at offsets 4 and 16, 12 more skipped
    // bytes and the radius at 40, which is 44 bytes in all.
    if (!skipBytes(data, 4) || !readVec3(data, min) || !readVec3(data, max) ||
        !skipBytes(data, 12) || !readF32(data, radius))
        return failAt(report, at, "header chunk is shorter than %u bytes", kHeaderSizeV4);
    const Vec3 centre = boxCentre(min, max);
    // Past the record limit the header is still accepted; the texture chunk that follows is the
    // one that reports the limit.
    if (model.meshCount < kMaxMeshRecords) {
        MeshRecord& next = model.meshes[model.meshCount];
        next.boundsMin = min;
        next.boundsMax = max;
        next.centre = centre;
        next.radius = radius;
    }
    // Only the header of the range that starts at offset 0 sets the view centre, so headers of
    // nested meshes do not move it.
    if (rootHeader)
        model.viewCentre = centre;
    return true;
}

bool readVertexChunk(ByteReader data, size_t at, bool version4, ModelContainer& model,
                     LoadReport& report)
{
    MeshRecord* record = currentRecord(model);
    if (!record)
        return true;  // no texture chunk has opened a record to fill
    uint32_t layoutId, count;
    if (!readU32(data, layoutId) || !readU32(data, count))
        return failAt(report, at, "vertex chunk is too short for its layout and count");
    const VertexLayout* layout = findVertexLayout(version4, layoutId);
    if (!layout) {
        // Nothing can be drawn from vertices we cannot decode; the rest of the model can.
        clearRecordVertices(*record);
        // The record stays counted but holds no vertices; its number is listed in recordsLeftOut
        // beside the warning, and returning true lets the walk go on.
        report.recordsLeftOut.push_back(model.meshCount - 1);
        warnLoad(report, "mesh %u: vertex layout 0x%X is not supported, the mesh is left out",
                 model.meshCount - 1, layoutId);
        return true;
    }
    // The position of the first record is taken here, before readVertexRecords advances the cursor
    // past all of them.
    const size_t recordsAt = data.pos;
    if (!readVertexRecords(data, at, count, *layout, true, model, *record, report))
        return false;
    // Noted for every layout: a later chunk without links replaces earlier links.
    report.vertexChunks.push_back(VertexChunkSpot{model.meshCount - 1, layoutId, count, recordsAt});
    return true;
}

// The index window narrows the mesh's indices to the first window it lists.
bool readIndexWindow(ByteReader data, size_t at, ModelContainer& model, LoadReport& report)
{
    MeshRecord* record = currentRecord(model);
    if (!record)
        return true;
    uint32_t entries;
    int32_t first;
    uint16_t triangles;
    // Sixteen unread bytes come before the u32 entry count; each entry is 8 bytes, and only the
    // first entry's i32 first index and u16 triangle count are used.
    if (!skipBytes(data, 16) || !readU32(data, entries))
        return failAt(report, at, "index window chunk is too short for its entry count");
    if (entries == 0)
        return failAt(report, at, "index window chunk lists no windows");
    if (!countFits(data, entries, 8))
        return failAt(report, at, "index window chunk promises %u entries but holds only %zu bytes",
                      entries, remaining(data));
    // countFits has already guaranteed that the first 8-byte entry exists, so these two reads
    // cannot fail.
    readI32(data, first);
    readU16(data, triangles);
    // E.g. first 30 and 10 triangles give a count of 30; with 90 indices, 30 ≤ 90 and 30 ≤ 90 - 30
    // pass, and indices 30 to 59 move to the front.
    const uint32_t count = 3u * triangles;
    // first is checked against indexCount before the subtraction, so indexCount - first cannot
    // underflow, and comparing count to the difference avoids first + count wrapping.
    if (first < 0 || static_cast<uint32_t>(first) > record->indexCount ||
        count > record->indexCount - static_cast<uint32_t>(first))
        return failAt(report, at, "index window (first index %d, %u triangles) lies outside the mesh's %u indices",
                      first, triangles, record->indexCount);
    // memmove is needed because the source and destination ranges overlap whenever first is less
    // than count.
    if (count > 0)
        std::memmove(record->indices, record->indices + first, size_t{count} * sizeof(uint16_t));
    record->indexCount = count;
    return true;
}

}  // namespace

bool readOgfMesh(ModelFile& file, uint32_t offset, uint32_t size, ModelContainer& model,
                 LoadReport& report)
{
    // Any format tag other than version 4 is read as version 3.
    const bool version4 = model.formatTag == kFormatOgfV4;
    const bool rootHeader = offset == 0;
    return walkChunks(file, offset, size, report, [&](uint32_t storedId, ByteReader data, size_t at) {
        const uint32_t id = plainChunkId(storedId);
        // Handled before the generation switch because both generations give the texture chunk id
        // 2.
        if (id == kTexture)
            return readTextureChunk(data, at, true, model, report);
        MeshRecord* record = currentRecord(model);
        if (version4) {
            switch (id) {
            case kHeader: return readHeaderV4(data, at, rootHeader, model, report);
            case kVerticesV4: return readVertexChunk(data, at, true, model, report);
            // Without an opened record the index chunk is consumed unread and the walk goes on.
            case kIndicesV4: return !record || readIndexChunk(data, at, model, *record, report);
            case kIndexWindowV4: return readIndexWindow(data, at, model, report);
            default: return true;
            }
        }
        switch (id) {
        case kBoundingBoxV3: return readBoundingBoxChunk(data, at, model, record, report);
        case kVerticesV3: return readVertexChunk(data, at, false, model, report);
        case kIndicesV3: return !record || readIndexChunk(data, at, model, *record, report);
        default: return true;  // the version-3 header and everything else: consumed unread
        }
    });
}
