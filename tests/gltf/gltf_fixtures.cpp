/*
 * Builds, with the writer helpers, the byte images of the model files that the glTF export tests
 * read. The public builders assemble their files from small pieces in anonymous namespaces:
 * skinnedQuad makes one quad mesh per vertex layout, the track builders make motion tracks, and
 * skeletonModelV4 or the other file writers wrap these into a whole file. The skeleton fixtures
 * share the four bones from bones(). Each motion lists one track per bone, in the order that
 * motionParams' "default" entry maps from bone names to indices. No state is kept between calls,
 * so every call rebuilds its bytes.
 */
#include "tests/gltf/gltf_fixtures.h"

#include <cmath>

#include "tests/support/box_model.h"
#include "writers/msh_writer.h"
#include "writers/object_writer.h"
#include "writers/skeleton_writer.h"

using namespace writer;

// skinnedModel puts mesh k at height 0.1·(k+1), so each layout's quad lies at its own height in
// this order.
const std::vector<uint32_t> kSkinnedLayouts = {1, 2, 3, 4, 0x12071980, 0x240E3300};

namespace {

// Root has no parent, spine hangs under root, and arm and head hang under spine; the two vectors
// of each entry go to the skeleton writer as they stand.
std::vector<BoneSpec> bones()
{
    return {{"root", "", {0.1f, 0.2f, 0.3f}, {0, 0.5f, 0}},
            {"spine", "root", {0.4f, -0.2f, 0.1f}, {0, 0.3f, 0.1f}},
            {"arm", "spine", {-0.3f, 0.5f, 0.2f}, {0.2f, 0.1f, 0}},
            {"head", "spine", {0, 0, 0.7f}, {0, 0.25f, 0}}};
}

uint32_t linksOf(uint32_t layout)
{
    // Small layouts are their own link count, so layout 3 gives 3 links; 0x12071980 gives 1 and
    // 0x240E3300 gives 2.
    return layout == 0x12071980 ? 1 : layout == 0x240E3300 ? 2 : layout;
}

// A quad of two triangles whose corners run clockwise seen from below (the
// engine's front), its normals pointing down, each vertex linked to
// `links` bones; vertex 1 of a two-link mesh names one bone twice.
Bytes skinnedQuad(uint32_t layout, float height)
{
    const uint32_t links = linksOf(layout);
    const V3 down{0, -1, 0};
    const V3 corners[4] = {{0, height, 0}, {0.5f, height, 0}, {0.5f, height, 0.5f}, {0, height, 0.5f}};
    std::vector<SkinnedVertex> vertices;
    for (uint16_t k = 0; k < 4; ++k) {
        // Texture coordinates step by 0.25 per corner (u is 0, 0.25, 0.5, 0.75 and v runs the
        // other way), so no two corners share a UV.
        SkinnedVertex v{Vertex{corners[k], down, k * 0.25f, 1 - k * 0.25f}, {}, {}};
        float left = 1;
        for (uint32_t l = 0; l < links; ++l) {
            // Corner k starts at bone k and takes the following bones modulo the four bones, so
            // the corners start on different bones.
            v.bones.push_back(static_cast<uint16_t>((k + l) % 4));
            // Each link but the last takes 0.4/(l+1) and the last takes what is left, so the
            // weights sum to 1: three links give 0.4, 0.2, 0.4, and one link gives 1.
            const float w = l + 1 == links ? left : 0.4f / (l + 1);
            v.weights.push_back(w);
            left -= w;
        }
        // Both links of this vertex name bone 2, with weights 0.4 and 0.6 kept, so the doubled
        // bone carries the whole vertex.
        if (links == 2 && k == 1)
            v.bones = {2, 2};
        vertices.push_back(v);
    }
    // Triangles 0-1-2 and 0-2-3 cover the quad, sharing the diagonal from corner 0 to corner 2.
    return ogfSkinnedMeshV4(layout, vertices, {0, 1, 2, 0, 2, 3});
}

TrackSpec rotatingTrack(V3 axis, uint32_t keys, float step)
{
    TrackSpec track;
    // The key angles are 0.2, 0.2+step, 0.2+2·step and so on; with step 0 every key holds the same
    // angle.
    for (uint32_t k = 0; k < keys; ++k)
        track.rotations.push_back(rotationKey(axis, 0.2f + step * k));
    track.constant = {0.05f, 0.2f, 0.02f};
    return track;
}

// Rotation keys and 8- or 16-bit translation keys.
TrackSpec movingTrack(uint32_t keys, bool wide)
{
    TrackSpec track = rotatingTrack({0.6f, 0.8f, 0}, keys, 0.15f);
    // Adding bit 4 marks the wide keys; range follows the key width, 127 for 8 bits and 32767 for
    // 16 bits.
    track.flags = wide ? (1 | 4) : 1;
    const int range = wide ? 32767 : 127;
    for (uint32_t k = 0; k < keys; ++k)
        track.translationKeys.push_back({static_cast<int>(range * k / (keys + 1)), -range / 2, range / 3});
    // The scale divides by range, so a full-range key times the scale gives 0.3, 0.2 and 0.1 in
    // both widths.
    track.scale = {0.3f / range, 0.2f / range, 0.1f / range};
    track.start = {0, 0.4f, 0.05f};
    return track;
}

TrackSpec constantTrack()
{
    TrackSpec track;
    // One rotation key under flag 2 and no translation keys give the constant rotation that the
    // header names.
    track.flags = 2;
    track.rotations = {rotationKey({0, 0, 1}, 0.5f)};
    track.constant = {0, 0.3f, 0.1f};
    return track;
}

Bytes embeddedMotions()
{
    // Each motion's count (5, 3, 1) matches its tracks' key counts, and its four tracks follow
    // root, spine, arm, head.
    const std::vector<MotionSpec> motions = {
        {"wave", 5, {movingTrack(5, false), constantTrack(), rotatingTrack({0, 0, 1}, 5, 0.3f), movingTrack(5, true)}, {}},
        {"settle", 3, {movingTrack(3, true), rotatingTrack({1, 0, 0}, 3, 0.2f), constantTrack(), constantTrack()}, {}},
        {"still", 1, {constantTrack(), constantTrack(), rotatingTrack({0, 1, 0}, 1, 0), constantTrack()}, {}},
    };
    MotionDefinitionSpec wave, settle, still;
    wave.name = "wave";
    settle.name = "settle";
    settle.flags = 2;
    settle.speed = 0.5f;
    still.name = "still";
    const Bytes params = motionParams(4, {{"default", {{"root", 0}, {"spine", 1}, {"arm", 2}, {"head", 3}}}},
                                      {wave, settle, still});
    // The motion chunk comes first and the parameters are appended after it.
    return motionsChunk(motions) + params;
}

}  // namespace

Bytes skinnedModel()
{
    std::vector<Bytes> meshes;
    float height = 0;
    for (uint32_t layout : kSkinnedLayouts)
        meshes.push_back(skinnedQuad(layout, height += 0.1f));
    return skeletonModelV4(meshes, bones(), embeddedMotions());
}

namespace {

Bytes twoRootModel(bool damaged)
{
    const float nan = std::nanf("");
    // Both bones have an empty parent, so the skeleton has two roots.
    std::vector<BoneSpec> roots = {{"left", "", {0.2f, 0, 0}, {-0.5f, 0, 0}}, {"right", "", {0, 0.3f, 0}, {0.5f, 0, 0}}};
    if (damaged)
        roots[1].bindPosition = {nan, 0, 0};
    const V3 down{0, -1, 0};
    const V3 corners[4] = {{0, 0, 0}, {0.5f, 0, 0}, {0.5f, 0, 0.5f}, {0, 0, 0.5f}};
    std::vector<SkinnedVertex> vertices;
    for (uint16_t k = 0; k < 4; ++k)
        vertices.push_back(SkinnedVertex{Vertex{corners[k], damaged && k == 0 ? V3{0, 0, 0} : down, 0, 0},
                                         {static_cast<uint16_t>(k % 2), 7}, {0.5f, 0.5f}});
    MotionDefinitionSpec sway;
    sway.name = "sway";
    TrackSpec moving = movingTrack(3, false);
    if (damaged)
        moving.start = {nan, 0, 0};
    const Bytes params = motionParams(4, {{"default", {{"left", 0}, {"right", 1}}}}, {sway});
    // Track order follows the partition: left gets the rotating track and right gets the moving
    // one, NaN start included.
    const Bytes motions = motionsChunk({{"sway", 3, {rotatingTrack({0, 0, 1}, 3, 0.3f), moving}, {}}});
    // Layout 2 means two links per vertex, which matches the two bone entries given for each
    // vertex.
    return skeletonModelV4({ogfSkinnedMeshV4(2, vertices, {0, 1, 2, 0, 2, 3})}, roots, motions + params);
}

}  // namespace

Bytes oddSkeletonModel() { return twoRootModel(false); }

Bytes damagedNumbersModel() { return twoRootModel(true); }

Bytes referencingModel()
{
    // A single layout-4 quad, with a counted reference list in place of embedded motions.
    return skeletonModelV4({skinnedQuad(4, 0.2f)}, bones(), countedReferences({"anims\\extra"}));
}

Bytes referencedMotionFile()
{
    MotionDefinitionSpec walk;
    walk.name = "extra_walk";
    walk.speed = 2;
    const Bytes params = motionParams(3, {{"default", {{"root", 0}, {"spine", 1}, {"arm", 2}, {"head", 3}}}}, {walk});
    return omfFile(params, {{"extra_walk", 4, {movingTrack(4, false), rotatingTrack({0, 1, 0}, 4, 0.4f), constantTrack(),
                                               movingTrack(4, true)}, {}}});
}

namespace {

OgfMesh box(uint32_t layout)
{
    // The box spans x and z from -0.5 to 0.5 and y from 0 to 1; only its layout is changed
    // afterwards.
    OgfMesh mesh = boxMesh({-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f}, "ston\\wall");
    mesh.layout = layout;
    return mesh;
}

// The second msh variant stores its triangles the other way round (its
// reader swaps their first and third corners).
MshMesh mshBox(bool reversed)
{
    const OgfMesh mesh = box(0x112);
    MshMesh msh{mesh.vertices, mesh.indices};
    // Swapping a triangle's first and third index reverses its winding; i + 2 < size skips any
    // trailing partial triangle, and the loop never runs when reversed is false.
    for (size_t i = 0; reversed && i + 2 < msh.indices.size(); i += 3)
        std::swap(msh.indices[i], msh.indices[i + 2]);
    return msh;
}

Bytes objectBox()
{
    const OgfMesh mesh = box(0x112);
    std::vector<CornerVertex> corners;
    // The indexed mesh is flattened into one corner per index, each keeping position and UV but no
    // normal.
    for (uint16_t index : mesh.indices)
        corners.push_back({mesh.vertices[index].position, mesh.vertices[index].u, mesh.vertices[index].v});
    return objectFile({objectMesh(objectMeshOfCorners({-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f}, {{"wall", corners}}))},
                      objectSurfaces(0x907, {{"wall", "default", "ston\\wall"}}));
}

Bytes fixedLayout()
{
    const OgfMesh mesh = box(0x112);
    // A 64-byte zero chunk 1 takes the place of ogfHeaderV4, and child chunk 9 holds the texture,
    // vertex and index chunks directly.
    return chunk(1, zeros(64)) +
           children(9, {ogfTexture(mesh.texture, mesh.shader) + ogfVerticesV4(0x112, mesh.vertices) +
                        ogfIndicesV4(mesh.indices)});
}

}  // namespace

std::vector<KindFixture> staticModelsOfEveryKind()
{
    // The extension of each name tells its kind; the v3 entry holds two meshes of different
    // layouts.
    return {
        {"v4_layout_112.ogf", boxModel({box(0x112)})},
        {"v4_layout_0x12071980.ogf", ogfHeaderV4({-1, 0, -1}, {1, 1, 1}, 1) + children(9, {ogfMeshV4(box(0x12071980))})},
        {"v4_progressive.ogf",
         ogfHeaderV4({-1, 0, -1}, {1, 1, 1}, 1) + children(9, {ogfMeshV4(box(0x112)) + ogfIndexWindow(0, 6)})},
        {"v3.ogf", ogfHeaderV3() + children(17, {ogfMeshV3(box(0x112)), ogfMeshV3(box(0x240E3300))})},
        {"fixed_layout.ogf", fixedLayout()},
        {"box.object", objectBox()},
        {"string_header.msh", mshStringHeaderFile("default", "ston\\wall", mshBox(false))},
        {"fixed_header.msh", mshFixedHeaderFile(mshBox(true), zeros(1) + cstr("ston\\wall.dds") + zeros(3))},
    };
}
