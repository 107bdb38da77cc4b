/*
 * Builds little-endian byte buffers for model files. The number and string encoders feed chunk(),
 * which puts an id and a data size in front of the data. The OGF functions join chunks of fixed
 * ids into whole meshes for version 4 and version 3. Vertex chunks go through vertexRecords, which
 * looks the layout id up in a per-version table and places position, normal and u/v at that
 * layout's offsets in a record filled with 0xCD. Every function returns a new buffer and keeps no
 * state, so pieces can be built in any order and joined with + afterwards.
 */
#include "writers/model_writer.h"

#include <cstring>

// Appends to its own copy of the left side, so the caller's buffers are left unchanged and a + b +
// c builds a new buffer.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes& operator+=(Bytes& a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

namespace writer {

Bytes u8(uint8_t value) { return Bytes{value}; }

// Low byte first, so u16(0x1234) gives the bytes 34 12; u32 does the same over four bytes.
Bytes u16(uint16_t value) { return Bytes{uint8_t(value), uint8_t(value >> 8)}; }

Bytes u32(uint32_t value)
{
    return Bytes{uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
}

// Passes the two's complement bits through u32, so i32(-1) is FF FF FF FF.
Bytes i32(int32_t value) { return u32(static_cast<uint32_t>(value)); }

Bytes f32(float value)
{
    // Copying the bits keeps the exact float encoding, NaN payloads included, instead of
    // converting the value.
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return u32(bits);
}

Bytes vec3(V3 value) { return f32(value.x) + f32(value.y) + f32(value.z); }

Bytes zeros(size_t n) { return Bytes(n, 0); }

Bytes cstr(const std::string& text)
{
    Bytes bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

// The size field is written as given and is not checked against data.size(). A test can declare
// 100 bytes over 8 bytes of data to build a truncated or overlong chunk.
Bytes chunkDeclaring(uint32_t id, uint32_t declaredSize, const Bytes& data)
{
    return u32(id) + u32(declaredSize) + data;
}

Bytes chunk(uint32_t id, const Bytes& data)
{
    return chunkDeclaring(id, static_cast<uint32_t>(data.size()), data);
}

Bytes withHighBit(Bytes chunk)
{
    // Byte 3 is the top byte of the little-endian id, so an id of 3 becomes 0x80000003; at()
    // throws if the chunk is shorter than four bytes.
    chunk.at(3) |= 0x80;
    return chunk;
}

Bytes children(uint32_t id, const std::vector<Bytes>& meshes)
{
    Bytes data;
    // Children get ids 0, 1, 2 and so on in the order given, each in its own chunk, and the whole
    // list goes in chunk id.
    for (uint32_t i = 0; i < meshes.size(); ++i)
        data += chunk(i, meshes[i]);
    return chunk(id, data);
}

namespace {

// stride is the record size in bytes; position, normal and uv are byte offsets within one record
// of the layout with that id.
struct Layout {
    uint32_t id, stride, position, normal, uv;
};

// Where each layout keeps position, normal and u/v. Bytes in between (bone
// indices, tangents, weights) are filled with a marker so a reader that looks
// in the wrong place sees garbage.
const Layout kV4[] = {{1, 60, 0, 12, 48},         {0x12071980, 60, 0, 12, 48},
                      {2, 64, 4, 16, 56},         {0x240E3300, 64, 4, 16, 56},
                      {3, 70, 6, 18, 62},         {4, 76, 8, 20, 68},
                      {0x112, 32, 0, 12, 24}};
const Layout kV3[] = {{1, 36, 0, 12, 24},
                      {0x12071980, 36, 0, 12, 24},
                      {0x240E3300, 64, 4, 16, 56},
                      {0x112, 32, 0, 12, 24}};

// Returns the first entry with this id in the chosen version's table, or null. One id can mean
// different strides in the two tables: layout 1 is 60 bytes in version 4 and 36 in version 3.
const Layout* findLayout(bool version4, uint32_t id)
{
    if (version4) {
        for (const Layout& layout : kV4)
            if (layout.id == id)
                return &layout;
    } else {
        for (const Layout& layout : kV3)
            if (layout.id == id)
                return &layout;
    }
    return nullptr;
}

// Overwrites value.size() bytes at offset at; every offset in the tables plus its field size ends
// within that layout's stride.
void put(Bytes& record, uint32_t at, const Bytes& value)
{
    std::memcpy(record.data() + at, value.data(), value.size());
}

// Vertex records in the layout; an unknown layout gets 32-byte records of markers.
Bytes vertexRecords(bool version4, uint32_t layoutId, const std::vector<Vertex>& vertices)
{
    const Layout* layout = findLayout(version4, layoutId);
    Bytes out;
    for (const Vertex& vertex : vertices) {
        // For layout 2 in version 4 this is 64 bytes of 0xCD, with position at 4..15, normal at
        // 16..27 and u/v at 56..63, while bytes 28..55 stay markers.
        Bytes record(layout ? layout->stride : 32, 0xCD);
        if (layout) {
            put(record, layout->position, vec3(vertex.position));
            put(record, layout->normal, vec3(vertex.normal));
            put(record, layout->uv, f32(vertex.u) + f32(vertex.v));
        }
        out += record;
    }
    return out;
}

Bytes indexData(const std::vector<uint16_t>& indices)
{
    Bytes data = u32(static_cast<uint32_t>(indices.size()));
    for (uint16_t index : indices)
        data += u16(index);
    return data;
}

}  // namespace

// Reports 0 for an unknown layout, although vertexRecords still writes 32 marker bytes per vertex
// for it.
uint32_t ogfVertexStride(bool version4, uint32_t layout)
{
    const Layout* found = findLayout(version4, layout);
    return found ? found->stride : 0;
}

// The data is 4 + 12 + 12 + 12 + 4 = 44 bytes, and the 12 zero bytes put the sphere centre at the
// origin.
Bytes ogfHeaderV4(V3 boxMin, V3 boxMax, float radius)
{
    // Format version and model type, then the box, then a sphere centre and radius.
    return chunk(1, Bytes{4, 0, 0, 0} + vec3(boxMin) + vec3(boxMax) + zeros(12) + f32(radius));
}

Bytes ogfTexture(const std::string& texture, const std::string& shader)
{
    return chunk(2, cstr(texture) + cstr(shader));
}

Bytes ogfVerticesV4(uint32_t layout, const std::vector<Vertex>& vertices)
{
    // The count comes from vertices.size() even for an unknown layout, whose records fall back to
    // 32 bytes each.
    return chunk(3, u32(layout) + u32(static_cast<uint32_t>(vertices.size())) +
                        vertexRecords(true, layout, vertices));
}

Bytes ogfIndicesV4(const std::vector<uint16_t>& indices) { return chunk(4, indexData(indices)); }

Bytes ogfIndexWindow(int32_t firstIndex, uint16_t triangles, uint32_t extraEntries)
{
    // With extraEntries 2 the data is 16 zero bytes, the count 3, the first entry (firstIndex,
    // triangles, a zero u16), then two 8-byte entries of (0, 1, 0): 44 bytes in all.
    Bytes data = zeros(16) + u32(1 + extraEntries) + i32(firstIndex) + u16(triangles) + u16(0);
    for (uint32_t i = 0; i < extraEntries; ++i)
        data += i32(0) + u16(1) + u16(0);
    return chunk(6, data);
}

// Chunk ids 1, 2, 3, 4 in that order; a version-4 file holds several such meshes through
// children().
Bytes ogfMeshV4(const OgfMesh& mesh)
{
    return ogfHeaderV4(mesh.boxMin, mesh.boxMax, mesh.radius) +
           ogfTexture(mesh.texture, mesh.shader) + ogfVerticesV4(mesh.layout, mesh.vertices) +
           ogfIndicesV4(mesh.indices);
}

// The version-3 header carries only the version bytes; the box has its own chunk 6, and vertices
// and indices use ids 7 and 8.
Bytes ogfHeaderV3() { return chunk(1, Bytes{3, 0, 0, 0}); }

Bytes ogfBoxV3(V3 boxMin, V3 boxMax) { return chunk(6, vec3(boxMin) + vec3(boxMax)); }

Bytes ogfVerticesV3(uint32_t layout, const std::vector<Vertex>& vertices)
{
    return chunk(7, u32(layout) + u32(static_cast<uint32_t>(vertices.size())) +
                        vertexRecords(false, layout, vertices));
}

Bytes ogfIndicesV3(const std::vector<uint16_t>& indices) { return chunk(8, indexData(indices)); }

// The order differs from version 4: chunks 1, 2, 6, 7, 8, with the box between texture and
// vertices.
Bytes ogfMeshV3(const OgfMesh& mesh)
{
    return ogfHeaderV3() + ogfTexture(mesh.texture, mesh.shader) +
           ogfBoxV3(mesh.boxMin, mesh.boxMax) + ogfVerticesV3(mesh.layout, mesh.vertices) +
           ogfIndicesV3(mesh.indices);
}

}  // namespace writer
