/*
 * Builds a large model of square grid meshes tiled into one rolling ground. Each child's tile is
 * placed from its number: column is the number mod childrenAcross, row the number divided by it.
 * writeLargeModel streams the root header, a children chunk header with size 0, then each child
 * chunk, and finally patches the true size in with pwrite. largeModelFileSize reaches the same
 * total by encoding only child 0, which works because every child has the same vertex and index
 * counts.
 */
#include "writers/large_model.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "writers/model_writer.h"

namespace writer {

namespace {

constexpr float kSpacing = 0.1f;

bool shapeFits(const LargeModelShape& shape)
{
    // gridSide of at least 2 keeps side - 1 from being 0 in the divisions below, and at most 256
    // keeps the highest vertex index (256 × 256 − 1 = 65535) within the uint16 indices; a layout
    // for which ogfVertexStride gives 0 is refused.
    return shape.children > 0 && shape.gridSide >= 2 && shape.gridSide <= 256 &&
           shape.childrenAcross > 0 && ogfVertexStride(true, shape.layout) > 0;
}

float groundHeight(float x, float z) { return 0.6f * std::sin(x * 0.21f) * std::cos(z * 0.17f); }

// One child's grid: its place in the ground follows its number.
OgfMesh gridChild(const LargeModelShape& shape, uint32_t child)
{
    const uint32_t side = shape.gridSide;
    // With the default side of 100 a tile is 9.9 wide, so child 25 with 20 across sits at left 9.9
    // × 5 = 49.5 and near 9.9 × 1 = 9.9.
    const float tile = kSpacing * static_cast<float>(side - 1);
    const float left = tile * static_cast<float>(child % shape.childrenAcross);
    const float near = tile * static_cast<float>(child / shape.childrenAcross);
    OgfMesh mesh{"detail\\ground", "default", shape.layout, {}, {}, {left, -1, near},
                 {left + tile, 1, near + tile}, tile};
    mesh.vertices.reserve(size_t{side} * side);
    for (uint32_t row = 0; row < side; ++row)
        for (uint32_t column = 0; column < side; ++column) {
            const float x = left + kSpacing * static_cast<float>(column);
            const float z = near + kSpacing * static_cast<float>(row);
            const float u = static_cast<float>(column) / static_cast<float>(side - 1);
            const float v = static_cast<float>(row) / static_cast<float>(side - 1);
            mesh.vertices.push_back(Vertex{{x, groundHeight(x, z), z}, {0, 1, 0}, u, v});
        }
    // Two triangles a cell, clockwise seen from above, the winding the engine draws.
    for (uint32_t row = 0; row + 1 < side; ++row)
        for (uint32_t column = 0; column + 1 < side; ++column) {
            // a is the cell's corner, b the one a row further, c beside b, and d beside a; the
            // triangles are a-b-c and a-c-d.
            const uint32_t a = row * side + column, b = a + side, c = b + 1, d = a + 1;
            for (uint32_t corner : {a, b, c, a, c, d})
                mesh.indices.push_back(static_cast<uint16_t>(corner));
        }
    return mesh;
}

bool writeWhole(int fd, const Bytes& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // A short write is continued from where it stopped; an error or a write of 0 bytes ends
        // with false.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

uint32_t rows(const LargeModelShape& shape)
{
    // Rounds up, so 200 children 20 across give 10 rows and 201 give 11.
    return (shape.children + shape.childrenAcross - 1) / shape.childrenAcross;
}

Bytes rootHeader(const LargeModelShape& shape)
{
    const float tile = kSpacing * static_cast<float>(shape.gridSide - 1);
    // A model with fewer children than childrenAcross is only as wide as those children.
    const float width = tile * static_cast<float>(std::min(shape.children, shape.childrenAcross));
    const float depth = tile * static_cast<float>(rows(shape));
    return ogfHeaderV4({0, -1, 0}, {width, 1, depth}, 0.5f * std::hypot(width, depth));
}

}  // namespace

uint64_t largeModelVertices(const LargeModelShape& shape)
{
    return uint64_t{shape.children} * shape.gridSide * shape.gridSide;
}

uint64_t largeModelTriangles(const LargeModelShape& shape)
{
    return uint64_t{shape.children} * 2 * (shape.gridSide - 1) * (shape.gridSide - 1);
}

uint64_t largeModelFileSize(const LargeModelShape& shape)
{
    // One child's chunks are the same size whatever its place.
    const uint64_t child = 8 + ogfMeshV4(gridChild(shape, 0)).size();
    // Root header, the children chunk's 8-byte id and size, then each child with its own 8-byte
    // chunk header.
    return rootHeader(shape).size() + 8 + child * shape.children;
}

// The header chunk, then the children chunk written child by child; the
// children chunk's size is patched in at the end.
bool writeLargeModel(const std::string& path, const LargeModelShape& shape)
{
    if (!shapeFits(shape))
        return false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const Bytes head = rootHeader(shape);
    // Chunk id 9 with a placeholder size of 0, patched once every child is written.
    bool written = writeWhole(fd, head + u32(9) + u32(0));
    uint64_t childrenSize = 0;
    for (uint32_t child = 0; written && child < shape.children; ++child) {
        const Bytes bytes = chunk(child, ogfMeshV4(gridChild(shape, child)));
        written = writeWhole(fd, bytes);
        childrenSize += bytes.size();
    }
    // The chunk size field is 32 bits, so a larger children chunk counts as a failure.
    written = written && childrenSize <= 0xFFFFFFFFu;
    const Bytes size = u32(static_cast<uint32_t>(childrenSize));
    // The size field lies just after the children chunk's 4-byte id.
    written = written && ::pwrite(fd, size.data(), size.size(), static_cast<off_t>(head.size() + 4)) == 4;
    // The file is closed even after a failed write.
    return ::close(fd) == 0 && written;
}

}  // namespace writer
