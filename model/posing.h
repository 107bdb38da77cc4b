// Posing and skinning a skeleton model, and the clock of motion playback.
//
// Maths, in the file's coordinates with column vectors (p' = R·p + t; A∘B
// applies B, then A):
//   bind local  L_b = (Ry(ry)·Rx(rx)·Rz(rz), t) from the bone's bind angles and position;
//   bind world  W_b = W_parent ∘ L_b (a root's parent is model space);
//   posed local M_b(f) = (Q(key), T(key)) for a bone that a track of the
//               motion drives, else L_b; the key's quaternion (x, y, z, w) is
//               read as the matrix of (-x, -y, -z, w): the keys store the
//               inverse rotation. A constant translation replaces the bind position;
//   posed world P_b = P_parent ∘ M_b;
//   skinning    v' = Σ w_k (P_bk ∘ W_bk⁻¹)(v), normals with the rotation
//               parts only, then renormalised.
// Key position f (keys from the start of the motion, fractional allowed)
// blends key floor(f) mod n with the next one mod n: rotations along the
// shorter arc, translations linearly.
//
// An editor motion's key position is a frame: frame f (f folded into [0, n)
// as above) is at time float(first + f) / fps seconds, computed in single
// precision as the editor does so that stepped keys land exactly on their
// stored times. A track's six envelopes are evaluated there (envelopeValue)
// and give M_b = (Ry(c3)·Rx(c4)·Rz(c5), (c0, c1, c2)); a world-orientation
// track gives the bone's model-space rotation itself and its position
// P_parent ∘ (c0, c1, c2). Bones without a track keep L_b.
//
// The skinning matrices are handed over in the container's axes (y negated),
// so that skinMeshRecord works on the container's vertices directly; that is
// skinning in the file's coordinates and negating y after, bit for bit.
// Nothing here allocates: the caller owns every array, so the viewer can pose
// and skin in every frame.
#pragma once

#include <cstdint>

#include "model/model_container.h"
#include "model/skeleton.h"

// OMF motions run at this many keys per second (at speed 1); every motion
// carries its own rate in Motion::keysPerSecond.
constexpr double kKeysPerSecond = 30.0;

// p' = m·(p, 1): rows of a 3 x 4 matrix, rotation in columns 0 to 2,
// translation in column 3.
struct BoneMatrix {
    float m[3][4];
};

// The bind local transform of a bone with these angles (rx, ry, rz) and position.
RigidTransform bindLocalTransform(const Vec3& rotation, const Vec3& position);

// A∘B: B, then A.
RigidTransform compose(const RigidTransform& a, const RigidTransform& b);
RigidTransform inverse(const RigidTransform& a);

// The rotation a key's quaternion stands for (the notes' matrix of the key).
void keyRotationMatrix(const Quat& key, double out[3][3]);

// Fills bindLocal, bindWorld and bindWorldInverse of every bone from its bind
// angles and position, walking skeleton.parentsFirst.
void computeBindTransforms(Skeleton& skeleton);

// Number of BoneMatrix entries the skinning needs: one per bone and, last,
// the identity, which links that name no bone of the list use.
inline uint32_t boneMatrixCount(const Skeleton& skeleton)
{
    return static_cast<uint32_t>(skeleton.bones.size()) + 1;
}

// The posed world transform P_b of every bone (worlds holds bones.size()
// entries) at a key position of the motion; with no motion, the bind pose.
void poseBoneWorlds(const Skeleton& skeleton, const Motion* motion, double keyPosition,
                    RigidTransform* worlds);

// The skinning matrices P_b ∘ W_b⁻¹ of the posed worlds, in the container's
// axes, into out (boneMatrixCount entries).
void skinningMatrices(const Skeleton& skeleton, const RigidTransform* worlds, BoneMatrix* out);

// Both of the above: worlds is scratch of bones.size() entries.
void poseSkinningMatrices(const Skeleton& skeleton, const Motion* motion, double keyPosition,
                          RigidTransform* worlds, BoneMatrix* out);

// Skins mesh record `record` with the matrices into positions and normals
// (vertexCount entries each), in the container's axes. With no matrices, or
// for a record without bone links, the stored positions and normals are
// copied as they are: the rest pose comes back bit for bit.
void skinMeshRecord(const ModelContainer& model, uint32_t record, const BoneMatrix* matrices,
                    Vec3* positions, Vec3* normals);

// The value of an editor motion's envelope at a time in seconds, as the
// editor evaluates it: the key shapes' curves, the behaviours before the
// first and after the last key. An envelope whose keys lie outside the
// motion's arrays is 0.
double envelopeValue(const Motion& motion, const Envelope& envelope, float seconds);

// The time in seconds of a key position of an editor motion (see above).
float editorFrameTime(const Motion& motion, double keyPosition);

// The key position at a time since the start of playback, in seconds: the
// motion's keys per second (30 for OMF motions) times its speed. A looping motion runs from key 0
// towards key n - 1 and jumps back to key 0; a motion with the stop-at-end
// flag holds key n - 1. One-key motions stay at key 0.
double keyPositionAt(const Motion& motion, double seconds);

// True when a stop-at-end motion has reached its last key at that time;
// never for a looping one.
bool motionHasEnded(const Motion& motion, double seconds);
