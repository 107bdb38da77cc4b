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
// doublings of it for any finite model.
const int kBisections = 60;
const int kMostDoublings = 1100;
// Rounds of fitting the distance and moving the middle of the span into the
// middle of the window; perspective makes each move a little off, and the
// error shrinks by a good part each round.
const int kCentringRounds = 24;
// Off the middle by less than this share of half the window is in the middle.
const double kCentred = 1e-4;

bool drawsTriangles(const irr::scene::IMeshBuffer& buffer)
{
    return buffer.getVertexCount() > 0 && buffer.getIndexCount() >= 3;
}

struct Vec {
    double x = 0, y = 0, z = 0;
};

Vec operator-(const Vec& a, const Vec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator+(const Vec& a, const Vec& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator*(const Vec& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec cross(const Vec& a, const Vec& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec normalised(const Vec& v)
{
    const double length = std::sqrt(dot(v, v));
    return length > 0 ? v * (1.0 / length) : v;
}
Vec toVec(const vector3df& v) { return {v.X, v.Y, v.Z}; }
vector3df toVector(const Vec& v)
{
    return vector3df(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
}

// The camera's axes, as the engine's look-at matrix makes them (left-handed,
// y up).
struct ViewAxes {
    Vec forward, right, up;
};

// How far in front of the camera the points at the edges of a span are.
struct EdgeDepths {
    double minX = 1, maxX = 1, minY = 1, maxY = 1;
};

ViewAxes viewAxes(const Vec& forward)
{
    ViewAxes axes;
    axes.forward = normalised(forward);
    axes.right = normalised(cross(Vec{0, 1, 0}, axes.forward));
    axes.up = cross(axes.forward, axes.right);
    return axes;
}

double halfHeight() { return std::tan(double{kFramedFieldOfView} / 2.0); }

// Where the points (relative to the target) land in the window of a camera
// at the distance from the target.
ImageSpan spanAt(const std::vector<Vec>& points, const ViewAxes& axes, double distance, double aspectRatio,
                 EdgeDepths* edges = nullptr)
{
    const double tanY = halfHeight();
    const double tanX = tanY * aspectRatio;
    ImageSpan span;
    bool first = true;
    for (const Vec& p : points) {
        const double depth = distance + dot(p, axes.forward);
        if (!(depth > 0)) {
            span.inFront = false;
            return span;
        }
        const double x = dot(p, axes.right) / (depth * tanX);
        const double y = dot(p, axes.up) / (depth * tanY);
        if (edges) {
            if (first || x < span.minX)
                edges->minX = depth;
            if (first || x > span.maxX)
                edges->maxX = depth;
            if (first || y < span.minY)
                edges->minY = depth;
            if (first || y > span.maxY)
                edges->maxY = depth;
        }
        span.minX = first ? x : std::min(span.minX, x);
        span.maxX = first ? x : std::max(span.maxX, x);
        span.minY = first ? y : std::min(span.minY, y);
        span.maxY = first ? y : std::max(span.maxY, y);
        first = false;
    }
    return span;
}

bool tooLarge(const std::vector<Vec>& points, const ViewAxes& axes, double distance, double aspectRatio)
{
    const ImageSpan span = spanAt(points, axes, distance, aspectRatio);
    return !span.inFront || span.largerShare() > kFilledShare;
}

// The distance at which the larger share is kFilledShare. The span only
// shrinks as the camera backs away (every point's image moves towards the
// middle), so halving the interval finds it.
double fillingDistance(const std::vector<Vec>& points, const ViewAxes& axes, double aspectRatio)
{
    double nearest = 0;  // where the first point reaches the camera's plane
    double size = 0;
    for (const Vec& p : points) {
        nearest = std::max(nearest, -dot(p, axes.forward));
        size = std::max(size, std::sqrt(dot(p, p)));
    }
    double low = nearest;
    double high = nearest + std::max(size, double{kSmallestRadius});
    for (int step = 0; step < kMostDoublings && tooLarge(points, axes, high, aspectRatio); ++step)
        high += (high - low);
    for (int step = 0; step < kBisections; ++step) {
        const double middle = (low + high) / 2.0;
        if (tooLarge(points, axes, middle, aspectRatio))
            low = middle;
        else
            high = middle;
    }
    return high;
}

std::vector<Vec> relativeTo(const std::vector<Vec>& points, const Vec& origin)
{
    std::vector<Vec> moved;
    moved.reserve(points.size());
    for (const Vec& p : points)
        moved.push_back(p - origin);
    return moved;
}

aabbox3df boxOf(const std::vector<vector3df>& points)
{
    aabbox3df box(points.front());
    for (const vector3df& p : points)
        box.addInternalPoint(p);
    return box;
}

// The points of a box at least kSmallestRadius across.
std::vector<vector3df> atLeastTheSmallest(const std::vector<vector3df>& points, const aabbox3df& box)
{
    if (box.getExtent().getLength() / 2.0f >= kSmallestRadius)
        return points;
    const vector3df centre = box.getCenter();
    const vector3df half(kSmallestRadius / std::sqrt(3.0f));
    vector3df corners[8];
    aabbox3df(centre - half, centre + half).getEdges(corners);
    return std::vector<vector3df>(corners, corners + 8);
}

double radians(float degrees) { return double{degrees} * irr::core::PI64 / 180.0; }

vector3df fromSide(float turnDegrees, float elevationDegrees)
{
    const double turn = radians(turnDegrees);
    const double rise = radians(elevationDegrees);
    return vector3df(static_cast<float>(std::sin(turn) * std::cos(rise)), static_cast<float>(std::sin(rise)),
                     static_cast<float>(std::cos(turn) * std::cos(rise)));
}

// Near, far, orbit far and speed for a camera at the framing's position and
// a model in the sphere about centre.
void fillDepths(Framing& framing, const vector3df& centre, float radius)
{
    const float toCentre = framing.position.getDistanceFrom(centre);
    const float nearSide = toCentre - radius;
    framing.nearValue = kStartNearValue;
    if (nearSide * kNearestFraction < kStartNearValue)
        framing.nearValue = std::max(nearSide * kNearestFraction, toCentre * kSmallestNearFraction);
    framing.farValue = std::max(kStartFarValue, kFarFactor * (toCentre + radius));
    const float orbitFar = std::min(kOrbitFarFactor * framing.farValue, kDeepestRange * framing.nearValue);
    framing.orbitFarValue = std::max(framing.farValue, orbitFar);
    framing.moveSpeed = 2.0f * radius / kCrossingMilliseconds;
}

}  // namespace

vector3df framingDirection() { return fromSide(kFramingTurnDegrees, kFramingElevationDegrees); }
vector3df frontDirection() { return vector3df(0.0f, 0.0f, 1.0f); }
vector3df rightSideDirection() { return vector3df(1.0f, 0.0f, 0.0f); }
vector3df topDirection() { return fromSide(0.0f, kTopViewElevationDegrees); }

double ImageSpan::largerShare() const { return std::max(widthShare(), heightShare()); }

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

ImageSpan imageSpan(const std::vector<vector3df>& points, const vector3df& position, const vector3df& target,
                    float aspectRatio)
{
    std::vector<Vec> relative;
    relative.reserve(points.size());
    for (const vector3df& p : points)
        relative.push_back(toVec(p) - toVec(target));
    const Vec towardsTarget = toVec(target) - toVec(position);
    return spanAt(relative, viewAxes(towardsTarget), std::sqrt(dot(towardsTarget, towardsTarget)), aspectRatio);
}

Framing framePoints(const std::vector<vector3df>& drawnPoints, const vector3df& towardsCamera, float aspectRatio)
{
    const std::vector<vector3df> origin{vector3df(0.0f)};
    const std::vector<vector3df>& given = drawnPoints.empty() ? origin : drawnPoints;
    const aabbox3df box = boxOf(given);
    const std::vector<vector3df> points = atLeastTheSmallest(given, box);
    const vector3df centre = box.getCenter();
    const float radius = std::max(box.getExtent().getLength() / 2.0f, kSmallestRadius);

    std::vector<Vec> fromCentre;
    fromCentre.reserve(points.size());
    for (const vector3df& p : points)
        fromCentre.push_back(toVec(p) - toVec(centre));
    const Vec back = normalised(toVec(towardsCamera));
    const ViewAxes axes = viewAxes(back * -1.0);

    // The target moves across the view until the middle of the span is in
    // the middle of the window.
    Vec target;
    double distance = 0;
    for (int round = 0; round < kCentringRounds; ++round) {
        const std::vector<Vec> relative = relativeTo(fromCentre, target);
        distance = fillingDistance(relative, axes, aspectRatio);
        EdgeDepths edges;
        const ImageSpan span = spanAt(relative, axes, distance, aspectRatio, &edges);
        // A step s across moves a point's image by s over its depth: the
        // near edge moves more than the far one.
        const double offsetX = (span.minX + span.maxX) / 2.0, offsetY = (span.minY + span.maxY) / 2.0;
        const double depthX = 2.0 / (1.0 / edges.minX + 1.0 / edges.maxX);
        const double depthY = 2.0 / (1.0 / edges.minY + 1.0 / edges.maxY);
        target = target + axes.right * (offsetX * depthX * halfHeight() * aspectRatio) +
                 axes.up * (offsetY * depthY * halfHeight());
        if (std::max(std::fabs(offsetX), std::fabs(offsetY)) < kCentred)
            break;
    }
    distance = fillingDistance(relativeTo(fromCentre, target), axes, aspectRatio);

    Framing framing;
    framing.target = centre + toVector(target);
    framing.distance = static_cast<float>(distance);
    framing.position = centre + toVector(target + back * distance);
    fillDepths(framing, centre, radius);
    return framing;
}

Framing frameBox(const aabbox3df& box, float aspectRatio)
{
    vector3df corners[8];
    box.getEdges(corners);
    return framePoints(std::vector<vector3df>(corners, corners + 8), framingDirection(), aspectRatio);
}
