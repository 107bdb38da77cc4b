/*
 * Writes each of the two msh variants as one flat little-endian buffer: a leading u32, header
 * bytes with markers where the reader skips, then the mesh arrays from the shared position,
 * normal, u/v and index helpers. There are no chunks, so every count and offset follows from the
 * order of concatenation.
 */
#include "writers/msh_writer.h"

namespace writer {

namespace {

constexpr uint8_t kMarker = 0xCD;

Bytes positions(const std::vector<Vertex>& vertices)
{
    Bytes data;
    for (const Vertex& vertex : vertices)
        data += vec3(vertex.position);
    return data;
}

Bytes normals(const std::vector<Vertex>& vertices)
{
    Bytes data;
    for (const Vertex& vertex : vertices)
        data += vec3(vertex.normal);
    return data;
}

Bytes texturePairs(const std::vector<Vertex>& vertices)
{
    Bytes data;
    for (const Vertex& vertex : vertices)
        data += f32(vertex.u) + f32(vertex.v);
    return data;
}

Bytes indexList(const std::vector<uint16_t>& indices)
{
    Bytes data;
    for (uint16_t index : indices)
        data += u16(index);
    return data;
}

}  // namespace

Bytes counted(const std::string& text)
{
    // The length is cast to u16, so a string over 65535 bytes gets a wrapped length but still all
    // of its bytes.
    return u16(static_cast<uint16_t>(text.size())) + Bytes(text.begin(), text.end());
}

Bytes mshStringHeaderFile(const std::string& shader, const std::string& texturePath,
                          const MshMesh& mesh)
{
    // The index count is a u32 here, while the vertex count is a u16 that wraps above 65535
    // vertices.
    return u32(0x5344000E) + Bytes(12, kMarker) + counted("object") + counted("mesh") +
           u8(kMarker) + counted(shader) + counted(texturePath) + counted("one") + counted("two") +
           counted("three") + counted("four") + Bytes(33, kMarker) +
           u32(static_cast<uint32_t>(mesh.indices.size())) + indexList(mesh.indices) +
           u16(static_cast<uint16_t>(mesh.vertices.size())) + positions(mesh.vertices) +
           normals(mesh.vertices) + texturePairs(mesh.vertices);
}

Bytes mshFixedHeaderFile(const MshMesh& mesh, const Bytes& tail)
{
    // 4 + 20 + 4 + 4 + 72 = 104 bytes; the triangle count is indices.size() / 3 rounded down,
    // while all indices are still written.
    const Bytes header = u32(0x101) + Bytes(20, kMarker) +
                         u32(static_cast<uint32_t>(mesh.indices.size() / 3)) +
                         u32(static_cast<uint32_t>(mesh.vertices.size())) + Bytes(72, kMarker);
    return header + positions(mesh.vertices) + normals(mesh.vertices) + indexList(mesh.indices) +
           texturePairs(mesh.vertices) + tail;
}

}  // namespace writer
