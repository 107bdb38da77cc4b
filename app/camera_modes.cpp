#include "app/camera_modes.h"

#include <algorithm>
#include <cmath>

#include "app/main_body.h"

using irr::scene::ICameraSceneNode;
using irr::scene::ISceneNodeAnimatorCameraMaya;

namespace {

// Degrees the orbit turns for a drag across the whole window.
const float kOrbitRotateSpeed = -360.0f;
// Distances the orbit zooms and pans for a drag across the whole window, in
// framed distances.
const float kOrbitZoomFactor = 2.0f;
const float kOrbitPanFactor = 2.0f;

ISceneNodeAnimatorCameraMaya* orbitControls(ICameraSceneNode& camera)
{
    return static_cast<ISceneNodeAnimatorCameraMaya*>(animatorOfType(camera, irr::scene::ESNAT_CAMERA_MAYA));
}

irr::u32 timeNow(ViewerScene& scene) { return scene.device->getTimer()->getTime(); }

// The engine's orbit camera starts level on the +x side of its target and
// turns only when the mouse drags it: it reads where the pointer is when told
// that the mouse moved, and turns by the pointer's step times its rotate
// speed, about the vertical axis for a step across and up or down for a step
// from top to bottom. A left-button drag made up here, with the rotate speed
// set so that the pointer's step is the wanted turn, turns it.
void dragTurn(ISceneNodeAnimatorCameraMaya& controls, ICameraSceneNode& camera,
              irr::gui::ICursorControl& cursor, irr::u32 now, bool across, float degrees)
{
    const irr::core::vector2df middle(0.5f, 0.5f);
    cursor.setPosition(middle);
    controls.OnEvent(mouseInputEvent(irr::EMIE_MOUSE_MOVED));
    const irr::core::vector2df start = cursor.getRelativePosition();
    controls.OnEvent(mouseInputEvent(irr::EMIE_LMOUSE_PRESSED_DOWN));
    controls.animateNode(&camera, now);

    cursor.setPosition(across ? irr::core::vector2df(0.6f, 0.5f) : irr::core::vector2df(0.5f, 0.6f));
    controls.OnEvent(mouseInputEvent(irr::EMIE_MOUSE_MOVED));
    const irr::core::vector2df step = start - cursor.getRelativePosition();
    const float stepLength = across ? step.X : step.Y;
    const float rotateSpeed = controls.getRotateSpeed();
    if (stepLength != 0.0f)
        controls.setRotateSpeed(degrees / stepLength);
    controls.OnEvent(mouseInputEvent(irr::EMIE_LMOUSE_LEFT_UP));
    controls.animateNode(&camera, now);
    controls.setRotateSpeed(rotateSpeed);
}

// From the +x side to the framed one: turning the camera about the vertical
// axis by positive degrees takes it from +x towards -z (a quarter turn), so
// the framed side's bearing is measured that way; then up by its elevation.
// The pointer ends in the middle of the window.
void turnToFramedSide(ISceneNodeAnimatorCameraMaya& controls, ICameraSceneNode& camera,
                      irr::gui::ICursorControl& cursor, irr::u32 now, const irr::core::vector3df& side)
{
    const double toDegrees = 180.0 / irr::core::PI64;
    const float bearing = static_cast<float>(std::atan2(-double{side.Z}, double{side.X}) * toDegrees);
    const float elevation = static_cast<float>(
        std::asin(std::max(-1.0, std::min(1.0, double{side.Y} / double{side.getLength()}))) * toDegrees);
    dragTurn(controls, camera, cursor, now, true, bearing);
    dragTurn(controls, camera, cursor, now, false, elevation);
    cursor.setPosition(0.5f, 0.5f);
}

// The engine hands the mouse to the active camera of its input scene. In
// orbit mode an empty scene takes that place, and the receiver passes the
// mouse on to the orbit camera with the middle and right buttons exchanged.
void routeMouseToOrbit(ViewerScene& scene, KeyStateReceiver& keys, ISceneNodeAnimatorCameraMaya* controls)
{
    irr::scene::ISceneManager* empty = scene.sceneManager->createNewSceneManager(false);
    scene.device->setInputReceivingSceneManager(empty);
    empty->drop();
    keys.forwardMouse(controls);
}

void removeOrbitCamera(ViewerScene& scene, KeyStateReceiver& keys)
{
    keys.forwardMouse(nullptr);
    scene.sceneManager->setActiveCamera(scene.camera);
    scene.orbitCamera->remove();
    scene.orbitCamera = nullptr;
}

// The first-person controls heard nothing while orbit mode was on: keys let go
// since then would stay held, and their clock would count the whole time as
// one step. They get every key of their map up, a look at the centred pointer
// and a fresh clock, then the keys that are held now.
void resumeFirstPersonControls(ViewerScene& scene, const KeyStateReceiver& keys)
{
    irr::scene::ISceneNodeAnimatorCameraFPS* controls = firstPersonControls(*scene.camera);
    if (!controls)
        return;
    const irr::core::array<irr::SKeyMap>& keyMap = controls->getKeyMap();
    for (irr::u32 i = 0; i < keyMap.size(); ++i)
        controls->OnEvent(keyInputEvent(keyMap[i].KeyCode, false));
    controls->OnEvent(mouseInputEvent(irr::EMIE_MOUSE_MOVED));
    controls->animateNode(scene.camera, timeNow(scene));
    for (irr::u32 i = 0; i < keyMap.size(); ++i)
        if (keys.isKeyDown(keyMap[i].KeyCode))
            controls->OnEvent(keyInputEvent(keyMap[i].KeyCode, true));
}

}  // namespace

bool frameOfModel(const ViewerScene& scene, const irr::core::vector3df& towardsCamera, Framing& framing)
{
    // The node stands at the origin unscaled: mesh coordinates are scene
    // coordinates.
    if (!scene.octreeNode || !scene.octreeNode->getMesh())
        return false;
    const std::vector<irr::core::vector3df> points = mainBodyPoints(*scene.octreeNode->getMesh(), scene.effectMeshes);
    if (points.empty())
        return false;
    framing = framePoints(points, towardsCamera, scene.camera->getAspectRatio());
    return true;
}

void frameModel(ViewerScene& scene, KeyStateReceiver& keys) { frameModelFrom(scene, keys, framingDirection()); }

irr::core::vector3df currentViewSide(const ViewerScene& scene)
{
    const ICameraSceneNode& camera = scene.orbitCamera ? *scene.orbitCamera : *scene.camera;
    irr::core::vector3df side = camera.getAbsolutePosition() - camera.getTarget();
    if (side.getLength() == 0.0f)
        return framingDirection();
    return side.normalize();
}

void frameModelFrom(ViewerScene& scene, KeyStateReceiver& keys, const irr::core::vector3df& towardsCamera)
{
    Framing framing;
    if (!frameOfModel(scene, towardsCamera, framing))
        return;
    if (scene.orbitCamera) {
        removeOrbitCamera(scene, keys);
        enterOrbitMode(scene, keys, framing);
    } else {
        placeFirstPersonCamera(*scene.camera, framing);
    }
}

void toggleOrbitMode(ViewerScene& scene, KeyStateReceiver& keys)
{
    if (scene.orbitCamera) {
        leaveOrbitMode(scene, keys);
        return;
    }
    Framing framing;
    if (frameOfModel(scene, framingDirection(), framing))
        enterOrbitMode(scene, keys, framing);
}

void placeFirstPersonCamera(ICameraSceneNode& camera, const Framing& framing)
{
    placeCamera(camera, framing.position, framing.target);
    camera.setFOV(framing.fieldOfView);
    camera.setNearValue(framing.nearValue);
    camera.setFarValue(framing.farValue);
    if (irr::scene::ISceneNodeAnimatorCameraFPS* controls = firstPersonControls(camera))
        controls->setMoveSpeed(framing.moveSpeed);
}

void enterOrbitMode(ViewerScene& scene, KeyStateReceiver& keys, const Framing& framing)
{
    ICameraSceneNode* orbit = scene.sceneManager->addCameraSceneNodeMaya(
        nullptr, kOrbitRotateSpeed, kOrbitZoomFactor * framing.distance,
        kOrbitPanFactor * framing.distance, -1, framing.distance, true);
    orbit->setFOV(framing.fieldOfView);
    orbit->setNearValue(framing.nearValue);
    orbit->setFarValue(framing.orbitFarValue);
    orbit->setTarget(framing.target);
    scene.orbitCamera = orbit;

    ISceneNodeAnimatorCameraMaya* controls = orbitControls(*orbit);
    irr::gui::ICursorControl* cursor = scene.device->getCursorControl();
    if (controls && cursor)
        turnToFramedSide(*controls, *orbit, *cursor, timeNow(scene), framing.position - framing.target);
    routeMouseToOrbit(scene, keys, controls);
    if (cursor)
        cursor->setVisible(true);
}

void leaveOrbitMode(ViewerScene& scene, KeyStateReceiver& keys)
{
    removeOrbitCamera(scene, keys);
    scene.device->setInputReceivingSceneManager(nullptr);
    if (irr::gui::ICursorControl* cursor = scene.device->getCursorControl()) {
        cursor->setPosition(0.5f, 0.5f);
        cursor->setVisible(false);
    }
    resumeFirstPersonControls(scene, keys);
}
