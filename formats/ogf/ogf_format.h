// On-disk layout of OGF meshes: chunk ids and vertex record layouts.
#pragma once

#include <cstdint>

namespace ogf {

// Chunk ids inside one mesh. Version 4 and version 3 number some chunks differently.
constexpr uint32_t kHeader = 1;
constexpr uint32_t kTexture = 2;
constexpr uint32_t kVerticesV4 = 3;
constexpr uint32_t kIndicesV4 = 4;
constexpr uint32_t kIndexWindowV4 = 6;
constexpr uint32_t kBoundingBoxV3 = 6;
constexpr uint32_t kVerticesV3 = 7;
constexpr uint32_t kIndicesV3 = 8;

// Children chunks that hold the meshes of a model.
constexpr uint32_t kChildrenV4 = 9;
constexpr uint32_t kChildrenV3 = 17;

// The IK data of a skeleton model, which holds its bind pose: the skeleton
// reader reads it. Real files carry IK chunks that declare a few bytes more
// than the file holds; the game, and the skeleton reader, read them all the same.
constexpr uint32_t kIkDataV4 = 16;
constexpr uint32_t kIkDataV3 = 25;

// Header chunk sizes that tell the generations apart.
constexpr uint32_t kHeaderSizeV4 = 44;
constexpr uint32_t kHeaderSizeV3 = 4;
constexpr uint32_t kHeaderSizeFixedLayout = 64;

// One vertex record: its size and where position, normal and u/v sit in it;
// for skinned layouts also how many bone links it holds, where its bone
// indices (u16 each, or one u32 for the one-link layouts) and its stored
// weights (f32, one fewer than the links) are.
struct VertexLayout {
    uint32_t id;
    uint32_t stride;
    uint32_t position;
    uint32_t normal;
    uint32_t uv;
    uint32_t links = 0;  // 0: no bone links (or none this reader knows to be right)
    uint32_t bones = 0;
    uint32_t boneBytes = 0;
    uint32_t weights = 0;
};

// Direct3D's flexible-vertex-format code for position, normal and one u/v pair.
constexpr uint32_t kFvfPositionNormalUv = 0x112;

// Version 4. Layouts 1 to 4 are skinned vertices with 1 to 4 bone links. The
// one-link record is position, normal, tangent, binormal, u/v and a u32 bone;
// the others start with their u16 bone indices, then position, normal,
// tangent, binormal, the stored weights and u/v. The 3-link record is 70
// bytes (three u16 bones, two f32 weights). 0x12071980 and 0x240E3300 are the
// older codes of layouts 1 and 2, with the same records.
constexpr VertexLayout kLayoutsV4[] = {
    {1, 60, 0, 12, 48, 1, 56, 4, 0},
    {0x12071980, 60, 0, 12, 48, 1, 56, 4, 0},
    {2, 64, 4, 16, 56, 2, 0, 2, 52},
    {0x240E3300, 64, 4, 16, 56, 2, 0, 2, 52},
    {3, 70, 6, 18, 62, 3, 0, 2, 54},
    {4, 76, 8, 20, 68, 4, 0, 2, 56},
    {kFvfPositionNormalUv, 32, 0, 12, 24},
};

// Version 3 knows only the first two skinned codes and the plain vertex. Only
// the 36-byte records of 0x12071980 are known to hold their bone (a u32 at
// 32); the bone links of the others are not read.
constexpr VertexLayout kLayoutsV3[] = {
    {1, 36, 0, 12, 24},
    {0x12071980, 36, 0, 12, 24, 1, 32, 4, 0},
    {0x240E3300, 64, 4, 16, 56},
    {kFvfPositionNormalUv, 32, 0, 12, 24},
};

// The layout with that id for the given generation, or null when unsupported.
const VertexLayout* findVertexLayout(bool version4, uint32_t layoutId);

}  // namespace ogf
