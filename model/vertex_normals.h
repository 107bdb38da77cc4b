// Vertex normals for the kinds of file that carry none (object files and
// fixed-layout OGF files).
//
// Every vertex gets the unit normal of one triangle that uses it, the last one
// in index order; normals are not averaged. The normal of the triangle with
// corners i, j, k (in index order) is normalise((Vj - Vk) x (Vi - Vk)), in the
// container's axes (y already negated).
#pragma once

#include "model/model_container.h"

// The unit normal of the triangle p1, p2, p3: (p2 - p1) x (p3 - p1), scaled to
// length 1. Returns false, leaving normal alone, when the triangle has no
// direction to give: zero area, or positions too large or not finite.
bool faceNormal(const Vec3& p1, const Vec3& p2, const Vec3& p3, Vec3& normal);

// Sets the normals of every filled mesh record from its vertices and indices.
// Expects every index below its record's vertexCount (the loader checks that
// first). The normals of vertices that no triangle with a normal uses stay as
// they were; the readers hand them over at (0, 0, 0).
void generateVertexNormals(ModelContainer& model);
