/*
 * Reads the two msh variants into the container's first mesh record and one texture entry.
 * readMshStringHeader walks counted strings from byte 16, then a u32 index count with its u16
 * indices, then a u16 vertex count with three packed arrays. readMshFixedHeader takes both counts
 * from the fixed header and the arrays from byte 104 on, then looks in the bytes that follow for a
 * texture name. Both variants fill vertices through fillMshVertices and end in finishMshRecord,
 * which sets meshCount last, once everything else has been read.
 */
#include "formats/msh/msh_readers.h"

#include <string_view>

namespace {

// Offset of the first counted string of the first variant, behind the id and
// twelve unused bytes.
constexpr size_t kStringHeaderItemsAt = 16;
// The second variant's header: counts at 24 and 28, arrays from 104 on.
constexpr size_t kFixedHeaderSize = 104;
// Both counts are read straight from file.bytes, so the 104-byte range check in readMshFixedHeader
// must succeed before these offsets are read.
constexpr size_t kTriangleCountAt = 24;
constexpr size_t kVertexCountAt = 28;

// Bytes per vertex over the position, normal and u/v arrays together.
constexpr uint64_t kVertexBytes = 12 + 12 + 8;

// The f32 nearest to 0.1 and to 0.01: the units of the two variants.
constexpr float kStringHeaderScale = 0.1f;
constexpr float kFixedHeaderScale = 0.01f;

// A u16 byte count and that many bytes, split off into their own range.
bool readCountedString(ByteReader& r, ByteReader& text)
{
    // A length of 0 yields an empty range; a length past the end fails in takeRange.
    uint16_t length;
    return readU16(r, length) && takeRange(r, length, text);
}

bool skipCountedString(ByteReader& r)
{
    ByteReader unused;
    return readCountedString(r, unused);
}

// The text is not null-terminated, so callers pass remaining(range) as its length alongside it.
const char* textOf(const ByteReader& range) { return reinterpret_cast<const char*>(cursor(range)); }

// Fills the record's vertices and normals from three arrays of count entries:
// positions and normals of 12 bytes, u/v pairs of 8. y is negated, positions scaled.
MESHLARK_PER_ELEMENT bool fillMshVertices(const uint8_t* positions, const uint8_t* normals, const uint8_t* uv,
                     uint32_t count, float scale, ModelContainer& model, MeshRecord& record,
                     LoadReport& report)
{
    // vertexCount is set only after both blocks are filled, so a failure here leaves the record
    // with no vertices counted.
    if (!allocateBlock(model, count, record.vertices) || !allocateBlock(model, count, record.normals))
        return failLoad(report, "out of memory for %u vertices", count);
    for (uint32_t i = 0; i < count; ++i) {
        const Vec3 p = loadVec3(positions + 12 * size_t{i});
        const Vec3 n = loadVec3(normals + 12 * size_t{i});
        const uint8_t* pair = uv + 8 * size_t{i};
        // Only positions are scaled; normals get the same y negation but keep their length.
        record.vertices[i] = MeshVertex{p.x * scale, -p.y * scale, p.z * scale, loadF32(pair),
                                        loadF32(pair + 4)};
        record.normals[i] = Vec3{n.x, -n.y, n.z};
    }
    record.vertexCount = count;
    return true;
}

// The one texture entry of an msh file, and the one record pointing at it.
bool finishMshRecord(ModelContainer& model, const char* texture, size_t textureLength,
                     const char* shader, size_t shaderLength, LoadReport& report)
{
    if (!appendTextureEntry(model, texture, textureLength, shader, shaderLength))
        return failLoad(report, "out of memory for texture names");
    // Always record 0: both readers fill meshes[0] and nothing else.
    model.meshes[0].textureIndex = 0;
    model.meshCount = 1;
    return true;
}

// Items 3 to 11 of the first variant: the shader name and the texture path are
// kept, the other strings and bytes passed over.
bool readStringHeaderNames(ByteReader& r, ByteReader& shader, ByteReader& path)
{
    // Items 1 and 2 are skipped, then one byte; item 3 is the shader, item 4 the texture path;
    // four more strings and 33 bytes follow before the indices.
    if (!skipCountedString(r) || !skipCountedString(r) || !skipBytes(r, 1) ||
        !readCountedString(r, shader) || !readCountedString(r, path))
        return false;
    for (int unused = 0; unused < 4; ++unused)
        if (!skipCountedString(r))
            return false;
    return skipBytes(r, 33);
}

bool readStringHeaderIndices(ByteReader& r, ModelContainer& model, MeshRecord& record,
                             LoadReport& report)
{
    const size_t at = r.pos;
    uint32_t count;
    if (!readU32(r, count))
        return failAt(report, at, "msh file ends before its index count");
    ByteReader indices;
    // countFits runs before the byte count is computed, so a count too large for the remaining
    // bytes fails without needing count * 2 to be trusted.
    if (!countFits(r, count, 2) || !takeRange(r, size_t{count} * 2, indices))
        return failAt(report, at, "msh file promises %u indices but holds only %zu bytes for them",
                      count, remaining(r));
    if (!allocateBlock(model, count, record.indices))
        return failLoad(report, "out of memory for %u indices", count);
    // Indices are copied unchecked; checkInvariants in the loader later fails any index at or past
    // vertexCount.
    for (uint32_t i = 0; i < count; ++i)
        record.indices[i] = loadU16(cursor(indices) + 2 * size_t{i});
    record.indexCount = count;
    return true;
}

bool readStringHeaderVertices(ByteReader& r, ModelContainer& model, MeshRecord& record,
                              LoadReport& report)
{
    const size_t at = r.pos;
    uint16_t count;
    if (!readU16(r, count))
        return failAt(report, at, "msh file ends before its vertex count");
    // One check covers all three arrays: for 100 vertices, 3200 bytes must remain. A u16 count
    // never exceeds what 16-bit indices reach.
    if (!countFits(r, count, kVertexBytes))
        return failAt(report, at,
                      "msh file promises %u vertices of 32 bytes but holds only %zu bytes for them",
                      count, remaining(r));
    // The arrays lie back to back: for 100 vertices, normals start 1200 bytes and u/v pairs 2400
    // bytes after the positions.
    const uint8_t* positions = cursor(r);
    const uint8_t* normals = positions + 12 * size_t{count};
    const uint8_t* uv = normals + 12 * size_t{count};
    return fillMshVertices(positions, normals, uv, count, kStringHeaderScale, model, record, report);
}

// Triangles a, b, c of the file are stored as c, b, a.
bool readFixedHeaderTriangles(const uint8_t* triangles, uint32_t count, ModelContainer& model,
                              MeshRecord& record, LoadReport& report)
{
    // countFits has already tied count to the remaining bytes, 6 per triangle.
    const uint32_t indexCount = 3 * count;
    if (!allocateBlock(model, indexCount, record.indices))
        return failLoad(report, "out of memory for %u triangles", count);
    for (uint32_t t = 0; t < count; ++t) {
        const uint8_t* triangle = triangles + 6 * size_t{t};
        // A triangle's three u16 sit at bytes 0, 2 and 4; byte 4 goes first, so a file triangle
        // (5, 6, 7) becomes indices 7, 6, 5.
        record.indices[3 * t] = loadU16(triangle + 4);
        record.indices[3 * t + 1] = loadU16(triangle + 2);
        record.indices[3 * t + 2] = loadU16(triangle);
    }
    record.indexCount = indexCount;
    return true;
}

}  // namespace

void mshNameInPath(const char* path, size_t length, size_t& start, size_t& end)
{
    const std::string_view text(path, length);
    const size_t backslash = text.rfind('\\');
    // Only a backslash separates folders here; a path with forward slashes keeps all of them in
    // the name.
    start = backslash == std::string_view::npos ? 0 : backslash + 1;
    const size_t dot = text.rfind('.');
    // A dot inside a folder name is ignored: for "a.b\rock" the dot lies before start, so the name
    // runs to the end, "rock"; for "tex\rock.dds" it is "rock".
    end = dot == std::string_view::npos || dot < start ? length : dot;
}

void mshNameInTail(const char* tail, size_t length, size_t& start, size_t& end)
{
    const std::string_view text(tail, length);
    // Without ".dds" anywhere in the tail, the name is empty (start and end both 0).
    const size_t extension = text.find(".dds");
    if (extension == std::string_view::npos) {
        start = end = 0;
        return;
    }
    // Only the text before ".dds" is searched, so the name starts right after the last zero byte
    // ahead of the extension.
    const size_t zeroBefore = text.substr(0, extension).rfind('\0');
    start = zeroBefore == std::string_view::npos ? 0 : zeroBefore + 1;
    const size_t zeroAfter = text.find('\0', extension);
    // For a tail "\0abc.dds\0", extension is 4, start 1 and zeroAfter 8, so end is 4 and the name
    // is "abc".
    end = (zeroAfter == std::string_view::npos ? length : zeroAfter) - 4;
}

bool readMshStringHeader(ModelFile& file, ModelContainer& model, LoadReport& report)
{
    ByteReader r;
    // The counted strings begin behind the id and twelve unused bytes.
    if (!rangeOfFile(file, kStringHeaderItemsAt, file.size - kStringHeaderItemsAt, r))
        return failLoad(report, "msh file ends before its header strings");
    ByteReader shader, path;
    if (!readStringHeaderNames(r, shader, path))
        return failAt(report, r.pos, "msh file ends inside its header strings");
    // The indices come before the vertices in this variant, so both readers advance the same
    // reader r in this order.
    MeshRecord& record = model.meshes[0];
    if (!readStringHeaderIndices(r, model, record, report) ||
        !readStringHeaderVertices(r, model, record, report))
        return false;
    size_t start, end;
    // The texture entry gets the file stem of the stored path, not the whole path.
    mshNameInPath(textOf(path), remaining(path), start, end);
    return finishMshRecord(model, textOf(path) + start, end - start, textOf(shader),
                           remaining(shader), report);
}

bool readMshFixedHeader(ModelFile& file, ModelContainer& model, LoadReport& report)
{
    ByteReader r;
    if (!rangeOfFile(file, kFixedHeaderSize, file.size - kFixedHeaderSize, r))
        return failLoad(report, "msh file is shorter than its %zu-byte header", kFixedHeaderSize);
    const uint32_t triangles = loadU32(file.bytes + kTriangleCountAt);
    const uint32_t vertices = loadU32(file.bytes + kVertexCountAt);
    // Checked before any array is read, since the 16-bit indices could not address more vertices
    // than this.
    if (vertices > kMaxIndexableVertices)
        return failLoad(report, "msh file has %u vertices, more than the %u that 16-bit indices reach",
                        vertices, kMaxIndexableVertices);
    ByteReader positions, normals, triangleData, uv;
    // The array order is positions, normals, triangles, u/v; whatever follows the u/v pairs stays
    // in r and is searched for the texture name.
    if (!countFits(r, triangles, 6) || !takeRange(r, 12 * size_t{vertices}, positions) ||
        !takeRange(r, 12 * size_t{vertices}, normals) ||
        !takeRange(r, 6 * size_t{triangles}, triangleData) ||
        !takeRange(r, 8 * size_t{vertices}, uv))
        return failLoad(report,
                        "msh file promises %u vertices and %u triangles but holds only %zu bytes for them",
                        vertices, triangles, file.size - kFixedHeaderSize);
    MeshRecord& record = model.meshes[0];
    if (!fillMshVertices(cursor(positions), cursor(normals), cursor(uv), vertices,
                         kFixedHeaderScale, model, record, report) ||
        !readFixedHeaderTriangles(cursor(triangleData), triangles, model, record, report))
        return false;
    size_t start, end;
    mshNameInTail(textOf(r), remaining(r), start, end);
    // The fixed header names no shader, so every file of this variant gets this one.
    static const char kDefaultShader[] = "default";
    return finishMshRecord(model, textOf(r) + start, end - start, kDefaultShader,
                           sizeof kDefaultShader - 1, report);
}
