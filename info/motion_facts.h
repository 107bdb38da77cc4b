// meshlark-info --motion NAME: the facts of one motion of a model or of a
// motion file, found by name as the viewer's --motion finds it.
#pragma once

#include <string>

#include "model/model_container.h"
#include "model/skeleton.h"

// The first motion of that name (any ASCII case, in reference order), or -1.
long motionIndexNamed(const Skeleton* skeleton, const std::string& name);

// Summary lines of the motion at index: its number, name, keys, speed, flags,
// file and tracks, and for a model whether it drives any of its bones.
std::string motionFactsSummary(const ModelContainer& model, size_t index);

// The same as one JSON object: {"motion":{"index", "name", "frameCount",
// "file", "speed", "flags", "tracks", "applicable"}} ("applicable" for models
// only; "file" null for a model's own motions).
std::string motionFactsJson(const ModelContainer& model, size_t index);

// Prints the facts of the motion named, or one line on standard error naming
// it and where motions were looked for; the exit code, 0 or 1.
int printMotionFacts(const char* path, const ModelContainer& model, const std::string& name, bool json);
