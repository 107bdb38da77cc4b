// A writer of the skeleton chunks of OGF models and of motion (OMF) files,
// for tests and fuzz seeds. Layouts are written out here from the format
// notes, independently of the readers.
//
//   Bytes file = writer::ogfHeaderV4(...) + writer::children(9, {skinnedMesh})
//              + writer::boneNames(bones) + writer::ikData(bones)
//              + writer::countedReferences({"actors\\walk"});
//   Bytes omf = writer::omfFile(params, motions);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "writers/model_writer.h"

namespace writer {

struct BoneSpec {
    std::string name;
    std::string parent;  // "" for a root
    V3 bindRotation{0, 0, 0};  // rx, ry, rz in radians
    V3 bindPosition{0, 0, 0};
};

// Chunk 13: u32 count, then name, parent name and a 60-byte bone box per bone.
Bytes boneNames(const std::vector<BoneSpec>& bones);

// One IK record: version (version 4 only), material name, the physics data,
// friction when the version is above 0, bind rotation and position, mass and
// centre of mass. Version-3 records have neither version nor friction.
Bytes ikRecord(const BoneSpec& bone, uint32_t version, bool version3 = false);
// Chunk 16 (or 25 for version 3) with a record per bone; the first record's
// version may be another number (tools write 6 to 252 there).
Bytes ikData(const std::vector<BoneSpec>& bones, uint32_t firstVersion = 1, bool version3 = false);

// Chunk 19: one string. Chunk 24: a count and that many strings.
Bytes stringReferences(const std::string& list);
Bytes countedReferences(const std::vector<std::string>& references);

// A vertex and its bone links: bones[k] with weights[k]. The record stores the
// weights the format stores (all but the last link's; for two links the
// second's), so the last weight here is the one the reader derives.
struct SkinnedVertex {
    Vertex vertex;
    std::vector<uint16_t> bones;    // 1 to 4, as many as the layout links
    std::vector<float> weights;     // as many as bones
    uint32_t oneLinkBone = 0xFFFFFFFF;  // the u32 of a one-link record, when not bones[0]
};

// A vertex chunk (3 in version 4, 7 in version 3) of skinned records.
Bytes ogfSkinnedVertices(bool version4, uint32_t layout, const std::vector<SkinnedVertex>& vertices);

// A version-4 mesh: header, texture, skinned vertices, indices.
Bytes ogfSkinnedMeshV4(uint32_t layout, const std::vector<SkinnedVertex>& vertices,
                       const std::vector<uint16_t>& indices);

// A version-4 skeleton model: its root header, the meshes in a children
// chunk, the bone names and IK data, then the tail (references or embedded
// motions, or damage).
Bytes skeletonModelV4(const std::vector<Bytes>& meshes, const std::vector<BoneSpec>& bones, const Bytes& tail = {});

// Motion params (chunk 15).
struct ListedBone {
    std::string name;
    uint32_t trackIndex;
};
struct BonePart {
    std::string name;
    std::vector<ListedBone> bones;
};
struct MotionMark {
    std::string name;  // written as a line ending in CR LF
    std::vector<std::pair<float, float>> intervals;
};
struct MotionDefinitionSpec {
    std::string name;
    uint32_t flags = 0;
    uint16_t partOrBone = 0xFFFF;
    uint16_t motionIndex = 0;
    float speed = 1, power = 1, accrue = 2, falloff = 1.9f;
    std::vector<MotionMark> marks;  // version 4 only
};
Bytes motionParams(uint16_t version, const std::vector<BonePart>& parts,
                   const std::vector<MotionDefinitionSpec>& definitions);

// A rotation key as stored: four s16, each component times 32767.
struct KeyQuat {
    int16_t x, y, z, w;
};
// The key of the rotation by angle radians about a unit axis. The key stores
// the inverse of the rotation in the usual convention, hence the negated axis.
KeyQuat rotationKey(V3 axis, float angle);

// One track of a motion. flags: bit 0 translation keys, bit 1 one constant
// rotation, bit 2 16-bit translation keys, bit 3 f32 keys.
struct TrackSpec {
    uint8_t flags = 0;
    std::vector<KeyQuat> rotations;            // keys, or the one constant (bit 1)
    std::vector<std::vector<float>> floatRotations;  // bit 3: four f32 per key
    std::vector<std::vector<int>> translationKeys;   // three per key, 8- or 16-bit (bit 0)
    std::vector<V3> floatTranslations;               // bit 3 with bit 0
    V3 scale{1, 1, 1}, start{0, 0, 0};               // with 8- or 16-bit keys
    V3 constant{0, 0, 0};                            // without translation keys
    bool wrongChecksums = false;                     // write checksums that do not match
};

struct MotionSpec {
    std::string exportedName;
    uint32_t frames;
    std::vector<TrackSpec> tracks;
    Bytes trailing;  // bytes after the last track
};

// Chunk 14: sub-chunk 0 with the count, then motion i as sub-chunk i + 1.
Bytes motionsChunk(const std::vector<MotionSpec>& motions);
Bytes motionChunkData(const MotionSpec& motion);

// An OMF file: the motions chunk, then the params chunk, as real files order them.
Bytes omfFile(const Bytes& params, const std::vector<MotionSpec>& motions);

// CRC-32 of zip and zlib.
uint32_t crc32(const Bytes& bytes);

}  // namespace writer
