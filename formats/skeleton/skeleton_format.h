// On-disk layout of the skeleton chunks of OGF models and of motion (OMF)
// files. Every id is compared with bit 31 cleared (plainChunkId): tools set
// it on plain chunks.
#pragma once

#include <cstdint>

#include "formats/ogf/ogf_format.h"

namespace skeleton {

// Top-level chunks of a version-4 model.
constexpr uint32_t kMotions = 14;          // embedded motions; also the first chunk of an OMF
constexpr uint32_t kMotionParams = 15;     // their params; the second chunk of an OMF
constexpr uint32_t kBoneNames = 13;        // bones and parents by name (versions 4 and 3)
constexpr uint32_t kIkData = ogf::kIkDataV4;  // per-bone physics data and the bind pose
constexpr uint32_t kStringReferences = 19; // one string, items separated by commas
constexpr uint32_t kCountedReferences = 24;// u32 count, then the strings
// Version 3 keeps its IK data, without version and friction, under another id.
constexpr uint32_t kIkDataV3 = ogf::kIkDataV3;

// A bone record of the bone-names chunk after its two strings: the bone box
// (9 rotation, 3 centre, 3 half-size f32), which the reader passes over.
constexpr uint32_t kBoneBoxBytes = 60;

// An IK record after its material name: shape, joint and break data up to
// the friction, then friction (only when the record version is above 0),
// bind rotation, bind position, mass and centre of mass.
constexpr uint32_t kIkBytesBeforeFriction = 184;
constexpr uint32_t kIkBytesAfterBindPose = 16;

// Track flags of a motion.
constexpr uint8_t kTrackTranslationKeys = 1u << 0;  // else one constant translation
constexpr uint8_t kTrackConstantRotation = 1u << 1; // else rotation keys
constexpr uint8_t kTrackWideTranslation = 1u << 2;  // 16-bit translation keys (else 8-bit)
constexpr uint8_t kTrackFloatKeys = 1u << 3;        // one engine's f32 keys

// The game keeps 24 bits of a motion's frame count.
constexpr uint32_t kFrameCountMask = 0xFFFFFF;

// Motion params versions this reader knows (bone names and track indices).
constexpr uint16_t kParamsWithoutMarks = 3;
constexpr uint16_t kParamsWithMarks = 4;

// Bone indices are 16 bits wide in skinned vertices: a bone list can name
// at most this many bones.
constexpr uint32_t kMaxBones = 65535;

// An OMF whose chunk ids carry this bit is scrambled by a custom engine.
constexpr uint32_t kScrambledIdBit = 1u << 23;

}  // namespace skeleton
