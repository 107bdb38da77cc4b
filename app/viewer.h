// What the render loop works on: the scene, the keys, the model shown and the
// state kept from frame to frame.
#pragma once

#include <irrlicht.h>

#include <string>

#include "app/backdrop.h"
#include "app/info_panel.h"
#include "app/key_state_receiver.h"
#include "app/motion_list.h"
#include "app/motion_playback.h"
#include "app/viewer_scene.h"
#include "app/window_title.h"
#include "model/model_container.h"
#include "scene/scene_mesh_builder.h"

// What the loop keeps from frame to frame.
struct RenderLoopState {
    float verticalStep = 0.5f;  // how far the up and down keys move the camera per frame
    irr::s32 shownFps = -1;     // the frame rate in the caption; -1 before the first
    unsigned nextPicture = 1;   // the number F12 tries first
    bool pictureAsked = false;  // F12 was pressed: a picture of the next frame
    bool panelShown = false;    // I
    bool keysShown = false;     // H
    bool plainBackdrop = false; // G
    bool hintShown = true;      // until a key is pressed or its time is up
    irr::u32 hintEnds = 0;      // device time; 0 before the first frame drawn
    irr::core::dimension2d<irr::u32> screenSize;  // the picture's size in the last frame
    const irr::scene::IMesh* groundMesh = nullptr;  // the mesh ground was worked out for
    GroundGrid ground;                              // under its main body
    WindowTitle title;
};

struct Viewer {
    ViewerScene& scene;
    KeyStateReceiver& keys;
    ModelContainer& model;     // the model shown; N and P load others into it
    SceneMeshBuilder& builder;
    std::string modelPath;     // of the model shown, for the caption and pictures
    std::string steppedPath;   // the file N or P opened last, loaded or not
    ModelFacts facts;          // of the model shown, for the panel
    RenderLoopState state;
    MotionPlayback playback;   // K, [, ], ., , B, =, - and R
    MotionList motionList;     // J
};

// A viewer of the model set up in the scene, with the path it was opened by.
Viewer viewerOf(ViewerScene& scene, KeyStateReceiver& keys, ModelContainer& model, SceneMeshBuilder& builder,
                const std::string& modelPath);
