// make-sample: writes the bundled sample, a small version-4 OGF scene and its
// textures.
//
//   make-sample FOLDER
//
// writes FOLDER/lark_camp.ogf and, under FOLDER/gamedata/textures/sample, one
// DDS texture for each of its meshes: a ground plate, two crates, a lamp post
// with a glowing head and a fence, each a child mesh with its own texture and
// shader (solid, alpha-tested and additive). The root header's box puts the
// viewer's start point just behind the scene, looking at it along +z. The
// textures are drawn here, in code, so every run writes the same bytes.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "writers/dds_writer.h"
#include "writers/model_writer.h"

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


// The textures, 64 x 64 pixels, drawn pixel by pixel.
constexpr uint32_t kTextureSide = 64;
constexpr uint32_t kMipLevels = 7;  // 64 down to 1

// A repeatable value in [-1, 1] for a pixel cell: the textures' grain.
float grain(uint32_t x, uint32_t y, uint32_t seed)
{
    uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return static_cast<float>(h & 0xffff) / 32767.5f - 1.0f;
}

uint8_t channel(float value) { return static_cast<uint8_t>(std::clamp(value, 0.0f, 255.0f) + 0.5f); }

dds::Rgba shade(float r, float g, float b, float factor, uint8_t alpha = 255)
{
    return dds::Rgba{channel(r * factor), channel(g * factor), channel(b * factor), alpha};
}

dds::Image drawImage(const std::function<dds::Rgba(uint32_t, uint32_t)>& pixelAt)
{
    dds::Image image;
    image.width = image.height = kTextureSide;
    for (uint32_t y = 0; y < kTextureSide; ++y)
        for (uint32_t x = 0; x < kTextureSide; ++x)
            image.pixels.push_back(pixelAt(x, y));
    return image;
}

// grain() smoothed over cells of cell x cell pixels, wrapping at the texture's
// edges so that the texture tiles without a seam.
float smoothGrain(uint32_t x, uint32_t y, uint32_t cell, uint32_t seed)
{
    const uint32_t cells = kTextureSide / cell;
    const uint32_t cx = x / cell, cy = y / cell;
    const auto ease = [](float t) { return t * t * (3 - 2 * t); };
    const float fx = ease((x % cell + 0.5f) / cell), fy = ease((y % cell + 0.5f) / cell);
    const auto at = [&](uint32_t i, uint32_t j) { return grain(i % cells, j % cells, seed); };
    const float top = at(cx, cy) + (at(cx + 1, cy) - at(cx, cy)) * fx;
    const float bottom = at(cx, cy + 1) + (at(cx + 1, cy + 1) - at(cx, cy + 1)) * fx;
    return top + (bottom - top) * fy;
}

// Grass with drier, earthy patches.
dds::Image groundImage()
{
    return drawImage([](uint32_t x, uint32_t y) {
        const float patch = smoothGrain(x, y, 8, 1), blade = grain(x, y, 2);
        const float earth = std::clamp((patch - 0.3f) * 3.0f, 0.0f, 1.0f);
        const float r = 70 + 50 * earth, g = 115 - 15 * earth, b = 45 + 15 * earth;
        return shade(r, g, b, 1.0f + 0.12f * blade);
    });
}

// Planks inside a darker frame, with a diagonal brace.
dds::Image crateImage()
{
    return drawImage([](uint32_t x, uint32_t y) {
        const bool frame = x < 6 || y < 6 || x >= kTextureSide - 6 || y >= kTextureSide - 6;
        const bool brace = x + 5 >= y && x <= y + 5;
        const bool seam = y % 16 == 0;
        const float wood = 1.0f + 0.08f * grain(x / 4, y, 3);
        if (frame || brace)
            return shade(120, 78, 38, wood);
        return seam ? shade(70, 45, 22, 1.0f) : shade(165, 115, 60, wood);
    });
}

// Brushed grey metal with a rivet in each corner.
dds::Image metalImage()
{
    return drawImage([](uint32_t x, uint32_t y) {
        const int dx = int(x % 32) - 4, dy = int(y % 32) - 4;
        const bool rivet = dx * dx + dy * dy < 5;
        return rivet ? shade(200, 205, 210, 1.0f) : shade(130, 135, 142, 1.0f + 0.06f * grain(0, y, 4));
    });
}

// Warm light fading to black at the edges: drawn additively, black adds nothing.
dds::Image glowImage()
{
    return drawImage([](uint32_t x, uint32_t y) {
        const float dx = (x + 0.5f) / kTextureSide - 0.5f, dy = (y + 0.5f) / kTextureSide - 0.5f;
        const float light = std::max(0.0f, 1.0f - 2.0f * std::sqrt(dx * dx + dy * dy));
        return shade(255, 220, 140, light);
    });
}

// A post and two rails of weathered wood; everything else is cut out by alpha.
dds::Image fenceImage()
{
    return drawImage([](uint32_t x, uint32_t y) {
        const bool post = x < 8;
        const bool rail = (y >= 12 && y < 20) || (y >= 44 && y < 52);
        const uint8_t alpha = post || rail ? 255 : 0;
        return shade(125, 100, 75, 1.0f + 0.1f * grain(x, y / 3, 5), alpha);
    });
}

bool writeBytes(const std::string& path, const Bytes& bytes)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
        std::perror(path.c_str());
        return false;
    }
    return true;
}

// Creates folder and the parts below it, one inside the other.
bool makeFolders(const std::string& folder, const std::vector<std::string>& parts)
{
    std::string path = folder;
    for (size_t i = 0; i <= parts.size(); ++i) {
        if (i > 0)
            path += "/" + parts[i - 1];
        if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
            std::perror(path.c_str());
            return false;
        }
    }
    return true;
}

Bytes sampleModel()
{
    std::vector<Bytes> meshes;
    for (OgfMesh mesh : {ground(), crates(), lampPost(), lampGlow(), fence()}) {
        fitBounds(mesh);
        meshes.push_back(writer::ogfMeshV4(mesh));
    }
    // The root box's centre is the viewer's start point, behind the scene and
    // 3 units up: high enough that walk mode's collision ellipsoid (0.9 tall
    // below a 0.8 offset) starts clear of the ground and the camera drops.
    return writer::ogfHeaderV4({-6, 2.0f, -2}, {6, 4.0f, 2}, 8.0f) + writer::children(9, meshes);
}

bool writeSampleTextures(const std::string& folder)
{
    struct Texture {
        const char* file;
        dds::Image image;
        dds::Compression compression;
    };
    const Texture textures[] = {
        {"sample_ground.dds", groundImage(), dds::Compression::Dxt1},
        {"sample_crate.dds", crateImage(), dds::Compression::Dxt1},
        {"sample_metal.dds", metalImage(), dds::Compression::Dxt1},
        {"sample_glow.dds", glowImage(), dds::Compression::Dxt1},
        {"sample_fence.dds", fenceImage(), dds::Compression::Dxt5},
    };
    if (!makeFolders(folder, {"gamedata", "textures", "sample"}))
        return false;
    for (const Texture& texture : textures)
        if (!writeBytes(folder + "/gamedata/textures/sample/" + texture.file,
                        dds::ddsFile(texture.image, texture.compression, kMipLevels)))
            return false;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-sample FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    if (!makeFolders(folder, {}) || !writeBytes(folder + "/lark_camp.ogf", sampleModel()) ||
        !writeSampleTextures(folder))
        return 1;
    return 0;
}
