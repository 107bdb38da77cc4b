// Where a camera has to stand to show the model, worked out from the engine
// mesh that is drawn rather than from the boxes in the model file, which real
// files leave empty or wrong.
//
// F looks at the model from its front, the +z side (game characters,
// vehicles and creatures face +z), turned 30 degrees about the vertical axis
// towards +x and raised 25 degrees, the same direction for every model, so
// that flat and long models (a floor panel, a silencer) show their faces
// rather than an edge. The view keys look from other sides. Each fits the
// model's vertices, projected into the view, so that what is drawn spans 85 %
// of the window's width or height, whichever the model fills first, with the
// middle of the drawn outline in the middle of the window.
#pragma once

#include <irrlicht.h>

#include <vector>

// The vertical field of view of the framed views. The viewer's 90 degrees
// would bring the camera so close to a model that fills the window that it
// saw a box's front alone, in steep perspective; END and HOME give the 90
// degrees back.
const float kFramedFieldOfView = irr::core::PI / 4.0f;

// The camera settings that show a model whole.
struct Framing {
    irr::core::vector3df position;
    irr::core::vector3df target;    // the point in the middle of the window
    float distance = 0.0f;          // from position to target
    float nearValue = 0.0f;
    float farValue = 0.0f;
    float orbitFarValue = 0.0f;     // room for the orbit camera to zoom out
    float moveSpeed = 0.0f;         // first-person speed, units per millisecond
    float fieldOfView = kFramedFieldOfView;  // vertical, in radians
};

// The share of the window's width or height the drawn model spans.
constexpr float kFilledShare = 0.85f;
// The direction F looks from, from the +z side.
constexpr float kFramingTurnDegrees = 30.0f;       // about the vertical axis, towards +x
constexpr float kFramingElevationDegrees = 25.0f;  // above the horizontal
// The top view stays this far from straight down: the first-person camera
// turns no further, and the view keeps an up direction on screen.
constexpr float kTopViewElevationDegrees = 88.0f;

// From the target towards the camera: unit vectors, the same for every model.
irr::core::vector3df framingDirection();  // F
irr::core::vector3df frontDirection();    // 1: from +z
irr::core::vector3df rightSideDirection(); // 3: from +x
irr::core::vector3df topDirection();      // 7: from above, the front at the bottom

// The box around the mesh buffers that hold triangles; false when none does.
// Buffers without triangles draw nothing, and the engine gives an empty one a
// box at the origin, far from the model maybe.
bool drawnBoundingBox(const irr::scene::IMesh& mesh, irr::core::aabbox3df& box);

// Where points land in the window seen from position towards target with
// the framed views' vertical field of view and the aspect ratio (width
// over height): -1 to 1 from the left to the right edge (X) and from the
// bottom to the top edge (Y). inFront is false when a point is not in front
// of the camera.
struct ImageSpan {
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    bool inFront = true;
    // Shares of the window's width and height the points span.
    double widthShare() const { return (maxX - minX) / 2.0; }
    double heightShare() const { return (maxY - minY) / 2.0; }
    double largerShare() const;
};
ImageSpan imageSpan(const std::vector<irr::core::vector3df>& points, const irr::core::vector3df& position,
                    const irr::core::vector3df& target, float aspectRatio);

// The framing of points seen from towardsCamera (from the target towards the
// camera) for the framed views' field of view and the aspect ratio:
// - the camera looks along -towardsCamera from the distance at which the
//   points span kFilledShare of the window's width or height, whichever
//   comes first, with the middle of their span in the middle of the window
//   (points within a millimetre of each other count as a millimetre across);
// - the near value stays the starting one unless the nearest point of the
//   sphere around the points' box (half its diagonal about its centre) comes
//   closer than it; then it is lowered to half that distance, but never
//   below 1/1000 of the distance to the centre, so that the orbit camera,
//   turning around the target, cuts nothing off either;
// - the far value stays the starting one unless twice the distance to the
//   sphere's far side is larger;
// - the orbit camera's far value is four times that, but not more than a
//   million times the near value (Burning's Video loses the sky box beyond
//   some ten million), and not less than the far value;
// - crossing the sphere's diameter takes the first-person camera two seconds.
// No points: a framing of the origin.
Framing framePoints(const std::vector<irr::core::vector3df>& points, const irr::core::vector3df& towardsCamera,
                    float aspectRatio);

// The framing of a box's corners from F's direction.
Framing frameBox(const irr::core::aabbox3df& box, float aspectRatio);
