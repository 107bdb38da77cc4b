/*
 * Builds box meshes for tests and wraps them in a version-4 model file. boxMesh turns each of six
 * faces into four vertices and two triangles, giving 24 vertices and 36 indices per box. boxModel
 * writes a zeroed header and one children chunk holding the meshes.
 */
#include "tests/support/box_model.h"

using namespace writer;

namespace {

struct Face {
    V3 normal;
    // The fixed corner order is what lets the shared u, v tables and index pattern below fit every
    // face.
    V3 corners[4];  // clockwise seen from outside: bottom left, top left, top right, bottom right
};

}  // namespace

OgfMesh boxMesh(V3 l, V3 h, const std::string& texture)
{
    const Face faces[] = {
        {{0, 0, -1}, {{l.x, l.y, l.z}, {l.x, h.y, l.z}, {h.x, h.y, l.z}, {h.x, l.y, l.z}}},
        {{0, 0, 1}, {{h.x, l.y, h.z}, {h.x, h.y, h.z}, {l.x, h.y, h.z}, {l.x, l.y, h.z}}},
        {{-1, 0, 0}, {{l.x, l.y, h.z}, {l.x, h.y, h.z}, {l.x, h.y, l.z}, {l.x, l.y, l.z}}},
        {{1, 0, 0}, {{h.x, l.y, l.z}, {h.x, h.y, l.z}, {h.x, h.y, h.z}, {h.x, l.y, h.z}}},
        {{0, -1, 0}, {{l.x, l.y, h.z}, {l.x, l.y, l.z}, {h.x, l.y, l.z}, {h.x, l.y, h.z}}},
        {{0, 1, 0}, {{l.x, h.y, l.z}, {l.x, h.y, h.z}, {h.x, h.y, h.z}, {h.x, h.y, l.z}}},
    };
    // Bottom left gets (0, 1), top left (0, 0), top right (1, 0) and bottom right (1, 1). The
    // whole texture covers each face, with v running downwards.
    const float u[] = {0, 0, 1, 1};
    const float v[] = {1, 0, 0, 1};
    // The mesh's own box and the last numeric fields stay zero.
    OgfMesh mesh{texture, "default", 0x112, {}, {}, {0, 0, 0}, {0, 0, 0}, 0};
    for (const Face& face : faces) {
        // Each face starts four vertices after the previous one. Six faces give 24 vertices, which
        // fit in uint16_t.
        const uint16_t first = static_cast<uint16_t>(mesh.vertices.size());
        for (int corner = 0; corner < 4; ++corner)
            mesh.vertices.push_back(Vertex{face.corners[corner], face.normal, u[corner], v[corner]});
        // The triangles 0, 1, 2 and 0, 2, 3 keep the corners' clockwise order, so both halves face
        // outwards.
        for (uint16_t index : {0, 1, 2, 0, 2, 3})
            mesh.indices.push_back(static_cast<uint16_t>(first + index));
    }
    return mesh;
}

Bytes boxModel(const std::vector<OgfMesh>& boxes)
{
    std::vector<Bytes> meshes;
    for (const OgfMesh& box : boxes)
        meshes.push_back(ogfMeshV4(box));
    return ogfHeaderV4({0, 0, 0}, {0, 0, 0}, 0) + children(9, meshes);
}
