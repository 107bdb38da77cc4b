// A large version-4 OGF model, written child by child straight into a file so
// that the whole model is never in memory at once: the model the load and
// first-frame benchmarks measure, and the file the cut-short-load tests cut.
//
// The default shape is the size of a high-detail editor export: 200 children,
// each a grid of 100 x 100 vertices of the 1-link skinned layout (60 bytes a
// vertex) and its 19,602 triangles: 2,000,000 vertices, 3,920,400 triangles,
// about 143 MB. The grids lie side by side as one rolling ground, 20 across
// and 10 deep, and the root header's box is the whole ground's, so the viewer
// starts in its middle.
#pragma once

#include <cstdint>
#include <string>

namespace writer {

struct LargeModelShape {
    uint32_t children = 200;
    uint32_t gridSide = 100;   // vertices along each side of one child's grid (2 to 256)
    uint32_t layout = 1;       // a version-4 vertex layout
    uint32_t childrenAcross = 20;
};

// Bytes the file of that shape takes.
uint64_t largeModelFileSize(const LargeModelShape& shape);

// Triangles and vertices of the whole model.
uint64_t largeModelTriangles(const LargeModelShape& shape);
uint64_t largeModelVertices(const LargeModelShape& shape);

// Writes the model to path (replacing it); false when the file cannot be
// written whole or the shape is out of range.
bool writeLargeModel(const std::string& path, const LargeModelShape& shape = {});

}  // namespace writer
