#include "app/render_loop.h"

#include "app/camera_modes.h"
#include "app/picture.h"

using irr::core::vector3df;

namespace {

const irr::u32 kInactiveSleepMs = 100;
const irr::video::SColor kClearColour(0xFF7F7F7F);

struct KeyBinding {
    irr::EKEY_CODE key;
    KeyAction action;
};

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

void toggleWireframe(irr::scene::IMeshSceneNode* node)
{
    if (!node || node->getMaterialCount() == 0)
        return;
    node->setMaterialFlag(irr::video::EMF_WIREFRAME, !node->getMaterial(0).Wireframe);
}

void showHomeView(irr::scene::ICameraSceneNode& camera)
{
    placeCamera(camera, vector3df(0.0f, 3.0f, -10.0f), vector3df(0.0f, 2.0f, 0.0f));
}

void moveVertically(irr::scene::ICameraSceneNode& camera, float distance)
{
    const vector3df position = camera.getPosition();
    camera.setPosition(vector3df(position.X, position.Y + distance, position.Z));
}

void showModelView(ViewerScene& scene, const Vec3& viewCentre)
{
    placeCameraAtModel(*scene.camera, viewCentre);
    if (irr::scene::ISceneNodeAnimatorCameraFPS* controls = firstPersonControls(*scene.camera))
        controls->setMoveSpeed(kStartMoveSpeed);
}

// The picture is read after the scene is drawn and before it is shown.
void drawFrame(ViewerScene& scene, bool withPicture, RenderLoopState& state, const char* path)
{
    scene.driver->beginScene(true, true, kClearColour, irr::video::SExposedVideoData(), nullptr);
    scene.sceneManager->drawAll();
    if (withPicture)
        takePicture(*scene.driver, *scene.device->getFileSystem(), path, state.nextPicture);
    scene.driver->endScene();
}

}  // namespace

KeyAction heldKeyAction(const KeyStateReceiver& keys)
{
    for (const KeyBinding& binding : kKeyPrecedence)
        if (keys.isKeyDown(binding.key))
            return binding.action;
    return KeyAction::None;
}

void carryOutKeyAction(KeyAction action, ViewerScene& scene, const Vec3& viewCentre,
                       RenderLoopState& state)
{
    switch (action) {
    case KeyAction::None:
        break;
    case KeyAction::ToggleWireframe:
        toggleWireframe(scene.octreeNode);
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

bool carryOutKeyPresses(KeyStateReceiver& keys, ViewerScene& scene)
{
    if (keys.takeKeyPress(kFrameKey))
        frameModel(scene, keys);
    if (keys.takeKeyPress(kOrbitKey))
        toggleOrbitMode(scene, keys);
    return keys.takeKeyPress(kPictureKey);
}

void enterWalkMode(ViewerScene& scene)
{
    if (!scene.selector)
        return;
    irr::scene::ISceneNodeAnimator* collision = scene.sceneManager->createCollisionResponseAnimator(
        scene.selector, scene.camera, vector3df(0.3f, 0.9f, 0.3f), vector3df(0.0f, -10.0f, 0.0f),
        vector3df(0.0f, 0.8f, 0.0f), 0.0005f);
    scene.selector->drop();
    scene.selector = nullptr;
    scene.camera->addAnimator(collision);
    collision->drop();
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
    if (fps == state.shownFps)
        return;
    showWindowCaption(state.title, *scene.device, windowCaption(scene.driver->getName(), fps, path));
    state.shownFps = fps;
}

void runRenderLoop(ViewerScene& scene, KeyStateReceiver& keys, const ModelContainer& model,
                   const char* path)
{
    RenderLoopState state;
    while (scene.device->run()) {
        if (!scene.device->isWindowActive()) {
            scene.device->sleep(kInactiveSleepMs, false);
            continue;
        }
        carryOutKeyAction(heldKeyAction(keys), scene, model.viewCentre, state);
        const bool withPicture = carryOutKeyPresses(keys, scene);
        drawFrame(scene, withPicture, state, path);
        updateCaption(scene, state, path);
    }
    keys.forwardMouse(nullptr);
    closeWindowTitle(state.title);
}
