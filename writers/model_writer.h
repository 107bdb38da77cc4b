// A small writer of model files, for tests and the sample maker.
//
// Files are built in memory from pieces that read like the format: numbers,
// strings, chunks (id, size, data) and OGF chunks, joined with +. The OGF
// vertex layouts are written out here independently of the reader, so a test
// shows the bytes it expects the reader to understand.
//
//   Bytes file = writer::ogfHeaderV4({0, 0, 0}, {1, 1, 1}, 0.9f)
//              + writer::children(9, {writer::ogfMeshV4(mesh), writer::ogfMeshV4(other)});
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

Bytes operator+(Bytes a, const Bytes& b);
Bytes& operator+=(Bytes& a, const Bytes& b);

namespace writer {

struct V3 {
    float x, y, z;
};

Bytes u8(uint8_t value);
Bytes u16(uint16_t value);
Bytes u32(uint32_t value);
Bytes i32(int32_t value);
Bytes f32(float value);
Bytes vec3(V3 value);
Bytes zeros(size_t n);
Bytes cstr(const std::string& text);  // the bytes and a terminating zero

// A chunk: u32 id, u32 size of data, data.
Bytes chunk(uint32_t id, const Bytes& data);
// A chunk whose header declares another size than its data has (for damage).
Bytes chunkDeclaring(uint32_t id, uint32_t declaredSize, const Bytes& data);
// The same chunk with bit 31 set on its id, as some tools write OGF chunks.
Bytes withHighBit(Bytes chunk);
// A children chunk: chunk(id, chunk(0, first) + chunk(1, second) + ...).
Bytes children(uint32_t id, const std::vector<Bytes>& meshes);

struct Vertex {
    V3 position;
    V3 normal;
    float u, v;
};

struct OgfMesh {
    std::string texture;
    std::string shader;
    uint32_t layout = 0x112;
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    V3 boxMin{0, 0, 0};
    V3 boxMax{0, 0, 0};
    float radius = 0;
};

// OGF version 4 chunks.
Bytes ogfHeaderV4(V3 boxMin, V3 boxMax, float radius);
Bytes ogfTexture(const std::string& texture, const std::string& shader);
Bytes ogfVerticesV4(uint32_t layout, const std::vector<Vertex>& vertices);
Bytes ogfIndicesV4(const std::vector<uint16_t>& indices);
// Index window: the first entry (first index, triangle count), then extra entries.
Bytes ogfIndexWindow(int32_t firstIndex, uint16_t triangles, uint32_t extraEntries = 0);
// Header, texture, vertices, indices: one mesh as a version-4 child holds it.
Bytes ogfMeshV4(const OgfMesh& mesh);

// OGF version 3 chunks.
Bytes ogfHeaderV3();
Bytes ogfBoxV3(V3 boxMin, V3 boxMax);
Bytes ogfVerticesV3(uint32_t layout, const std::vector<Vertex>& vertices);
Bytes ogfIndicesV3(const std::vector<uint16_t>& indices);
// Header, texture, box, vertices, indices.
Bytes ogfMeshV3(const OgfMesh& mesh);

// Size of one vertex record of a layout in the writer's own table (0 if unknown).
uint32_t ogfVertexStride(bool version4, uint32_t layout);

}  // namespace writer
