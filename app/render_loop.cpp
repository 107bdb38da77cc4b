#include "app/render_loop.h"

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
    camera.setPosition(vector3df(0.0f, 3.0f, -10.0f));
    camera.setTarget(vector3df(0.0f, 2.0f, 0.0f));
}

void moveVertically(irr::scene::ICameraSceneNode& camera, float distance)
{
    const vector3df position = camera.getPosition();
    camera.setPosition(vector3df(position.X, position.Y + distance, position.Z));
}

void drawFrame(ViewerScene& scene)
{
    scene.driver->beginScene(true, true, kClearColour, irr::video::SExposedVideoData(), nullptr);
    scene.sceneManager->drawAll();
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
        placeCameraAtModel(*scene.camera, viewCentre);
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
    // Byte for byte: each byte becomes the character of the same number.
    for (const unsigned char* byte = reinterpret_cast<const unsigned char*>(path); *byte; ++byte)
        caption += static_cast<wchar_t>(*byte);
    return caption;
}

void updateCaption(ViewerScene& scene, RenderLoopState& state, const char* path)
{
    const irr::s32 fps = scene.driver->getFPS();
    if (fps == state.shownFps)
        return;
    scene.device->setWindowCaption(windowCaption(scene.driver->getName(), fps, path).c_str());
    state.shownFps = fps;
}

void runRenderLoop(ViewerScene& scene, const KeyStateReceiver& keys, const ModelContainer& model,
                   const char* path)
{
    RenderLoopState state;
    while (scene.device->run()) {
        if (!scene.device->isWindowActive()) {
            scene.device->sleep(kInactiveSleepMs, false);
            continue;
        }
        carryOutKeyAction(heldKeyAction(keys), scene, model.viewCentre, state);
        drawFrame(scene);
        updateCaption(scene, state, path);
    }
}
