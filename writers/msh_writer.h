// A small writer of the two "orion msh" variants, for tests, in the style of
// model_writer.h. Items the reader passes over are filled with markers.
//
//   Bytes first = writer::mshStringHeaderFile("default", "textures\\wood\\plank.dds", mesh);
//   Bytes second = writer::mshFixedHeaderFile(mesh, writer::zeros(1) + writer::cstr("wood\\plank.dds"));
#pragma once

#include <string>
#include <vector>

#include "writers/model_writer.h"

namespace writer {

struct MshMesh {
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;  // three per triangle
};

// A u16 byte count and the bytes, with no terminating zero.
Bytes counted(const std::string& text);

// First variant (0x5344000E): twelve unused bytes, eight counted strings and
// some bytes (the shader name and texture path among them), the index count
// and indices, the vertex count, positions, normals and u/v.
Bytes mshStringHeaderFile(const std::string& shader, const std::string& texturePath,
                          const MshMesh& mesh);

// Second variant (0x101): the 104-byte header with the triangle and vertex
// counts, positions, normals, triangles, u/v, then the tail.
Bytes mshFixedHeaderFile(const MshMesh& mesh, const Bytes& tail);

}  // namespace writer
