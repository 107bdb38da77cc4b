// The two ways of looking at the model: the first-person camera the viewer
// starts with, and orbit mode, in which the engine's Maya-style camera turns
// around the model's centre (left button), zooms (right button) and pans
// (middle button). F frames the model in either.
#pragma once

#include "app/framing.h"
#include "app/key_state_receiver.h"
#include "app/viewer_scene.h"

// The framing of the main body of what the model's node draws (its rest
// pose, app/main_body.h), effect meshes without their texture left out, seen
// from towardsCamera; false when it draws nothing (or there is no node).
bool frameOfModel(const ViewerScene& scene, const irr::core::vector3df& towardsCamera, Framing& framing);

// F: the camera in use shows the whole model from F's direction. The first-person camera is
// placed, gets the framing's near and far values and its move speed; orbit
// mode starts again from the framed view. Nothing happens when the model
// draws nothing.
void frameModel(ViewerScene& scene, KeyStateReceiver& keys);

// As F, from another side: towardsCamera points from the model to the camera.
void frameModelFrom(ViewerScene& scene, KeyStateReceiver& keys, const irr::core::vector3df& towardsCamera);

// From the target of the camera in use towards the camera: the side the
// model is seen from now.
irr::core::vector3df currentViewSide(const ViewerScene& scene);

// Orbit mode on, starting from the framed view, or off again, back to the
// first-person camera as it was. Nothing happens when the model draws nothing.
void toggleOrbitMode(ViewerScene& scene, KeyStateReceiver& keys);

// Puts the first-person camera where the framing says, with its near and far
// values and move speed.
void placeFirstPersonCamera(irr::scene::ICameraSceneNode& camera, const Framing& framing);

// A new orbit camera, active, looking at the framing's target from its
// position (from any side but straight above or below), with the framing's near value; the cursor shows, and the mouse
// goes to the orbit camera through the receiver.
void enterOrbitMode(ViewerScene& scene, KeyStateReceiver& keys, const Framing& framing);

// Removes the orbit camera; the first-person camera is active again where it
// was, with the cursor hidden and centred.
void leaveOrbitMode(ViewerScene& scene, KeyStateReceiver& keys);
