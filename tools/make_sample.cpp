// make-sample: writes the bundled sample model, a small version-4 OGF scene.
//
//   make-sample OUT.ogf
//
// A ground plate, two crates, a lamp post with a glowing head and a fence,
// each a child mesh with its own texture and shader. The root header's box
// puts the viewer's start point just behind the scene, looking at it along +z.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "tools/model_writer.h"

using writer::OgfMesh;
using writer::V3;
using writer::Vertex;

namespace {

// Adds a quad with corners a, b, c, d (clockwise seen from its front, the
// winding the engine draws) and u/v running 0..uScale, 0..vScale.
void addQuad(OgfMesh& mesh, V3 a, V3 b, V3 c, V3 d, V3 normal, float uScale, float vScale)
{
    const uint16_t base = static_cast<uint16_t>(mesh.vertices.size());
    mesh.vertices.push_back(Vertex{a, normal, 0, vScale});
    mesh.vertices.push_back(Vertex{b, normal, 0, 0});
    mesh.vertices.push_back(Vertex{c, normal, uScale, 0});
    mesh.vertices.push_back(Vertex{d, normal, uScale, vScale});
    for (uint16_t i : {0, 1, 2, 0, 2, 3})
        mesh.indices.push_back(static_cast<uint16_t>(base + i));
}

// An axis-aligned box from lo to hi, every face textured once.
void addBox(OgfMesh& mesh, V3 lo, V3 hi)
{
    const float x0 = lo.x, y0 = lo.y, z0 = lo.z, x1 = hi.x, y1 = hi.y, z1 = hi.z;
    addQuad(mesh, {x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}, {0, 0, -1}, 1, 1);
    addQuad(mesh, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}, {x0, y0, z1}, {0, 0, 1}, 1, 1);
    addQuad(mesh, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}, {x0, y0, z0}, {-1, 0, 0}, 1, 1);
    addQuad(mesh, {x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}, {1, 0, 0}, 1, 1);
    addQuad(mesh, {x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}, {0, 1, 0}, 1, 1);
    addQuad(mesh, {x0, y0, z1}, {x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {0, -1, 0}, 1, 1);
}

OgfMesh ground()
{
    OgfMesh mesh{"sample\\sample_ground", "default", 0x112, {}, {}, {}, {}, 0};
    addQuad(mesh, {-6, 0, -2}, {-6, 0, 14}, {6, 0, 14}, {6, 0, -2}, {0, 1, 0}, 6, 8);
    return mesh;
}

OgfMesh crates()
{
    OgfMesh mesh{"sample\\sample_crate", "models\\model", 0x12071980, {}, {}, {}, {}, 0};
    addBox(mesh, {-2.5f, 0, 6}, {-0.5f, 2, 8});
    addBox(mesh, {-2.0f, 2, 6.5f}, {-1.0f, 3, 7.5f});
    return mesh;
}

OgfMesh lampPost()
{
    OgfMesh mesh{"sample\\sample_metal", "models\\model", 2, {}, {}, {}, {}, 0};
    addBox(mesh, {1.9f, 0, 7.9f}, {2.1f, 3.2f, 8.1f});
    return mesh;
}

OgfMesh lampGlow()
{
    OgfMesh mesh{"sample\\sample_glow", "effects\\lightplanes", 0x112, {}, {}, {}, {}, 0};
    addBox(mesh, {1.6f, 3.2f, 7.6f}, {2.4f, 3.8f, 8.4f});
    return mesh;
}

OgfMesh fence()
{
    OgfMesh mesh{"sample\\sample_fence", "models\\fence", 0x112, {}, {}, {}, {}, 0};
    // Two-sided: a quad facing each way, so it shows from both sides with culling on.
    addQuad(mesh, {-5, 0, 11}, {-5, 2, 11}, {5, 2, 11}, {5, 0, 11}, {0, 0, -1}, 5, 1);
    addQuad(mesh, {5, 0, 11}, {5, 2, 11}, {-5, 2, 11}, {-5, 0, 11}, {0, 0, 1}, 5, 1);
    return mesh;
}

// The mesh's box from its vertices, and the radius that encloses it.
void fitBounds(OgfMesh& mesh)
{
    mesh.boxMin = mesh.boxMax = mesh.vertices.front().position;
    for (const Vertex& vertex : mesh.vertices) {
        const V3& p = vertex.position;
        mesh.boxMin = V3{std::min(mesh.boxMin.x, p.x), std::min(mesh.boxMin.y, p.y),
                         std::min(mesh.boxMin.z, p.z)};
        mesh.boxMax = V3{std::max(mesh.boxMax.x, p.x), std::max(mesh.boxMax.y, p.y),
                         std::max(mesh.boxMax.z, p.z)};
    }
    const float dx = mesh.boxMax.x - mesh.boxMin.x, dy = mesh.boxMax.y - mesh.boxMin.y,
                dz = mesh.boxMax.z - mesh.boxMin.z;
    mesh.radius = 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-sample OUT.ogf\n");
        return 2;
    }
    std::vector<Bytes> meshes;
    for (OgfMesh mesh : {ground(), crates(), lampPost(), lampGlow(), fence()}) {
        fitBounds(mesh);
        meshes.push_back(writer::ogfMeshV4(mesh));
    }
    // The root box's centre is the viewer's start point: eye height, behind the scene.
    const Bytes file = writer::ogfHeaderV4({-6, 0.5f, -2}, {6, 2.5f, 2}, 8.0f) +
                       writer::children(9, meshes);

    FILE* out = std::fopen(argv[1], "wb");
    if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size() || std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
