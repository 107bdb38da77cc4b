/*
 * Shared chunk readers for OGF meshes. A texture chunk opens the next mesh record and binds it to
 * a texture entry, and later vertex, index and box chunks fill whichever record was opened last,
 * found through currentRecord. Each reader checks counts against the bytes its bounded chunk holds
 * before allocating anything. On failure it reports through the LoadReport, naming the chunk's
 * offset, and returns false so the chunk walk stops. Vertex records are converted with y negated.
 */
#include "formats/ogf/ogf_chunks.h"

namespace ogf {

MeshRecord* currentRecord(ModelContainer& model)
{
    // The last opened record sits at meshCount - 1; before any record is opened, null tells
    // callers to pass the chunk over.
    return model.meshCount > 0 ? &model.meshes[model.meshCount - 1] : nullptr;
}

bool readTextureChunk(ByteReader data, size_t at, bool shareEntries, ModelContainer& model,
                      LoadReport& report)
{
    const char* texture;
    const char* shader;
    size_t textureLength, shaderLength;
    if (!readCString(data, texture, textureLength) || !readCString(data, shader, shaderLength))
        return failAt(report, at, "texture chunk does not hold a texture and a shader name");
    // Checked only after both names are read, so a malformed chunk is reported as malformed first;
    // the limit keeps meshCount++ inside the meshes array.
    if (model.meshCount >= kMaxMeshRecords)
        return failLoad(report, "the model has more than %u meshes, the viewer's limit",
                        kMaxMeshRecords);

    MeshRecord& record = model.meshes[model.meshCount++];
    // An index equal to textureCount means a new entry must be appended; e.g. with 3 entries and
    // no match (or no sharing), index is 3 and the appended entry becomes entry 3.
    uint32_t index = shareEntries ? findTextureEntry(model, texture, shader) : model.textureCount;
    if (index == model.textureCount &&
        !appendTextureEntry(model, texture, textureLength, shader, shaderLength)) {
        // The two failures of appendTextureEntry are told apart by the count: a full table,
        // otherwise the names could not be stored.
        if (model.textureCount >= kMaxTextureEntries)
            return failLoad(report, "the model has more than %u textures, the viewer's limit",
                            kMaxTextureEntries);
        return failLoad(report, "out of memory for texture names");
    }
    record.textureIndex = index;
    return true;
}

bool readBoundingBoxChunk(ByteReader data, size_t at, ModelContainer& model, MeshRecord* target,
                          LoadReport& report)
{
    Vec3 min, max;
    if (!readVec3(data, min) || !readVec3(data, max))
        return failAt(report, at, "bounding-box chunk is shorter than 24 bytes");
    // The centre is offered even when no record has been opened, so a box chunk before any texture
    // chunk still places the view.
    offerViewCentre(model, boxCentre(min, max));
    if (target)
        setRecordBox(*target, min, max);
    return true;
}

bool readIndexChunk(ByteReader data, size_t at, ModelContainer& model, MeshRecord& record,
                    LoadReport& report)
{
    uint32_t count;
    if (!readU32(data, count))
        return failAt(report, at, "index chunk is too short for its count");
    if (!countFits(data, count, 2))
        return failAt(report, at, "index chunk promises %u indices but holds only %zu bytes for them",
                      count, remaining(data));
    // Earlier indices are dropped first, so a second index chunk for the same record replaces them
    // rather than adding to them; a count of 0 leaves the record with no indices.
    clearRecordIndices(record);
    if (!allocateBlock(model, count, record.indices))
        return failLoad(report, "out of memory for %u indices", count);
    // countFits above guarantees that count * 2 bytes remain at the cursor.
    loadU16Array(cursor(data), count, record.indices);
    record.indexCount = count;
    return true;
}

namespace {

// Position and u/v, and the normal when withNormals, of count records, y negated.
MESHLARK_PER_ELEMENT void convertVertexRecords(const uint8_t* bytes, uint32_t count,
                                               const VertexLayout& layout, bool withNormals,
                                               MeshVertex* vertices, Vec3* normals)
{
    for (uint32_t i = 0; i < count; ++i) {
        // The size_t index keeps i * stride from wrapping in 32 bits when counts are large.
        const uint8_t* source = bytes + size_t{i} * layout.stride;
        const Vec3 position = loadVec3(source + layout.position);
        // Negating y in both the position and the normal mirrors the model across the x-z plane; u
        // and v are two f32 at layout.uv and layout.uv + 4.
        vertices[i] = MeshVertex{position.x, -position.y, position.z, loadF32(source + layout.uv),
                                 loadF32(source + layout.uv + 4)};
        if (withNormals) {
            const Vec3 normal = loadVec3(source + layout.normal);
            normals[i] = Vec3{normal.x, -normal.y, normal.z};
        }
    }
}

}  // namespace

bool readVertexRecords(ByteReader& data, size_t at, uint32_t count, const VertexLayout& layout,
                       bool withNormals, ModelContainer& model, MeshRecord& record,
                       LoadReport& report)
{
    // E.g. 100 records of the 32-byte layout need 3200 bytes after the count, or the read fails
    // before anything is cleared or allocated.
    if (!countFits(data, count, layout.stride))
        return failAt(report, at,
                      "vertex chunk promises %u vertices of %u bytes but holds only %zu bytes for them",
                      count, layout.stride, remaining(data));
    clearRecordVertices(record);
    // Blocks come zeroed, as the normal pass needs them: it leaves vertices
    // of no triangle alone.
    if (!allocateBlock(model, count, record.vertices) || !allocateBlock(model, count, record.normals)) {
        // The vertex block may already be allocated when the normals block fails; clearing again
        // leaves the record with no vertices rather than vertices without normals.
        clearRecordVertices(record);
        return failLoad(report, "out of memory for %u vertices", count);
    }
    convertVertexRecords(cursor(data), count, layout, withNormals, record.vertices, record.normals);
    record.vertexCount = count;
    // The cursor moves past the records only after they are converted, so a caller reading on
    // finds the data just after the last record.
    data.pos += size_t{count} * layout.stride;
    return true;
}

}  // namespace ogf
