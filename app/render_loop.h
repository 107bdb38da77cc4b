// The interactive phase: frames drawn until the window closes, the keys the
// first-person camera does not handle itself, and the window caption.
//
// The keys of the first-person camera's own set act in every frame they are
// held, only the first held one of them. The viewer's later keys (F, M, L, I,
// N, P, F12) act once per press, when the key goes down.
#pragma once

#include <irrlicht.h>

#include <string>

#include "app/key_state_receiver.h"
#include "app/viewer.h"
#include "app/viewer_scene.h"
#include "app/walk_mode.h"
#include "app/window_title.h"

// The keys that act once per press.
constexpr irr::EKEY_CODE kFrameKey = irr::KEY_KEY_F;
constexpr irr::EKEY_CODE kOrbitKey = irr::KEY_KEY_M;
constexpr irr::EKEY_CODE kShadingKey = irr::KEY_KEY_L;
constexpr irr::EKEY_CODE kPanelKey = irr::KEY_KEY_I;
constexpr irr::EKEY_CODE kNextModelKey = irr::KEY_KEY_N;
constexpr irr::EKEY_CODE kPreviousModelKey = irr::KEY_KEY_P;
constexpr irr::EKEY_CODE kPictureKey = irr::KEY_F12;
constexpr irr::EKEY_CODE kBackdropKey = irr::KEY_KEY_G;
constexpr irr::EKEY_CODE kKeysOverlayKey = irr::KEY_KEY_H;
// The view keys, on the main keys and the number pad as in 3D editors.
constexpr irr::EKEY_CODE kFrontViewKey = irr::KEY_KEY_1;
constexpr irr::EKEY_CODE kRightViewKey = irr::KEY_KEY_3;
constexpr irr::EKEY_CODE kTopViewKey = irr::KEY_KEY_7;
constexpr irr::EKEY_CODE kOppositeViewKey = irr::KEY_KEY_9;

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

// A viewer of the model that setUpScene put in the scene, opened by modelPath.
Viewer viewerOf(ViewerScene& scene, KeyStateReceiver& keys, ModelContainer& model, SceneMeshBuilder& builder,
                const std::string& modelPath);

// Runs frames until the device stops; the window must be closed to end it.
void runRenderLoop(Viewer& viewer);

// The action of the first held key in order of precedence.
KeyAction heldKeyAction(const KeyStateReceiver& keys);

// Carries out one frame's key action. END also gives the first-person camera
// its starting move speed back; near and far stay as framing left them.
void carryOutKeyAction(KeyAction action, ViewerScene& scene, const Vec3& viewCentre,
                       RenderLoopState& state);

// Carries out the keys that act once per press that were pressed since the
// last frame, in the order of their table; F12 asks for a picture of the next
// frame drawn (state.pictureAsked).
void carryOutKeyPresses(Viewer& viewer);

// L: textured meshes shaded too, or back to their plain look.
void toggleShading(ViewerScene& scene);

// G: the sky box or the plain backdrop.
void toggleBackdrop(Viewer& viewer);

// When the window's size changed since the last frame, the cameras take its
// new aspect ratio.
void followWindowSize(Viewer& viewer);

// Sets the caption when the driver's frame rate differs from the one shown.
void updateCaption(ViewerScene& scene, RenderLoopState& state, const char* path);

// "larkmesh:ViduVezi@ octree [DRIVER] FPS:N - PATH", the path decoded as
// UTF-8 where it is (pathCharacters).
std::wstring windowCaption(const wchar_t* driverName, irr::s32 fps, const char* path);
