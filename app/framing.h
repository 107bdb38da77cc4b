// Where a camera has to stand to show the whole model, worked out from the
// engine mesh that is drawn rather than from the boxes in the model file,
// which real files leave empty or wrong.
#pragma once

#include <irrlicht.h>

// A sphere around everything drawn, in scene coordinates.
struct BoundingSphere {
    irr::core::vector3df centre;
    float radius = 0.0f;
};

// The camera settings that show a sphere whole.
struct Framing {
    irr::core::vector3df position;  // on the sphere's -z side
    irr::core::vector3df target;    // the sphere's centre, so the camera looks along +z
    float distance = 0.0f;          // from position to target
    float nearValue = 0.0f;
    float farValue = 0.0f;
    float orbitFarValue = 0.0f;     // room for the orbit camera to zoom out
    float moveSpeed = 0.0f;         // first-person speed, units per millisecond
};

// The sphere around the boxes of the mesh buffers that hold triangles; false
// when none does. Buffers without triangles draw nothing, and the engine
// gives an empty one a box at the origin, far from the model maybe.
bool drawnBoundingSphere(const irr::scene::IMesh& mesh, BoundingSphere& sphere);

// The framing of a sphere for the viewer's 90-degree field of view:
// - the sphere fits the view with a small margin;
// - the near value stays the starting one unless the nearest point of the
//   sphere comes closer than it; then it is lowered to half that distance,
//   but never below 1/1000 of the distance to the centre;
// - the far value stays the starting one unless twice the distance to the
//   sphere's far side is larger;
// - the orbit camera's far value is four times that, but not more than a
//   million times the near value (Burning's Video loses the sky box beyond
//   some ten million), and not less than the far value;
// - crossing the sphere's diameter takes the first-person camera two seconds.
Framing frameSphere(const BoundingSphere& sphere);
