/*
 * Runs the viewer's main loop. On each round with the window active it follows the window size,
 * once plays the motion named on the command line, sends keys either to the open motion list or to
 * the held-key actions and the once-per-press bindings, advances playback, draws the frame and its
 * overlays (with a picture when one was asked for), and refreshes the caption when the frame rate
 * changes. Held keys are looked up in a precedence table, so at most one held action runs per
 * frame; presses run through a second table in table order. The motion files are read lazily by
 * modelWithMotions the first time a key needs them. When the loop ends, playback stops, mouse
 * forwarding is cleared and the window title is closed.
 */
#include "app/render_loop.h"

#include <unistd.h>

#include <cstdio>
#include <utility>

#include "app/backdrop.h"
#include "app/camera_modes.h"
#include "app/keys_overlay.h"
#include "app/main_body.h"
#include "app/model_stepping.h"
#include "app/picture.h"
#include "app/shading.h"
#include "app/run_context.h"
#include "formats/editor_motion/editor_motion_files.h"
#include "formats/skeleton/motion_references.h"

using irr::core::vector3df;

namespace {

// While the window is inactive, each round sleeps this long and skips input, playback and drawing.
const irr::u32 kInactiveSleepMs = 100;
const irr::video::SColor kClearColour(0xFF7F7F7F);

struct KeyBinding {
    irr::EKEY_CODE key;
    KeyAction action;
};

// heldKeyAction returns the action of the first held key in this order, so Tab wins over every key
// below it, and Shift and Page Up both move the camera up.
const KeyBinding kKeyPrecedence[] = {
    {irr::KEY_TAB, KeyAction::ToggleWireframe},
    {irr::KEY_HOME, KeyAction::HomeView},
    {irr::KEY_END, KeyAction::ModelView},
    {irr::KEY_LSHIFT, KeyAction::Up},
    {irr::KEY_LCONTROL, KeyAction::Down},
    {irr::KEY_PRIOR, KeyAction::Up},
    {irr::KEY_NEXT, KeyAction::Down},
    {irr::KEY_F7, KeyAction::LongerStep},
    {irr::KEY_F8, KeyAction::ShorterStep},
    {irr::KEY_KEY_O, KeyAction::WalkMode},
};

// The posed node, while there is one, follows the octree node.
void toggleWireframe(ViewerScene& scene)
{
    // Nothing is done without a node or a material. The new state is the opposite of material 0's
    // and is set on every material, so materials that disagreed end up alike.
    if (!scene.octreeNode || scene.octreeNode->getMaterialCount() == 0)
        return;
    const bool wireframe = !scene.octreeNode->getMaterial(0).Wireframe;
    scene.octreeNode->setMaterialFlag(irr::video::EMF_WIREFRAME, wireframe);
    if (scene.posedNode)
        scene.posedNode->setMaterialFlag(irr::video::EMF_WIREFRAME, wireframe);
}

// The starting field of view comes back with the starting views.
void showHomeView(irr::scene::ICameraSceneNode& camera)
{
    placeCamera(camera, vector3df(0.0f, 3.0f, -10.0f), vector3df(0.0f, 2.0f, 0.0f));
    camera.setFOV(kFieldOfView);
}

void moveVertically(irr::scene::ICameraSceneNode& camera, float distance)
{
    const vector3df position = camera.getPosition();
    camera.setPosition(vector3df(position.X, position.Y + distance, position.Z));
}

void showModelView(ViewerScene& scene, const Vec3& viewCentre)
{
    placeCameraAtModel(*scene.camera, viewCentre);
    scene.camera->setFOV(kFieldOfView);
    // The move speed is reset only when the camera has first-person controls.
    if (irr::scene::ISceneNodeAnimatorCameraFPS* controls = firstPersonControls(*scene.camera))
        controls->setMoveSpeed(kStartMoveSpeed);
}

// Each of these one-line wrappers gives an action the Viewer-only signature that kKeyPresses
// needs.
void frameShownModel(Viewer& viewer) { frameModel(viewer.scene, viewer.keys); }
void toggleOrbit(Viewer& viewer) { toggleOrbitMode(viewer.scene, viewer.keys); }
void toggleShadingKey(Viewer& viewer) { toggleShading(viewer.scene); }
void togglePanel(Viewer& viewer) { viewer.state.panelShown = !viewer.state.panelShown; }
void nextModel(Viewer& viewer) { stepModel(viewer, 1); }
void previousModel(Viewer& viewer) { stepModel(viewer, -1); }
void askForPicture(Viewer& viewer) { viewer.state.pictureAsked = true; }
void toggleKeysOverlay(Viewer& viewer) { viewer.state.keysShown = !viewer.state.keysShown; }
void toggleBackdropKey(Viewer& viewer) { toggleBackdrop(viewer); }
void showFront(Viewer& viewer) { frameModelFrom(viewer.scene, viewer.keys, frontDirection()); }
void showRightSide(Viewer& viewer) { frameModelFrom(viewer.scene, viewer.keys, rightSideDirection()); }
void showTop(Viewer& viewer) { frameModelFrom(viewer.scene, viewer.keys, topDirection()); }
void showOppositeSide(Viewer& viewer)
{
    frameModelFrom(viewer.scene, viewer.keys, -currentViewSide(viewer.scene));
}

irr::u32 timeNow(const Viewer& viewer) { return viewer.scene.device->getTimer()->getTime(); }

// The motion files are read when a motion key is first pressed; what cannot
// be read is said on standard error, one line each.
ModelContainer& modelWithMotions(Viewer& viewer)
{
    if (!viewer.playback.motionsRead) {
        // The flag is set before reading, so files that fail to read are not tried again on later
        // presses.
        viewer.playback.motionsRead = true;
        std::vector<std::string> warnings;
        // Both readers add to the same warnings list, which is printed after both have run.
        loadMotions(viewer.model, warnings);
        addEditorMotions(viewer.model, viewer.modelPath, viewerOptions.motions, warnings);
        for (const std::string& warning : warnings)
            std::fprintf(stderr, "meshlark: %s: warning: %s\n", viewer.modelPath.c_str(), warning.c_str());
        // The engine's clock stands still between frames: brought up to now,
        // a motion started after a long read starts from here, not seconds
        // into itself (a short one would be over before it is shown).
        viewer.scene.device->getTimer()->tick();
    }
    return viewer.model;
}

// The motion files are read before the clock is read (arguments are
// evaluated in no set order).
void playOrPauseMotion(Viewer& viewer)
{
    ModelContainer& model = modelWithMotions(viewer);
    playOrPause(viewer.playback, viewer.scene, model, timeNow(viewer));
}
void nextMotion(Viewer& viewer)
{
    ModelContainer& model = modelWithMotions(viewer);
    selectMotion(viewer.playback, viewer.scene, model, 1, timeNow(viewer));
}
void previousMotion(Viewer& viewer)
{
    ModelContainer& model = modelWithMotions(viewer);
    selectMotion(viewer.playback, viewer.scene, model, -1, timeNow(viewer));
}
// These calls read no clock, so argument order does not matter here.
void stepForward(Viewer& viewer) { stepKey(viewer.playback, viewer.scene, modelWithMotions(viewer), 1); }
void stepBack(Viewer& viewer) { stepKey(viewer.playback, viewer.scene, modelWithMotions(viewer), -1); }
// Bones, speed and the R key only read the model's skeleton; the bone and speed keys do not
// trigger the motion-file read.
void toggleBonesKey(Viewer& viewer) { toggleBones(viewer.playback, viewer.model); }
void openMotionListKey(Viewer& viewer) { openViewerMotionList(viewer, modelWithMotions(viewer)); }
void fasterKey(Viewer& viewer) { changeSpeed(viewer.playback, 1); }
void slowerKey(Viewer& viewer) { changeSpeed(viewer.playback, -1); }
void loopingKey(Viewer& viewer)
{
    ModelContainer& model = modelWithMotions(viewer);
    toggleLooping(viewer.playback, model, timeNow(viewer));
}

// The keys that act once per press, and what they do.
struct KeyPressBinding {
    irr::EKEY_CODE key;
    void (*act)(Viewer& viewer);
};

// carryOutKeyPresses walks this table in order, so presses in one frame act in table order, not in
// the order they were typed. The numpad keys are second bindings for the same view actions.
const KeyPressBinding kKeyPresses[] = {
    {kFrameKey, frameShownModel},
    {kOrbitKey, toggleOrbit},
    {kShadingKey, toggleShadingKey},
    {kPanelKey, togglePanel},
    {kNextModelKey, nextModel},
    {kPreviousModelKey, previousModel},
    {kPictureKey, askForPicture},
    {kPlayKey, playOrPauseMotion},
    {kNextMotionKey, nextMotion},
    {kPreviousMotionKey, previousMotion},
    {kStepForwardKey, stepForward},
    {kStepBackKey, stepBack},
    {kBonesKey, toggleBonesKey},
    {kMotionListKey, openMotionListKey},
    {kFasterKey, fasterKey},
    {kSlowerKey, slowerKey},
    {kLoopingKey, loopingKey},
    {kBackdropKey, toggleBackdropKey},
    {kKeysOverlayKey, toggleKeysOverlay},
    {kFrontViewKey, showFront},
    {irr::KEY_NUMPAD1, showFront},
    {kRightViewKey, showRightSide},
    {irr::KEY_NUMPAD3, showRightSide},
    {kTopViewKey, showTop},
    {irr::KEY_NUMPAD7, showTop},
    {kOppositeViewKey, showOppositeSide},
    {irr::KEY_NUMPAD9, showOppositeSide},
};

irr::scene::ICameraSceneNode& activeCamera(ViewerScene& scene)
{
    // While an orbit camera exists it is the active one, and the head light follows it.
    return scene.orbitCamera ? *scene.orbitCamera : *scene.camera;
}

void drawPanel(Viewer& viewer)
{
    irr::gui::IGUIEnvironment* gui = viewer.scene.device->getGUIEnvironment();
    irr::gui::IGUIFont* font = gui ? gui->getBuiltInFont() : nullptr;
    if (!font)
        return;
    // The playback lines are added after the model's facts, and only when they are not empty.
    std::vector<std::wstring> lines =
        infoPanelLines(viewer.facts, viewer.scene.driver->getName(), viewer.scene.driver->getFPS());
    const std::wstring playing = playbackPanelLine(viewer.playback, viewer.model);
    if (!playing.empty())
        lines.push_back(playing);
    const std::wstring speed = playbackSpeedPanelLine(viewer.playback, viewer.model);
    if (!speed.empty())
        lines.push_back(speed);
    drawInfoPanel(*viewer.scene.driver, *font, lines);
}

irr::gui::IGUIFont* builtInFont(Viewer& viewer)
{
    irr::gui::IGUIEnvironment* gui = viewer.scene.device->getGUIEnvironment();
    return gui ? gui->getBuiltInFont() : nullptr;
}

// The grid under the main body of the mesh shown, worked out again only
// when another mesh is shown.
const GroundGrid& groundGrid(Viewer& viewer)
{
    // The grid is cached by mesh pointer. A missing mesh, or one with no main-body points, gives
    // an empty grid.
    const irr::scene::IMesh* mesh = viewer.scene.octreeNode ? viewer.scene.octreeNode->getMesh() : nullptr;
    if (mesh != viewer.state.groundMesh) {
        viewer.state.groundMesh = mesh;
        viewer.state.ground = GroundGrid();
        const std::vector<vector3df> points =
            mesh ? mainBodyPoints(*mesh, viewer.scene.effectMeshes) : std::vector<vector3df>();
        if (!points.empty()) {
            // The box starts at the first point so that it does not also enclose the origin.
            irr::core::aabbox3df box(points.front());
            for (const vector3df& p : points)
                box.addInternalPoint(p);
            viewer.state.ground = groundGridUnder(box);
        }
    }
    return viewer.state.ground;
}

// The hint shows from the first frame drawn until its time is up or a key is
// pressed.
bool hintShows(Viewer& viewer)
{
    RenderLoopState& state = viewer.state;
    const irr::u32 now = timeNow(viewer);
    // A hintEnds of zero means no frame has been drawn yet, so the timer starts on the first call.
    // This function only ever clears hintShown, and nothing here sets it again.
    if (state.hintEnds == 0)
        state.hintEnds = now + kStartHintMilliseconds;
    if (viewer.keys.takeAnyKeyPress() || now >= state.hintEnds)
        state.hintShown = false;
    return state.hintShown;
}

void drawOverlays(Viewer& viewer)
{
    irr::gui::IGUIFont* font = builtInFont(viewer);
    if (!font)
        return;
    if (hintShows(viewer))
        drawStartHint(*viewer.scene.driver, *font);
    if (viewer.state.keysShown)
        drawKeysOverlay(*viewer.scene.driver, *font);
}

// The picture is read after the scene and the panel are drawn and before the
// frame is shown.
void drawFrame(Viewer& viewer)
{
    ViewerScene& scene = viewer.scene;
    if (scene.headLight)
        followCamera(*scene.headLight, activeCamera(scene));
    // Colour and depth are cleared to mid grey.
    scene.driver->beginScene(true, true, kClearColour, irr::video::SExposedVideoData(), nullptr);
    // The gradient is drawn before the scene so that the scene covers it. The ground grid comes
    // after drawAll, over the scene.
    if (viewer.state.plainBackdrop)
        drawBackdropGradient(*scene.driver);
    scene.sceneManager->drawAll();
    if (viewer.state.plainBackdrop)
        drawGroundGrid(*scene.driver, groundGrid(viewer));
    // The bone crosses are sized by the diagonal of the octree mesh's bounding box, which is the
    // rest pose's box.
    if (viewer.playback.bonesShown && scene.octreeNode && scene.octreeNode->getMesh())
        drawBones(viewer.playback, *scene.driver, viewer.model,
                  scene.octreeNode->getMesh()->getBoundingBox().getExtent().getLength());
    if (viewer.state.panelShown)
        drawPanel(viewer);
    drawOpenMotionList(viewer);
    drawOverlays(viewer);
    // The picture is taken after the panel, the motion list and the overlays, so they appear in
    // it, and before endScene shows the frame.
    if (viewer.state.pictureAsked)
        takePicture(*scene.driver, *scene.device->getFileSystem(), viewer.modelPath.c_str(),
                    viewer.state.nextPicture);
    // The request is cleared even when the picture failed, so one press makes at most one attempt.
    viewer.state.pictureAsked = false;
    scene.driver->endScene();
}

}  // namespace

Viewer viewerOf(ViewerScene& scene, KeyStateReceiver& keys, ModelContainer& model, SceneMeshBuilder& builder,
                const std::string& modelPath)
{
    // modelPath fills two members; the model's facts are worked out once here, and the last three
    // members start value-initialized.
    return Viewer{scene, keys, model, builder, modelPath, modelPath, modelFacts(model, scene.textureHandles),
                  {}, {}, {}};
}

KeyAction heldKeyAction(const KeyStateReceiver& keys)
{
    // Only the first held key in precedence order acts, so at most one held action runs per frame.
    for (const KeyBinding& binding : kKeyPrecedence)
        if (keys.isKeyDown(binding.key))
            return binding.action;
    return KeyAction::None;
}

void carryOutKeyAction(KeyAction action, ViewerScene& scene, const Vec3& viewCentre,
                       RenderLoopState& state)
{
    // The loop calls this every frame with the held action, so Up, Down and the step keys act on
    // each frame the key is held.
    switch (action) {
    case KeyAction::None:
        break;
    case KeyAction::ToggleWireframe:
        toggleWireframe(scene);
        break;
    case KeyAction::HomeView:
        showHomeView(*scene.camera);
        break;
    case KeyAction::ModelView:
        showModelView(scene, viewCentre);
        break;
    case KeyAction::Up:
        moveVertically(*scene.camera, state.verticalStep);
        break;
    case KeyAction::Down:
        moveVertically(*scene.camera, -state.verticalStep);
        break;
    case KeyAction::LongerStep:
        // Steps multiply on each frame held: a step of 1 held for three frames becomes 1000.
        state.verticalStep *= 10.0f;
        break;
    case KeyAction::ShorterStep:
        state.verticalStep *= 0.1f;
        break;
    case KeyAction::WalkMode:
        enterWalkMode(scene);
        break;
    }
}

void carryOutKeyPresses(Viewer& viewer)
{
    // Every queued press of a key acts, so two presses within one frame act twice.
    for (const KeyPressBinding& binding : kKeyPresses)
        while (viewer.keys.takeKeyPress(binding.key))
            binding.act(viewer);
}

void toggleBackdrop(Viewer& viewer)
{
    viewer.state.plainBackdrop = !viewer.state.plainBackdrop;
    // The sky box is hidden under the plain backdrop. Without a sky box only the flag changes.
    if (viewer.scene.skyBox)
        viewer.scene.skyBox->setVisible(!viewer.state.plainBackdrop);
}

void followWindowSize(Viewer& viewer)
{
    ViewerScene& scene = viewer.scene;
    const irr::core::dimension2d<irr::u32> size = scene.driver->getScreenSize();
    // A zero size, as when the window is minimised, is ignored: it keeps the last size and never
    // divides by zero below.
    if (size == viewer.state.screenSize || size.Width == 0 || size.Height == 0)
        return;
    viewer.state.screenSize = size;
    // The engine records the new size but keeps mapping the scene to the old
    // one until it is told the view port again.
    scene.driver->setViewPort(irr::core::recti(0, 0, static_cast<irr::s32>(size.Width), static_cast<irr::s32>(size.Height)));
    // At 1280 by 720 this gives about 1.78.
    const float aspectRatio = static_cast<float>(size.Width) / static_cast<float>(size.Height);
    // The inactive camera is updated too, so switching cameras keeps the right proportions.
    for (irr::scene::ICameraSceneNode* camera : {scene.camera, scene.orbitCamera})
        if (camera)
            camera->setAspectRatio(aspectRatio);
}

void toggleShading(ViewerScene& scene)
{
    scene.shadeEverything = !scene.shadeEverything;
    // shadeModel applies the flag just flipped to the scene.
    shadeModel(scene);
}

std::wstring windowCaption(const wchar_t* driverName, irr::s32 fps, const char* path)
{
    std::wstring caption = L"larkmesh:ViduVezi@ octree [";
    caption += driverName;
    caption += L"] FPS:";
    caption += std::to_wstring(fps);
    caption += L" - ";
    caption += pathCharacters(path);
    return caption;
}

void updateCaption(ViewerScene& scene, RenderLoopState& state, const char* path)
{
    const irr::s32 fps = scene.driver->getFPS();
    // The title is rewritten only when the frame rate changes, not on every frame.
    if (fps == state.shownFps)
        return;
    showWindowCaption(state.title, *scene.device, windowCaption(scene.driver->getName(), fps, path));
    state.shownFps = fps;
}

void runRenderLoop(Viewer& viewer)
{
    ViewerScene& scene = viewer.scene;
    // On the console only: logs and pipes that collect standard error get
    // only the viewer's reports.
    if (::isatty(STDERR_FILENO))
        std::fprintf(stderr, "%s\n", kStartHintLine);
    viewer.keys.startTypingAfter(kMotionListKey);
    // This is true only when a motion name was given on the command line.
    bool motionAsked = !viewerOptions.motion.empty();
    while (scene.device->run()) {
        if (!scene.device->isWindowActive()) {
            scene.device->sleep(kInactiveSleepMs, false);
            continue;
        }
        followWindowSize(viewer);
        // --motion plays from the first frame shown, not from before.
        if (std::exchange(motionAsked, false)) {
            ModelContainer& model = modelWithMotions(viewer);
            playMotionNamed(viewer.playback, scene, model, viewerOptions.motion, timeNow(viewer));
        }
        // While the motion list is open it takes the keys; held-key actions and the press table
        // are skipped for that frame.
        if (viewer.motionList.open) {
            takeMotionListKeys(viewer, timeNow(viewer));
        } else {
            carryOutKeyAction(heldKeyAction(viewer.keys), scene, viewer.model.viewCentre, viewer.state);
            carryOutKeyPresses(viewer);
        }
        // Playback advances before drawing, so the frame shows the pose at this moment.
        advancePlayback(viewer.playback, viewer.model, timeNow(viewer));
        drawFrame(viewer);
        updateCaption(scene, viewer.state, viewer.modelPath.c_str());
    }
    // Playback stops when the device stops running, and the posed node goes with it.
    stopPlayback(viewer.playback, scene);
    viewer.keys.forwardMouse(nullptr);
    closeWindowTitle(viewer.state.title);
}
