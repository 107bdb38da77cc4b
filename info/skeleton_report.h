// What meshlark-info tells of a skeleton model and of a motion file: the
// summary lines and the JSON members, and posing a model in place.
#pragma once

#include <string>

#include "model/model_container.h"
#include "model/skeleton.h"

// Summary lines of a model with a skeleton: bones, motion references, motions.
std::string skeletonSummary(const Skeleton& skeleton);

// The JSON members ,"bones":[...],"motionReferences":[...],"motions":[...]
// that follow a skeleton model's meshes.
std::string skeletonJsonMembers(const Skeleton& skeleton);

// A motion file: its track bones and its motions, for people or as one JSON object.
std::string motionFileSummary(const ModelContainer& model);
std::string motionFileJson(const ModelContainer& model);

// Poses every mesh record of the model in place with the motion at a key
// position: positions and normals become the skinned ones (container axes).
void poseModel(ModelContainer& model, const Motion& motion, double keyPosition);

// One line naming where a motion was looked for: the model's own motions
// and the motion files read, and the references that did not resolve.
std::string whereMotionsWereLooked(const Skeleton* skeleton);

// A JSON number as meshlark-info writes floats: 9 significant digits, null
// for what JSON cannot hold.
std::string jsonNumber(double value);
