// On-disk layout of object files: chunk ids, record sizes and the longest
// names the format's writers produce.
#pragma once

#include <cstddef>
#include <cstdint>

namespace object {

// Chunk ids of the object file's top level.
constexpr uint32_t kMeshesChunk = 0x910;
constexpr uint32_t kSurfacesWithFlags = 0x905;
constexpr uint32_t kSurfacesWithFvf = 0x906;
constexpr uint32_t kSurfacesWithMaterial = 0x907;

// Chunk ids of a skinned object's top level.
constexpr uint32_t kOlderBones = 0x913;
constexpr uint32_t kOwnMotions = 0x916;
constexpr uint32_t kPlacement = 0x920;
constexpr uint32_t kBones = 0x921;
constexpr uint32_t kMotionReferences = 0x924;
constexpr uint32_t kCountedMotionReferences = 0x926;

// Chunk ids inside a bone of the bones chunk.
constexpr uint32_t kBoneVersion = 0x01;
constexpr uint32_t kBoneDefinition = 0x02;
constexpr uint32_t kBoneRestPose = 0x03;
// Bone version 1 stores the first two angles exchanged; 2 is the current one.
constexpr uint16_t kBoneVersionSwapped = 1;
constexpr uint16_t kBoneVersionCurrent = 2;
// The most bones a vertex link can name (16 bits), less one for the
// identity that unweighted vertices use.
constexpr uint32_t kMaxObjectBones = 65534;

// Chunk ids inside one mesh.
constexpr uint32_t kBoundingBox = 0x1004;
constexpr uint32_t kPositions = 0x1005;
constexpr uint32_t kFaces = 0x1006;
constexpr uint32_t kReferences = 0x1008;
constexpr uint32_t kSurfaceFaces = 0x1009;
constexpr uint32_t kVertexMaps = 0x1011;
constexpr uint32_t kVertexMapsWithIndices = 0x1012;

// Record sizes: a position is three f32; a face three corners of a u32
// position index and a u32 reference index.
constexpr uint32_t kPositionBytes = 12;
constexpr uint32_t kFaceBytes = 24;
constexpr uint32_t kCornerBytes = 8;
// The least a vertex map takes: an empty name, a dimension and a type byte
// (0x1011 maps have no discontinuous flag) and its count.
constexpr uint32_t kLeastMapBytes = 7;
// The type of a vertex map of texture coordinates, one u/v pair per entry.
// Every other type (1 is bone weights) has one f32 per entry.
constexpr uint8_t kTextureCoordinateMap = 0;

// The longest names the format's writers produce (their buffers hold 260 and
// 32 bytes).
constexpr size_t kMaxSurfaceName = 258;
constexpr size_t kMaxTextureName = 259;  // texture and shader names
constexpr size_t kMaxMapName = 31;

}  // namespace object
