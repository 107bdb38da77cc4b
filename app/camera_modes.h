// The two ways of looking at the model: the first-person camera the viewer
// starts with, and orbit mode, in which the engine's Maya-style camera turns
// around the model's centre (left button), zooms (right button) and pans
// (middle button). F frames the model in either.
#pragma once

#include "app/framing.h"
#include "app/key_state_receiver.h"
#include "app/viewer_scene.h"

// The framing of what the model's node draws; false when it draws nothing
// (or there is no node).
bool frameOfModel(const ViewerScene& scene, Framing& framing);

// F: the camera in use shows the whole model. The first-person camera is
// placed, gets the framing's near and far values and its move speed; orbit
// mode starts again from the framed view. Nothing happens when the model
// draws nothing.
void frameModel(ViewerScene& scene, KeyStateReceiver& keys);

// Orbit mode on, starting from the framed view, or off again, back to the
// first-person camera as it was. Nothing happens when the model draws nothing.
void toggleOrbitMode(ViewerScene& scene, KeyStateReceiver& keys);

// Puts the first-person camera where the framing says, with its near and far
// values and move speed.
void placeFirstPersonCamera(irr::scene::ICameraSceneNode& camera, const Framing& framing);

// A new orbit camera, active, looking at the framing's target from its
// position, with the framing's near value; the cursor shows, and the mouse
// goes to the orbit camera through the receiver.
void enterOrbitMode(ViewerScene& scene, KeyStateReceiver& keys, const Framing& framing);

// Removes the orbit camera; the first-person camera is active again where it
// was, with the cursor hidden and centred.
void leaveOrbitMode(ViewerScene& scene, KeyStateReceiver& keys);
