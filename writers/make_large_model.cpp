// make-large-model: writes the large version-4 OGF model of the benchmarks.
//
//   make-large-model FILE [CHILDREN [GRID_SIDE]]
//
// By default 200 children of 100 x 100 vertices: 2,000,000 vertices and
// 3,920,400 triangles in about 143 MB (writers/large_model.h).
#include <cstdio>
#include <cstdlib>

#include "writers/large_model.h"

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: make-large-model FILE [CHILDREN [GRID_SIDE]]\n");
        return 2;
    }
    writer::LargeModelShape shape;
    if (argc > 2)
        shape.children = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    if (argc > 3)
        shape.gridSide = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
    if (!writer::writeLargeModel(argv[1], shape)) {
        std::fprintf(stderr, "make-large-model: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s: %llu bytes, %llu vertices, %llu triangles\n", argv[1],
                static_cast<unsigned long long>(writer::largeModelFileSize(shape)),
                static_cast<unsigned long long>(writer::largeModelVertices(shape)),
                static_cast<unsigned long long>(writer::largeModelTriangles(shape)));
    return 0;
}
