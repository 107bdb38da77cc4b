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

// Header chunk sizes that tell the generations apart.
constexpr uint32_t kHeaderSizeV4 = 44;
constexpr uint32_t kHeaderSizeV3 = 4;
constexpr uint32_t kHeaderSizeFixedLayout = 64;

// One vertex record: its size and where position, normal and u/v sit in it.
struct VertexLayout {
    uint32_t id;
    uint32_t stride;
    uint32_t position;
    uint32_t normal;
    uint32_t uv;
};

// Direct3D's flexible-vertex-format code for position, normal and one u/v pair.
constexpr uint32_t kFvfPositionNormalUv = 0x112;

// Version 4. Layouts 1 to 4 are skinned vertices with 1 to 4 bone links: the
// bone indices come first, then position, normal, tangent, binormal, weights
// and u/v. The 3-link record is 70 bytes (three u16 bones, two f32 weights).
constexpr VertexLayout kLayoutsV4[] = {
    {1, 60, 0, 12, 48},
    {0x12071980, 60, 0, 12, 48},
    {2, 64, 4, 16, 56},
    {0x240E3300, 64, 4, 16, 56},
    {3, 70, 6, 18, 62},
    {4, 76, 8, 20, 68},
    {kFvfPositionNormalUv, 32, 0, 12, 24},
};

// Version 3 knows only the first two skinned codes and the plain vertex.
constexpr VertexLayout kLayoutsV3[] = {
    {1, 36, 0, 12, 24},
    {0x12071980, 36, 0, 12, 24},
    {0x240E3300, 64, 4, 16, 56},
    {kFvfPositionNormalUv, 32, 0, 12, 24},
};

// The layout with that id for the given generation, or null when unsupported.
const VertexLayout* findVertexLayout(bool version4, uint32_t layoutId);

}  // namespace ogf
