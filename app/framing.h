// Where a camera has to stand to show the whole model, worked out from the
// engine mesh that is drawn rather than from the boxes in the model file,
// which real files leave empty or wrong.
//
// F looks at the centre of the drawn box from the model's -z side, turned 30
// degrees about the vertical axis and raised 25 degrees, the same direction
// for every model, so that flat and long models (a floor panel, a silencer)
// show their faces rather than an edge, and stands where the outline of the
// box fills 80 % of the window's width or height, whichever comes first. The
// box's centre is in the middle of the window; its nearer corners reach
// further out than the far ones, so the outline fits into the middle 80 % of
// the window both ways and touches that frame on one side at least.
#pragma once

#include <irrlicht.h>

// The camera settings that show a model whole.
struct Framing {
    irr::core::vector3df position;
    irr::core::vector3df target;    // the centre of the drawn box
    float distance = 0.0f;          // from position to target
    float nearValue = 0.0f;
    float farValue = 0.0f;
    float orbitFarValue = 0.0f;     // room for the orbit camera to zoom out
    float moveSpeed = 0.0f;         // first-person speed, units per millisecond
};

// The share of the window's width or height the box's outline fills.
constexpr float kFilledShare = 0.8f;
// The direction F looks from, from the -z side.
constexpr float kFramingTurnDegrees = 30.0f;       // about the vertical axis, towards -x
constexpr float kFramingElevationDegrees = 25.0f;  // above the horizontal

// From the target towards the camera: a unit vector, the same for every model.
irr::core::vector3df framingDirection();

// The box around the mesh buffers that hold triangles; false when none does.
// Buffers without triangles draw nothing, and the engine gives an empty one a
// box at the origin, far from the model maybe.
bool drawnBoundingBox(const irr::scene::IMesh& mesh, irr::core::aabbox3df& box);

// How far out from the middle of the window the box's corners reach, as
// shares of half its width (X) and half its height (Y), seen from position
// towards target with the viewer's 90-degree vertical field of view and the
// aspect ratio (width over height). Corners behind the camera count as
// reaching beyond everything.
irr::core::vector2df projectedShare(const irr::core::aabbox3df& box, const irr::core::vector3df& position,
                                    const irr::core::vector3df& target, float aspectRatio);

// The framing of a box for the viewer's field of view and the aspect ratio:
// - the camera looks at the box's centre from framingDirection(), at the
//   distance where the larger of the two projected shares is kFilledShare (a
//   box smaller than a millimetre counts as a millimetre across);
// - the near value stays the starting one unless the nearest point of the
//   sphere around the box (half its diagonal about its centre) comes closer
//   than it; then it is lowered to half that
//   distance, but never below 1/1000 of the distance to the centre, so that
//   the orbit camera, turning around the centre, cuts nothing off either;
// - the far value stays the starting one unless twice the distance to the
//   sphere's far side is larger;
// - the orbit camera's far value is four times that, but not more than a
//   million times the near value (Burning's Video loses the sky box beyond
//   some ten million), and not less than the far value;
// - crossing the sphere's diameter takes the first-person camera two seconds.
Framing frameBox(const irr::core::aabbox3df& box, float aspectRatio);
