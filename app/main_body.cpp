/*
 * Finds the points a framing should fit: the main connected body of a mesh, without small pieces
 * lying far from it. Triangles sampled from the buffers not left out touch cells of a coarse grid
 * over their box, and touched cells join into parts by flood fill over 26 neighbours. Each
 * triangle joins the part of its first corner's cell. The part with the largest area is kept, with
 * every part whose box comes within kNearPartShare of its largest extent, and the kept corners are
 * thinned to at most kMostFramedPoints points.
 */
#include "app/main_body.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>

using irr::core::aabbox3df;
using irr::core::vector3df;

namespace {

struct Triangle {
    vector3df corner[3];
    // Half the length of the cross product of two edges; zero for a degenerate triangle.
    float area() const { return (corner[1] - corner[0]).crossProduct(corner[2] - corner[0]).getLength() / 2.0f; }
};

// A buffer counts when it is not flagged in leftOut (buffers past the end of leftOut are not) and
// has vertices and at least one whole triangle.
bool counts(const irr::scene::IMesh& mesh, const std::vector<bool>& leftOut, irr::u32 i)
{
    const irr::scene::IMeshBuffer& buffer = *mesh.getMeshBuffer(i);
    return !(i < leftOut.size() && leftOut[i]) && buffer.getVertexCount() > 0 && buffer.getIndexCount() >= 3;
}

// Every stride-th triangle of the buffers that count, corners in range only.
std::vector<Triangle> sampledTriangles(const irr::scene::IMesh& mesh, const std::vector<bool>& leftOut)
{
    size_t total = 0;
    for (irr::u32 i = 0; i < mesh.getMeshBufferCount(); ++i)
        if (counts(mesh, leftOut, i))
            total += mesh.getMeshBuffer(i)->getIndexCount() / 3;
    // Total over the limit, rounded up, so at most the limit is taken: with a limit of 100 and 250
    // triangles, stride 3 takes 84.
    const size_t stride = std::max<size_t>(1, (total + kMostSortedTriangles - 1) / kMostSortedTriangles);
    std::vector<Triangle> triangles;
    triangles.reserve(std::min(total, kMostSortedTriangles + 1));
    size_t seen = 0;  // triangles of the buffers before
    for (irr::u32 i = 0; i < mesh.getMeshBufferCount(); ++i) {
        if (!counts(mesh, leftOut, i))
            continue;
        const irr::scene::IMeshBuffer& buffer = *mesh.getMeshBuffer(i);
        const irr::u32 vertices = buffer.getVertexCount();
        const size_t count = buffer.getIndexCount() / 3;
        // The same index array is read as 16- or 32-bit according to the buffer's index type.
        const bool wide = buffer.getIndexType() == irr::video::EIT_32BIT;
        const irr::u16* narrow = buffer.getIndices();
        const irr::u32* wideIndices = reinterpret_cast<const irr::u32*>(buffer.getIndices());
        // The start carries the stride on across buffers: with stride 3 and 5 triangles seen
        // before, this buffer starts at t = 1, triangle 6 overall.
        for (size_t t = (stride - seen % stride) % stride; t < count; t += stride) {
            Triangle triangle;
            bool whole = true;
            for (size_t k = 0; k < 3 && whole; ++k) {
                const irr::u32 index = wide ? wideIndices[3 * t + k] : narrow[3 * t + k];
                // A triangle with any corner outside the buffer's vertices is dropped whole.
                whole = index < vertices;
                if (whole)
                    triangle.corner[k] = buffer.getPosition(index);
            }
            if (whole)
                triangles.push_back(triangle);
        }
        seen += count;
    }
    return triangles;
}

// The coarse grid over the triangles' box.
struct Grid {
    vector3df origin;
    float cell = 1.0f;
    int size[3] = {1, 1, 1};
    std::vector<int32_t> label;  // per cell: -2 empty, -1 touched, else its part

    int along(float value, float start, int count) const
    {
        // Floor, then clamp: a point on the box's far edge, or just outside it by rounding, goes
        // to the last cell rather than past it.
        const int at = static_cast<int>(std::floor((value - start) / cell));
        return std::min(std::max(at, 0), count - 1);
    }
    size_t cellOf(const vector3df& p) const
    {
        const int x = along(p.X, origin.X, size[0]), y = along(p.Y, origin.Y, size[1]),
                  z = along(p.Z, origin.Z, size[2]);
        // Cells are stored x fastest, then y, then z; labelParts decodes indices the same way.
        return (static_cast<size_t>(z) * size[1] + y) * size[0] + x;
    }
};

Grid gridOver(const aabbox3df& box)
{
    Grid grid;
    grid.origin = box.MinEdge;
    const vector3df extent = box.getExtent();
    const float longest = std::max(extent.X, std::max(extent.Y, extent.Z));
    // The longest side spans kPartCells cells; a box of zero size gets a cell of 1, so nothing is
    // divided by zero.
    grid.cell = longest > 0 ? longest / kPartCells : 1.0f;
    const float extents[3] = {extent.X, extent.Y, extent.Z};
    for (int axis = 0; axis < 3; ++axis)
        grid.size[axis] = std::min(kPartCells, std::max(1, static_cast<int>(std::ceil(extents[axis] / grid.cell))));
    grid.label.assign(static_cast<size_t>(grid.size[0]) * grid.size[1] * grid.size[2], -2);
    return grid;
}

// Marks the cells under points spread over the triangle no further apart
// than a cell.
void touchCells(Grid& grid, const Triangle& t)
{
    const float longestEdge = std::max(t.corner[0].getDistanceFrom(t.corner[1]),
                                       std::max(t.corner[1].getDistanceFrom(t.corner[2]),
                                                t.corner[2].getDistanceFrom(t.corner[0])));
    // The sample points span the triangle in (steps + 1)(steps + 2) / 2 points, corners included:
    // a = b = 0 is corner 0, a = steps is corner 1, b = steps is corner 2.
    const int steps = std::min(2 * kPartCells, std::max(1, static_cast<int>(std::ceil(longestEdge / grid.cell))));
    for (int a = 0; a <= steps; ++a)
        for (int b = 0; a + b <= steps; ++b) {
            const float u = static_cast<float>(a) / steps, v = static_cast<float>(b) / steps;
            const vector3df p = t.corner[0] + (t.corner[1] - t.corner[0]) * u + (t.corner[2] - t.corner[0]) * v;
            grid.label[grid.cellOf(p)] = -1;
        }
}

// Labels the touched cells by the connected group they belong to (each cell
// with its 26 neighbours); returns the number of groups.
int32_t labelParts(Grid& grid)
{
    int32_t parts = 0;
    const int sx = grid.size[0], sy = grid.size[1], sz = grid.size[2];
    std::deque<size_t> queue;
    // Cells are scanned in storage order; each touched cell still unlabelled starts a new part,
    // filled breadth first.
    for (size_t start = 0; start < grid.label.size(); ++start) {
        if (grid.label[start] != -1)
            continue;
        grid.label[start] = parts;
        queue.push_back(start);
        while (!queue.empty()) {
            const size_t at = queue.front();
            queue.pop_front();
            const int x = static_cast<int>(at % sx), y = static_cast<int>(at / sx % sy),
                      z = static_cast<int>(at / (static_cast<size_t>(sx) * sy));
            for (int dz = -1; dz <= 1; ++dz)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy, nz = z + dz;
                        if (nx < 0 || ny < 0 || nz < 0 || nx >= sx || ny >= sy || nz >= sz)
                            continue;
                        const size_t next = (static_cast<size_t>(nz) * sy + ny) * sx + nx;
                        // Only touched cells take the label and spread it; empty cells (-2) and
                        // those already labelled are passed over.
                        if (grid.label[next] == -1) {
                            grid.label[next] = parts;
                            queue.push_back(next);
                        }
                    }
        }
        ++parts;
    }
    return parts;
}

struct Part {
    double area = 0;
    aabbox3df box;
    bool empty = true;
    bool kept = false;
};

void keepNearParts(std::vector<Part>& parts)
{
    // The part with the largest triangle area is the body; on a tie the lower part number wins.
    size_t main = 0;
    for (size_t i = 1; i < parts.size(); ++i)
        if (parts[i].area > parts[main].area)
            main = i;
    const aabbox3df body = parts[main].box;
    const vector3df extent = body.getExtent();
    const float reach = kNearPartShare * std::max(extent.X, std::max(extent.Y, extent.Z));
    // The body's box grown by reach on every side; a part whose box overlaps it is kept.
    const aabbox3df near(body.MinEdge - vector3df(reach), body.MaxEdge + vector3df(reach));
    for (Part& part : parts)
        part.kept = !part.empty && near.intersectsWithBox(part.box);
    // The body is kept in any case.
    parts[main].kept = true;
}

}  // namespace

std::vector<vector3df> mainBodyPoints(const irr::scene::IMesh& mesh, const std::vector<bool>& leftOut)
{
    const std::vector<Triangle> triangles = sampledTriangles(mesh, leftOut);
    // No triangle counts: an empty list, which framePoints frames as the origin.
    if (triangles.empty())
        return {};
    // Starts from a real corner, so only the sampled corners shape the box.
    aabbox3df box(triangles.front().corner[0]);
    for (const Triangle& t : triangles)
        for (const vector3df& corner : t.corner)
            box.addInternalPoint(corner);

    Grid grid = gridOver(box);
    for (const Triangle& t : triangles)
        touchCells(grid, t);
    std::vector<Part> parts(static_cast<size_t>(labelParts(grid)));
    std::vector<int32_t> partOf(triangles.size());
    for (size_t i = 0; i < triangles.size(); ++i) {
        const Triangle& t = triangles[i];
        // touchCells marked the first corner's own cell (a = b = 0), so its label is a part
        // number, never -1 or -2.
        Part& part = parts[static_cast<size_t>(partOf[i] = grid.label[grid.cellOf(t.corner[0])])];
        part.area += t.area();
        for (const vector3df& corner : t.corner) {
            // The first corner resets the part's box, so the default box does not stretch it.
            if (part.empty)
                part.box.reset(corner);
            part.box.addInternalPoint(corner);
            part.empty = false;
        }
    }
    keepNearParts(parts);

    size_t keptTriangles = 0;
    for (size_t i = 0; i < triangles.size(); ++i)
        keptTriangles += parts[static_cast<size_t>(partOf[i])].kept;
    // With three corners per kept triangle, a limit of 1,000 and 600 kept triangles give 1,800
    // corners, stride 2 and 900 points.
    const size_t stride = std::max<size_t>(1, (3 * keptTriangles + kMostFramedPoints - 1) / kMostFramedPoints);
    std::vector<vector3df> points;
    size_t seen = 0;
    for (size_t i = 0; i < triangles.size(); ++i)
        if (parts[static_cast<size_t>(partOf[i])].kept)
            for (const vector3df& corner : triangles[i].corner)
                if (seen++ % stride == 0)
                    points.push_back(corner);
    return points;
}
