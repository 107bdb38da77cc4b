#include "app/framing.h"

#include <algorithm>
#include <cmath>

#include "app/viewer_scene.h"

using irr::core::aabbox3df;
using irr::core::vector3df;

namespace {

// A model whose vertices all coincide still gets a view of its point.
const float kSmallestRadius = 0.001f;
const float kNearestFraction = 0.5f;         // of the distance to the sphere's near side
const float kSmallestNearFraction = 0.001f;  // of the distance to the centre
const float kFarFactor = 2.0f;           // times the distance to the sphere's far side
const float kOrbitFarFactor = 4.0f;      // times the far value
const float kDeepestRange = 1.0e6f;      // far over near, at the most, for the orbit
const float kCrossingMilliseconds = 2000.0f;
// Enough halvings of the distance to reach the precision of a float; and
// doublings of it for any finite box.
const int kBisections = 60;
const int kMostDoublings = 1100;

bool drawsTriangles(const irr::scene::IMeshBuffer& buffer)
{
    return buffer.getVertexCount() > 0 && buffer.getIndexCount() >= 3;
}

// The camera's axes in double precision, as the engine's look-at matrix
// makes them (left-handed, y up).
struct ViewAxes {
    double forward[3], right[3], up[3];
};

void normalise(double v[3])
{
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0)
        for (int i = 0; i < 3; ++i)
            v[i] /= length;
}

void cross(const double a[3], const double b[3], double out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

double dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

ViewAxes viewAxes(const vector3df& position, const vector3df& target)
{
    ViewAxes axes;
    const double worldUp[3] = {0, 1, 0};
    axes.forward[0] = double{target.X} - position.X;
    axes.forward[1] = double{target.Y} - position.Y;
    axes.forward[2] = double{target.Z} - position.Z;
    normalise(axes.forward);
    cross(worldUp, axes.forward, axes.right);
    normalise(axes.right);
    cross(axes.forward, axes.right, axes.up);
    return axes;
}

// A box's corners relative to its centre.
struct Corners {
    double at[8][3];
};

Corners cornersAround(const aabbox3df& box, const vector3df& centre)
{
    vector3df edges[8];
    box.getEdges(edges);
    Corners corners;
    for (int i = 0; i < 8; ++i) {
        corners.at[i][0] = double{edges[i].X} - centre.X;
        corners.at[i][1] = double{edges[i].Y} - centre.Y;
        corners.at[i][2] = double{edges[i].Z} - centre.Z;
    }
    return corners;
}

// How far out from the middle of the window the corners (relative to the
// point the camera looks at) reach, as shares of half the width and half the
// height, seen from the camera's distance to that point; both 1e30 when a
// corner is not in front of the camera.
void shares(const Corners& corners, const ViewAxes& axes, double distance, double aspectRatio,
            double& across, double& upDown)
{
    const double halfHeight = std::tan(double{kFieldOfView} / 2.0);
    const double halfWidth = halfHeight * aspectRatio;
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (int i = 0; i < 8; ++i) {
        const double depth = distance + dot(corners.at[i], axes.forward);
        if (!(depth > 0)) {
            across = upDown = 1e30;
            return;
        }
        const double x = dot(corners.at[i], axes.right) / (depth * halfWidth);
        const double y = dot(corners.at[i], axes.up) / (depth * halfHeight);
        minX = i == 0 ? x : std::min(minX, x);
        maxX = i == 0 ? x : std::max(maxX, x);
        minY = i == 0 ? y : std::min(minY, y);
        maxY = i == 0 ? y : std::max(maxY, y);
    }
    // The window spans -1 to 1 both ways; the box is seen around its centre,
    // in the middle of the window, but nearer corners reach further out.
    across = std::max(-minX, maxX);
    upDown = std::max(-minY, maxY);
}

double largerShare(const Corners& corners, const ViewAxes& axes, double distance, double aspectRatio)
{
    double across = 0, upDown = 0;
    shares(corners, axes, distance, aspectRatio, across, upDown);
    return std::max(across, upDown);
}

// The distance at which the larger share is kFilledShare. The share only
// shrinks as the camera backs away (every corner's image moves towards the
// middle), so halving the interval finds it.
double fillingDistance(const Corners& corners, const ViewAxes& axes, double aspectRatio)
{
    double nearest = 0;  // where the first corner reaches the camera's plane
    for (int i = 0; i < 8; ++i)
        nearest = std::max(nearest, -dot(corners.at[i], axes.forward));
    double size = 0;
    for (int i = 0; i < 8; ++i)
        size = std::max(size, std::sqrt(dot(corners.at[i], corners.at[i])));
    double low = nearest;
    double high = nearest + size;
    for (int step = 0; step < kMostDoublings && largerShare(corners, axes, high, aspectRatio) > kFilledShare;
         ++step)
        high += (high - low);
    for (int step = 0; step < kBisections; ++step) {
        const double middle = (low + high) / 2.0;
        if (largerShare(corners, axes, middle, aspectRatio) > kFilledShare)
            low = middle;
        else
            high = middle;
    }
    return high;
}

aabbox3df atLeastTheSmallest(const aabbox3df& box)
{
    if (box.getExtent().getLength() / 2.0f >= kSmallestRadius)
        return box;
    const vector3df centre = box.getCenter();
    const vector3df half(kSmallestRadius / std::sqrt(3.0f));
    return aabbox3df(centre - half, centre + half);
}

double radians(float degrees) { return double{degrees} * irr::core::PI64 / 180.0; }

}  // namespace

vector3df framingDirection()
{
    const double turn = radians(kFramingTurnDegrees);
    const double rise = radians(kFramingElevationDegrees);
    return vector3df(static_cast<float>(-std::sin(turn) * std::cos(rise)), static_cast<float>(std::sin(rise)),
                     static_cast<float>(-std::cos(turn) * std::cos(rise)));
}

bool drawnBoundingBox(const irr::scene::IMesh& mesh, aabbox3df& box)
{
    bool found = false;
    for (irr::u32 i = 0; i < mesh.getMeshBufferCount(); ++i) {
        const irr::scene::IMeshBuffer& buffer = *mesh.getMeshBuffer(i);
        if (!drawsTriangles(buffer))
            continue;
        if (found)
            box.addInternalBox(buffer.getBoundingBox());
        else
            box = buffer.getBoundingBox();
        found = true;
    }
    return found;
}

irr::core::vector2df projectedShare(const aabbox3df& box, const vector3df& position, const vector3df& target,
                                    float aspectRatio)
{
    const ViewAxes axes = viewAxes(position, target);
    const Corners corners = cornersAround(box, target);
    const double distance = double{position.getDistanceFrom(target)};
    double across = 0, upDown = 0;
    shares(corners, axes, distance, aspectRatio, across, upDown);
    return irr::core::vector2df(static_cast<float>(across), static_cast<float>(upDown));
}

Framing frameBox(const aabbox3df& drawnBox, float aspectRatio)
{
    const aabbox3df box = atLeastTheSmallest(drawnBox);
    const vector3df centre = box.getCenter();
    const float radius = box.getExtent().getLength() / 2.0f;
    const vector3df towardsCamera = framingDirection();
    const ViewAxes axes = viewAxes(centre + towardsCamera, centre);

    Framing framing;
    framing.distance = static_cast<float>(fillingDistance(cornersAround(box, centre), axes, aspectRatio));
    framing.target = centre;
    framing.position = centre + towardsCamera * framing.distance;

    const float nearSide = framing.distance - radius;
    framing.nearValue = kStartNearValue;
    if (nearSide * kNearestFraction < kStartNearValue)
        framing.nearValue = std::max(nearSide * kNearestFraction, framing.distance * kSmallestNearFraction);
    framing.farValue = std::max(kStartFarValue, kFarFactor * (framing.distance + radius));
    const float orbitFar = std::min(kOrbitFarFactor * framing.farValue, kDeepestRange * framing.nearValue);
    framing.orbitFarValue = std::max(framing.farValue, orbitFar);
    framing.moveSpeed = 2.0f * radius / kCrossingMilliseconds;
    return framing;
}
