// The interactive phase: frames drawn until the window closes, the keys the
// first-person camera does not handle itself, and the window caption.
//
// The keys of the first-person camera's own set act in every frame they are
// held, only the first held one of them. The viewer's later keys (F, M, F12)
// act once per press, when the key goes down.
#pragma once

#include <irrlicht.h>

#include <string>

#include "app/key_state_receiver.h"
#include "app/viewer_scene.h"
#include "app/window_title.h"

// What the loop keeps from frame to frame.
struct RenderLoopState {
    float verticalStep = 0.5f;  // how far the up and down keys move the camera per frame
    irr::s32 shownFps = -1;     // the frame rate in the caption; -1 before the first
    unsigned nextPicture = 1;   // the number F12 tries first
    WindowTitle title;
};

// The keys that act once per press.
constexpr irr::EKEY_CODE kFrameKey = irr::KEY_KEY_F;
constexpr irr::EKEY_CODE kOrbitKey = irr::KEY_KEY_M;
constexpr irr::EKEY_CODE kPictureKey = irr::KEY_F12;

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
void runRenderLoop(ViewerScene& scene, KeyStateReceiver& keys, const ModelContainer& model,
                   const char* path);

// The action of the first held key in order of precedence.
KeyAction heldKeyAction(const KeyStateReceiver& keys);

// Carries out one frame's key action. END also gives the first-person camera
// its starting move speed back; near and far stay as framing left them.
void carryOutKeyAction(KeyAction action, ViewerScene& scene, const Vec3& viewCentre,
                       RenderLoopState& state);

// Carries out F and the orbit toggle when they were pressed since the last
// frame; returns whether F12 was, asking for a picture of the next frame.
bool carryOutKeyPresses(KeyStateReceiver& keys, ViewerScene& scene);

// Walk mode: the camera collides with the model and falls; it takes the
// application's selector reference. Nothing happens without one.
void enterWalkMode(ViewerScene& scene);

// Sets the caption when the driver's frame rate differs from the one shown.
void updateCaption(ViewerScene& scene, RenderLoopState& state, const char* path);

// "larkmesh:ViduVezi@ octree [DRIVER] FPS:N - PATH", the path decoded as
// UTF-8 where it is (pathCharacters).
std::wstring windowCaption(const wchar_t* driverName, irr::s32 fps, const char* path);
