// Model files for the export tests, built by the writers: a skeleton model
// with a mesh for every vertex layout and motions of every kind, a model whose
// motions come from a motion file, and one model of each other file kind.
#pragma once

#include <string>
#include <vector>

#include "writers/model_writer.h"

// Bone links per vertex layout of the skeleton model's meshes, in mesh order.
extern const std::vector<uint32_t> kSkinnedLayouts;

// A version-4 skeleton model of four bones with bind rotations, a mesh per
// layout of kSkinnedLayouts (a bone named twice in one vertex among them),
// texture act\skin with shader models\model, and embedded motions: "wave"
// (5 keys: rotation keys, 8- and 16-bit translation keys, a constant
// rotation), "settle" (3 keys, stop at end, speed 0.5) and "still" (1 key).
Bytes skinnedModel();

// The same skeleton and one mesh, its motions in the motion file the
// reference "anims\extra" names (motion "extra_walk", 4 keys, speed 2).
Bytes referencingModel();
Bytes referencedMotionFile();

// Two root bones (as one real model has) and a mesh whose vertices link to a
// bone past the bone list (they stay where they are, as in the viewer), with
// a motion "sway" of 3 keys turning both roots.
Bytes oddSkeletonModel();

// The same with numbers a damaged file may hold: a bone's bind position and a
// motion's translations not a number, a vertex normal of no length.
Bytes damagedNumbersModel();

struct KindFixture {
    std::string name;  // file name, with the extension that tells its kind
    Bytes bytes;
};

// One static model of each file kind and vertex layout the loader reads.
std::vector<KindFixture> staticModelsOfEveryKind();
