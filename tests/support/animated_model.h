// A small animated skeleton model for tests of motion playback: a square
// linked to a bone that a looping motion turns about the vertical axis, and a
// second, still motion that stops at its end.
#pragma once

#include "writers/model_writer.h"

// Keys of the turning motion: one whole turn from its first key to its last.
constexpr uint32_t kTurnKeys = 31;

// A version-4 skeleton model: bones "root" and "flap" (its child, at the
// origin); a square from (-1, -1) to (1, 1) in the plane z = 0, facing the
// -z side, its vertices linked to "flap"; embedded motions "turn" (looping,
// kTurnKeys keys turning "flap" about +y) and "hold" (two keys, stop at end).
Bytes swingingSquareModel();
