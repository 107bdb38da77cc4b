// What F and the view keys frame: the main body of what the model draws.
//
// HUD models park the parts they hide (a spare magazine, a second hand)
// metres away from the weapon, and a light's glow or cone without its
// texture is no part of the shape either. The triangles of the buffers that
// count are sorted into a coarse grid of 40 cells along the model's longest
// side; cells a triangle touches hang together with their neighbours, and
// each group of connected cells is a part, weighed by the area of its
// triangles. The heaviest part is the main body; a part whose box comes
// within half the main body's size of the main body's box belongs to it too
// (a wheel beside its car, a lens in front of its scope). Everything else is
// an outlier and left out.
#pragma once

#include <irrlicht.h>

#include <cstddef>
#include <vector>

// Cells along the model's longest side.
constexpr int kPartCells = 40;
// How near, in shares of the main body's largest extent, a part must come to
// the main body's box to belong to it.
constexpr float kNearPartShare = 0.5f;
// At most this many triangles are sorted (spread evenly over the model), and
// this many vertices are handed on.
constexpr size_t kMostSortedTriangles = 60000;
constexpr size_t kMostFramedPoints = 12000;

// The vertices of the main body of the mesh's triangles, leaving out buffer
// i where leftOut[i] is true (past its end nothing is left out); a sample of
// them for big models. Empty when nothing counts.
std::vector<irr::core::vector3df> mainBodyPoints(const irr::scene::IMesh& mesh, const std::vector<bool>& leftOut);
