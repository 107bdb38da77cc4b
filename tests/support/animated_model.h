// A small animated skeleton model for tests of motion playback: a triangle
// linked to a bone that a looping motion spins in its own plane, so that it
// faces the viewer in every key, and a second, still motion that stops at its
// end.
#pragma once

#include "writers/model_writer.h"

// Keys of the turning motion, and how far it turns from one key to the next
// (10 degrees): its last key stands five sixths of a turn from its first, so
// no two keys, nor the jump back to the first, give the same picture.
constexpr uint32_t kTurnKeys = 31;
constexpr float kTurnPerKey = 3.14159265f / 18.0f;

// A version-4 skeleton model: bones "root" and "flap" (its child, at the
// origin); a triangle with corners (-1, -1), (-1, 1) and (1, 1) in the plane
// z = 0, facing the -z side, its vertices linked to "flap"; embedded motions
// "turn" (looping, kTurnKeys keys turning "flap" about +z by kTurnPerKey a
// key) and "hold" (two keys, stop at end).
Bytes spinningTriangleModel();
