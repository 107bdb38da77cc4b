#include "app/framing.h"

#include <algorithm>
#include <cmath>

#include "app/viewer_scene.h"

namespace {

// How much larger than the sphere the view is.
const float kMargin = 1.1f;
// A model whose vertices all coincide still gets a view of its point.
const float kSmallestRadius = 0.001f;
const float kNearestFraction = 0.5f;         // of the distance to the sphere's near side
const float kSmallestNearFraction = 0.001f;  // of the distance to the centre
const float kFarFactor = 2.0f;           // times the distance to the sphere's far side
const float kOrbitFarFactor = 4.0f;      // times the far value
const float kDeepestRange = 1.0e6f;      // far over near, at the most, for the orbit
const float kCrossingMilliseconds = 2000.0f;

bool drawsTriangles(const irr::scene::IMeshBuffer& buffer)
{
    return buffer.getVertexCount() > 0 && buffer.getIndexCount() >= 3;
}

}  // namespace

bool drawnBoundingSphere(const irr::scene::IMesh& mesh, BoundingSphere& sphere)
{
    irr::core::aabbox3df box;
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
    if (!found)
        return false;
    sphere.centre = box.getCenter();
    sphere.radius = box.getExtent().getLength() / 2.0f;
    return true;
}

Framing frameSphere(const BoundingSphere& sphere)
{
    const float radius = std::max(sphere.radius, kSmallestRadius);
    Framing framing;
    // The view is narrower from top to bottom than across, so the vertical
    // field of view decides.
    framing.distance = kMargin * radius / std::sin(kFieldOfView / 2.0f);
    framing.target = sphere.centre;
    framing.position = sphere.centre - irr::core::vector3df(0.0f, 0.0f, framing.distance);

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
