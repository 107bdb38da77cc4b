// What meshlark-info tells of editor motions: an .skl or .skls file's
// motions for people or as JSON, and the JSON members an editor motion adds
// to the motion entries of a model.
#pragma once

#include <string>

#include "model/model_container.h"
#include "model/skeleton.h"

// Each motion: name, frames, frame rate, flags, speed, the bones its tracks
// name and how many keys of each shape it holds.
std::string editorMotionFileSummary(const ModelContainer& model);
std::string editorMotionFileJson(const ModelContainer& model);

// ,"framesPerSecond":..,"firstFrame":..,"bones":[..],"keyShapes":{..} for an
// editor motion; "" for any other.
std::string editorMotionJsonMembers(const Skeleton& skeleton, const Motion& motion);
