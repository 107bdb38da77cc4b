// The interactive phase: frames drawn until the window closes, the keys the
// first-person camera does not handle itself, and the window caption.
#pragma once

#include <irrlicht.h>

#include <string>

#include "app/key_state_receiver.h"
#include "app/viewer_scene.h"

// What the loop keeps from frame to frame.
struct RenderLoopState {
    float verticalStep = 0.5f;  // how far the up and down keys move the camera per frame
    irr::s32 shownFps = -1;     // the frame rate in the caption; -1 before the first
};

// The loop's keys, in order of precedence: in each frame only the first one
// held acts.
enum class KeyAction {
    None,
    ToggleWireframe,  // TAB
    HomeView,         // HOME
    ModelView,        // END
    Up,               // left Shift, page up
    Down,             // left Control, page down
    LongerStep,       // F7
    ShorterStep,      // F8
    WalkMode,         // O
};

// Runs frames until the device stops; the window must be closed to end it.
void runRenderLoop(ViewerScene& scene, const KeyStateReceiver& keys, const ModelContainer& model,
                   const char* path);

// The action of the first held key in order of precedence.
KeyAction heldKeyAction(const KeyStateReceiver& keys);

// Carries out one frame's key action.
void carryOutKeyAction(KeyAction action, ViewerScene& scene, const Vec3& viewCentre,
                       RenderLoopState& state);

// Walk mode: the camera collides with the model and falls; it takes the
// application's selector reference. Nothing happens without one.
void enterWalkMode(ViewerScene& scene);

// Sets the caption when the driver's frame rate differs from the one shown.
void updateCaption(ViewerScene& scene, RenderLoopState& state, const char* path);

// "larkmesh:ViduVezi@ octree [DRIVER] FPS:N - PATH", each byte of the path
// widened to one character.
std::wstring windowCaption(const wchar_t* driverName, irr::s32 fps, const char* path);
