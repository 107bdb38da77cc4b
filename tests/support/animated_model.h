// A small animated skeleton model for tests of motion playback: a triangle
// linked to a bone that a looping motion spins in its own plane, so that it
// faces the viewer in every key, and a second, still motion that stops at its
// end.
#pragma once

#include "writers/model_writer.h"

// Keys of the turning motion: one whole turn from its first key to its last.
constexpr uint32_t kTurnKeys = 31;

// A version-4 skeleton model: bones "root" and "flap" (its child, at the
// origin); a triangle with corners (-1, -1), (-1, 1) and (1, 1) in the plane
// z = 0, facing the -z side, its vertices linked to "flap"; embedded motions "turn" (looping,
// kTurnKeys keys turning "flap" once about +z) and "hold" (two keys, stop at
// end).
Bytes spinningTriangleModel();
