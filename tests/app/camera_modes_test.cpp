// F, orbit mode and the keys that act once per press, on a scene of the
// engine's null device. Events go through the device as the window's would:
// first the viewer's receiver, then the engine's cameras.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "app/camera_modes.h"
#include "app/render_loop.h"
#include "tests/support/box_model.h"
#include "tests/support/model_checks.h"
#include "tests/support/null_scene.h"

using namespace writer;
using irr::core::vector3df;

namespace {

// Within a hundred-thousandth, for values computed twice in single precision.
void expectClose(float actual, float expected, const char* what)
{
    EXPECT_NEAR(actual, expected, std::fabs(expected) * 1e-5f) << what;
}

void expectNear(const vector3df& actual, const vector3df& expected, float tolerance, const char* what)
{
    EXPECT_LE(actual.getDistanceFrom(expected), tolerance)
        << what << ": (" << actual.X << ", " << actual.Y << ", " << actual.Z << ") instead of ("
        << expected.X << ", " << expected.Y << ", " << expected.Z << ")";
}

vector3df direction(const irr::scene::ICameraSceneNode& camera)
{
    return (camera.getTarget() - camera.getAbsolutePosition()).normalize();
}

// A 3 cm box near (5, 1, 2); the file's root box says the model is a point at
// the origin, where the viewer starts.
const irr::core::aabbox3df kBox(5, 1, 2, 5.03f, 1.03f, 2.03f);

class CameraModes : public testing::Test {
protected:
    // One frame's worth of the engine's work: time goes on, animators run.
    void frame()
    {
        scene().device->run();
        scene().sceneManager->drawAll();
    }
    void post(const irr::SEvent& event) { scene().device->postEventFromUser(event); }

    ViewerScene& scene() { return null.scene; }
    irr::scene::ICameraSceneNode& firstPerson() { return *null.scene.camera; }
    irr::gui::ICursorControl& cursor() { return *null.scene.device->getCursorControl(); }
    float moveSpeed() { return firstPersonControls(firstPerson())->getMoveSpeed(); }

    ModelHandle model = mustLoad(boxModel({boxMesh({5, 1, 2}, {5.03f, 1.03f, 2.03f}, "t")}));
    NullScene null{*model};
    const Framing framed = frameBox(kBox, 640.0f / 480.0f);
};

TEST_F(CameraModes, FFramesTheModelFromItsMeshAndEndGoesBack)
{
    frameModel(scene(), null.keys);
    expectNear(firstPerson().getPosition(), framed.position, 1e-5f, "framed position");
    expectNear(firstPerson().getTarget(), framed.target, 1e-5f, "framed target");
    expectClose(firstPerson().getNearValue(), framed.nearValue, "near");
    expectClose(firstPerson().getFarValue(), framed.farValue, "far");
    expectClose(moveSpeed(), framed.moveSpeed, "move speed");
    frame();
    expectNear(direction(firstPerson()), -framingDirection(), 1e-4f, "framed direction after a frame");

    RenderLoopState state;
    carryOutKeyAction(KeyAction::ModelView, scene(), model->viewCentre, state);
    frame();
    expectNear(firstPerson().getPosition(), vector3df(0, 0, 0), 0, "END position");
    expectNear(direction(firstPerson()), vector3df(0, 0, 1), 1e-4f, "END direction after a frame");
    EXPECT_FLOAT_EQ(moveSpeed(), 0.01f);
    expectClose(firstPerson().getNearValue(), framed.nearValue, "near after END");
    expectClose(firstPerson().getFarValue(), framed.farValue, "far after END");
}

// The first-person controls take the looking direction from the target and
// the camera's absolute position: a key that moves the camera holds for one
// frame only if that position is brought up to date at once.
TEST_F(CameraModes, ViewKeysKeepTheirDirectionAfterOneFrame)
{
    RenderLoopState state;
    carryOutKeyAction(KeyAction::HomeView, scene(), model->viewCentre, state);
    frame();
    expectNear(direction(firstPerson()), vector3df(0, -1, 10).normalize(), 1e-4f, "HOME direction");
    carryOutKeyAction(KeyAction::ModelView, scene(), model->viewCentre, state);
    frame();
    expectNear(direction(firstPerson()), vector3df(0, 0, 1), 1e-4f, "END direction");
}

// In walk mode a placement is a jump, not a walk that a wall stops.
TEST(WalkModePlacements, JumpThroughWalls)
{
    const ModelHandle model = mustLoad(boxModel({boxMesh({-20, -20, -6}, {20, 20, -4}, "t")}));
    NullScene null(*model);
    irr::scene::ICameraSceneNode& camera = *null.scene.camera;
    RenderLoopState state;
    carryOutKeyAction(KeyAction::WalkMode, null.scene, model->viewCentre, state);
    placeCamera(camera, vector3df(0, 0, -10), vector3df(0, 0, -9));
    null.scene.device->run();
    null.scene.sceneManager->drawAll();
    ASSERT_LT(camera.getPosition().Z, -9.0f);

    carryOutKeyAction(KeyAction::ModelView, null.scene, model->viewCentre, state);
    null.scene.device->run();
    null.scene.sceneManager->drawAll();
    EXPECT_GT(camera.getPosition().Z, -1.0f) << "END stopped at the wall";
}

TEST_F(CameraModes, OrbitStartsAtTheFramedViewAndGivesTheFirstPersonCameraBack)
{
    placeCamera(firstPerson(), vector3df(1, 2, 3), vector3df(1, 2, 4));
    frame();
    post(keyInputEvent(irr::KEY_KEY_W, true));  // held while orbit mode starts

    toggleOrbitMode(scene(), null.keys);
    ASSERT_NE(scene().orbitCamera, nullptr);
    EXPECT_EQ(scene().sceneManager->getActiveCamera(), scene().orbitCamera);
    EXPECT_TRUE(cursor().isVisible());
    frame();
    expectNear(scene().orbitCamera->getAbsolutePosition(), framed.position, 1e-4f, "orbit position");
    expectNear(scene().orbitCamera->getTarget(), framed.target, 1e-5f, "orbit target");
    expectClose(scene().orbitCamera->getNearValue(), framed.nearValue, "orbit near");

    // Let go while the first-person camera hears nothing.
    post(keyInputEvent(irr::KEY_KEY_W, false));
    toggleOrbitMode(scene(), null.keys);
    EXPECT_EQ(scene().orbitCamera, nullptr);
    EXPECT_EQ(scene().sceneManager->getActiveCamera(), &firstPerson());
    EXPECT_FALSE(cursor().isVisible());
    irr::core::array<irr::scene::ISceneNode*> cameras;
    scene().sceneManager->getSceneNodesFromType(irr::scene::ESNT_CAMERA, cameras);
    EXPECT_EQ(cameras.size(), 1u);

    // W does not stay held for it: the camera stays where it was.
    frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    frame();
    expectNear(firstPerson().getPosition(), vector3df(1, 2, 3), 0, "first-person position");
    expectNear(direction(firstPerson()), vector3df(0, 0, 1), 1e-4f, "first-person direction");
}

// A drag with each button from the framed view: left turns around the centre,
// right zooms, middle pans. The engine's own orbit camera zooms with the
// middle button and pans with the right one; the receiver exchanges them.
TEST_F(CameraModes, OrbitButtonsTurnZoomAndPan)
{
    struct Case {
        const char* button;
        irr::EMOUSE_INPUT_EVENT down, up;
        bool turns, zooms, pans;
    };
    const Case cases[] = {
        {"left", irr::EMIE_LMOUSE_PRESSED_DOWN, irr::EMIE_LMOUSE_LEFT_UP, true, false, false},
        {"right", irr::EMIE_RMOUSE_PRESSED_DOWN, irr::EMIE_RMOUSE_LEFT_UP, false, true, false},
        {"middle", irr::EMIE_MMOUSE_PRESSED_DOWN, irr::EMIE_MMOUSE_LEFT_UP, false, false, true},
    };
    toggleOrbitMode(scene(), null.keys);
    for (const Case& c : cases) {
        frameModel(scene(), null.keys);  // in orbit mode: back to the framed view
        ASSERT_NE(scene().orbitCamera, nullptr);
        irr::scene::ICameraSceneNode& orbit = *scene().orbitCamera;
        frame();
        post(mouseInputEvent(c.down));
        frame();
        cursor().setPosition(0.7f, 0.6f);
        post(mouseInputEvent(irr::EMIE_MOUSE_MOVED));
        frame();
        post(mouseInputEvent(c.up));
        frame();

        const vector3df position = orbit.getAbsolutePosition();
        const float distance = position.getDistanceFrom(orbit.getTarget());
        const float scale = framed.distance;
        EXPECT_EQ(position.getDistanceFrom(framed.position) > 0.05f * scale, c.turns || c.zooms || c.pans)
            << c.button;
        EXPECT_EQ(std::fabs(distance - framed.distance) > 0.05f * scale, c.zooms) << c.button;
        EXPECT_EQ(orbit.getTarget().getDistanceFrom(framed.target) > 0.05f * scale, c.pans) << c.button;
        cursor().setPosition(0.5f, 0.5f);
    }
}

TEST_F(CameraModes, NewKeysActOncePerPress)
{
    Viewer viewer = viewerOf(scene(), null.keys, *model, null.builder, "box.ogf");
    const vector3df elsewhere(7, 7, 7);
    post(keyInputEvent(kFrameKey, true));
    carryOutKeyPresses(viewer);
    EXPECT_FALSE(viewer.state.pictureAsked);
    expectNear(firstPerson().getPosition(), framed.position, 1e-5f, "after F");

    // Held: the engine repeats the down event, the camera is not framed again.
    placeCamera(firstPerson(), elsewhere, elsewhere + vector3df(0, 0, 1));
    post(keyInputEvent(kFrameKey, true));
    carryOutKeyPresses(viewer);
    expectNear(firstPerson().getPosition(), elsewhere, 0, "F held");
    // A tap between two frames still counts.
    post(keyInputEvent(kFrameKey, false));
    post(keyInputEvent(kFrameKey, true));
    post(keyInputEvent(kFrameKey, false));
    carryOutKeyPresses(viewer);
    expectNear(firstPerson().getPosition(), framed.position, 1e-5f, "F tapped");

    post(keyInputEvent(kOrbitKey, true));
    carryOutKeyPresses(viewer);
    EXPECT_NE(scene().orbitCamera, nullptr);
    post(keyInputEvent(kOrbitKey, true));
    carryOutKeyPresses(viewer);
    EXPECT_NE(scene().orbitCamera, nullptr) << "M held turned orbit mode off";
    post(keyInputEvent(kOrbitKey, false));

    // L, I: on with the press, not off again while held.
    for (irr::EKEY_CODE key : {kShadingKey, kPanelKey}) {
        post(keyInputEvent(key, true));
        carryOutKeyPresses(viewer);
        post(keyInputEvent(key, true));
        carryOutKeyPresses(viewer);
    }
    EXPECT_TRUE(scene().shadeEverything);
    EXPECT_TRUE(viewer.state.panelShown);
    for (irr::EKEY_CODE key : {kShadingKey, kPanelKey}) {
        post(keyInputEvent(key, false));
        post(keyInputEvent(key, true));
    }
    carryOutKeyPresses(viewer);
    EXPECT_FALSE(scene().shadeEverything);
    EXPECT_FALSE(viewer.state.panelShown);

    post(keyInputEvent(kPictureKey, true));
    carryOutKeyPresses(viewer);
    EXPECT_TRUE(viewer.state.pictureAsked);
    viewer.state.pictureAsked = false;
    post(keyInputEvent(kPictureKey, true));
    carryOutKeyPresses(viewer);
    EXPECT_FALSE(viewer.state.pictureAsked);
}

TEST(CameraModesWithoutMeshes, FAndOrbitModeLeaveTheCameraAlone)
{
    const ModelHandle model = createModelContainer();
    NullScene null(*model);
    frameModel(null.scene, null.keys);
    toggleOrbitMode(null.scene, null.keys);
    EXPECT_EQ(null.scene.orbitCamera, nullptr);
    EXPECT_EQ(null.scene.camera->getPosition(), vector3df(0, 0, 0));
    EXPECT_FLOAT_EQ(firstPersonControls(*null.scene.camera)->getMoveSpeed(), 0.01f);
}

}  // namespace
