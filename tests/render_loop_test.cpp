// The render loop's keys and caption, and the key-state receiver, on a scene
// of the engine's null device.
#include <gtest/gtest.h>

#include "app/render_loop.h"
#include "tests/support/model_checks.h"
#include "tests/support/null_scene.h"

using namespace writer;
using irr::core::vector3df;

namespace {

// Each OnEvent call here returns false, which the test name reads as passing the event on to other
// handlers. Any key code inside the table is recorded, whether or not the loop ever acts on it.
TEST(KeyStateReceiver, RecordsEveryKeyAndPassesEveryEventOn)
{
    KeyStateReceiver keys;
    for (irr::EKEY_CODE key : {irr::KEY_TAB, irr::KEY_KEY_X, irr::KEY_OEM_CLEAR, irr::KEY_LBUTTON})
        EXPECT_FALSE(keys.isKeyDown(key));

    EXPECT_FALSE(keys.OnEvent(keyEvent(irr::KEY_KEY_X, true)));  // a key the loop never asks for
    EXPECT_FALSE(keys.OnEvent(keyEvent(irr::KEY_OEM_CLEAR, true)));
    EXPECT_TRUE(keys.isKeyDown(irr::KEY_KEY_X));
    EXPECT_TRUE(keys.isKeyDown(irr::KEY_OEM_CLEAR));
    // A release clears the key that the earlier press set.
    EXPECT_FALSE(keys.OnEvent(keyEvent(irr::KEY_KEY_X, false)));
    EXPECT_FALSE(keys.isKeyDown(irr::KEY_KEY_X));

    // Mouse events reach the camera and are not recorded as keys.
    irr::SEvent mouse;
    // The event is declared without an initialiser, so each mouse field the receiver might read is
    // set by hand to keep the event fully defined.
    mouse.EventType = irr::EET_MOUSE_INPUT_EVENT;
    mouse.MouseInput.Event = irr::EMIE_LMOUSE_PRESSED_DOWN;
    mouse.MouseInput.X = mouse.MouseInput.Y = 0;
    mouse.MouseInput.Wheel = 0;
    mouse.MouseInput.Shift = mouse.MouseInput.Control = false;
    mouse.MouseInput.ButtonStates = irr::EMBSM_LEFT;
    EXPECT_FALSE(keys.OnEvent(mouse));
    EXPECT_FALSE(keys.isKeyDown(irr::KEY_LBUTTON));

    // A code beyond the key table is ignored, not written past it.
    const irr::EKEY_CODE beyond = irr::KEY_KEY_CODES_COUNT;
    // KEY_KEY_CODES_COUNT equals the size of the key table, so it is the first code past its end.
    // Both OnEvent and isKeyDown must bounds-check it.
    EXPECT_FALSE(keys.OnEvent(keyEvent(beyond, true)));
    EXPECT_FALSE(keys.isKeyDown(beyond));
}

// "First" means first in the order heldKeyAction checks keys, not the order they were pressed.
// With Home and Tab held, Tab wins. With Left Control and Left Shift held, Shift wins. With Page
// Up and Left Control held, Control wins.
TEST(RenderLoopKeys, OnlyTheFirstHeldKeyActs)
{
    // Each case lists the keys to press, in order, and the one action expected from them.
    struct Case {
        std::vector<irr::EKEY_CODE> held;
        KeyAction action;
    };
    const Case cases[] = {
        {{}, KeyAction::None},
        {{irr::KEY_KEY_X, irr::KEY_SPACE}, KeyAction::None},
        {{irr::KEY_TAB}, KeyAction::ToggleWireframe},
        {{irr::KEY_HOME}, KeyAction::HomeView},
        {{irr::KEY_END}, KeyAction::ModelView},
        {{irr::KEY_LSHIFT}, KeyAction::Up},
        {{irr::KEY_LCONTROL}, KeyAction::Down},
        {{irr::KEY_PRIOR}, KeyAction::Up},
        {{irr::KEY_NEXT}, KeyAction::Down},
        {{irr::KEY_F7}, KeyAction::LongerStep},
        {{irr::KEY_F8}, KeyAction::ShorterStep},
        {{irr::KEY_KEY_O}, KeyAction::WalkMode},
        {{irr::KEY_HOME, irr::KEY_TAB}, KeyAction::ToggleWireframe},
        {{irr::KEY_LCONTROL, irr::KEY_LSHIFT}, KeyAction::Up},
        {{irr::KEY_PRIOR, irr::KEY_LCONTROL}, KeyAction::Down},
        {{irr::KEY_KEY_O, irr::KEY_F8, irr::KEY_F7}, KeyAction::LongerStep},
        {{irr::KEY_KEY_O, irr::KEY_END}, KeyAction::ModelView},
        // Right Shift and Control are not the loop's keys.
        {{irr::KEY_RSHIFT, irr::KEY_RCONTROL, irr::KEY_SHIFT}, KeyAction::None},
    };
    for (const Case& c : cases) {
        // A fresh receiver for each case, so no key stays down from an earlier case.
        KeyStateReceiver keys;
        for (irr::EKEY_CODE key : c.held)
            keys.OnEvent(keyEvent(key, true));
        // Prints the code of the first pressed key (0 when none is pressed) so a failing case can
        // be told apart.
        EXPECT_EQ(heldKeyAction(keys), c.action) << "first held key " << (c.held.empty() ? 0 : c.held[0]);
    }
}

// A model of two triangles whose view centre is (1, 2, 3) in the file.
ModelHandle twoTriangles()
{
    const std::vector<Vertex> vertices = {
        {{0, 0, 0}, {0, 1, 0}, 0, 0}, {{1, 0, 0}, {0, 1, 0}, 1, 0}, {{0, 1, 0}, {0, 1, 0}, 0, 1}};
    const OgfMesh mesh{"t", "s", 0x112, vertices, {0, 1, 2}, {0, 0, 0}, {1, 1, 0}, 1};
    // Two copies of the mesh give the scene two materials, which the wireframe test reads as
    // indices 0 and 1.
    return mustLoad(ogfHeaderV4({0, 0, 0}, {2, 4, 6}, 4) + children(9, {ogfMeshV4(mesh), ogfMeshV4(mesh)}));
}

class RenderLoopActions : public testing::Test {
protected:
    // Runs the action once per frame, as the loop does while a key stays held, so a count of
    // frames shows how often the action takes effect.
    void act(KeyAction action, int frames = 1)
    {
        for (int frame = 0; frame < frames; ++frame)
            carryOutKeyAction(action, scene(), model->viewCentre, state);
    }
    ViewerScene& scene() { return null.scene; }
    irr::scene::ICameraSceneNode& camera() { return *null.scene.camera; }

    bool wireframe(irr::u32 material) { return scene().octreeNode->getMaterial(material).Wireframe; }

    // Counts the collision-response animators on the camera, so the walk-mode test can see that
    // repeated presses add only one.
    irr::u32 collisionAnimators()
    {
        irr::u32 count = 0;
        for (irr::scene::ISceneNodeAnimator* animator : camera().getAnimators())
            count += animator->getType() == irr::scene::ESNAT_COLLISION_RESPONSE;
        return count;
    }

    // NullScene is built from *model, so model must be declared first: members are initialised in
    // declaration order.
    ModelHandle model = twoTriangles();
    NullScene null{*model};
    RenderLoopState state;
};

// Each frame flips the flag. One frame turns it on. Four more make five in all, which is odd, so
// it stays on. Three more make eight, which is even, so it is off again.
TEST_F(RenderLoopActions, TabTogglesTheWireframeOfEveryMaterialOncePerFrame)
{
    act(KeyAction::ToggleWireframe);
    EXPECT_TRUE(wireframe(0));
    EXPECT_TRUE(wireframe(1));
    act(KeyAction::ToggleWireframe, 4);
    EXPECT_TRUE(wireframe(0));
    act(KeyAction::ToggleWireframe, 3);
    EXPECT_FALSE(wireframe(0));
    EXPECT_FALSE(wireframe(1));
    // The flag is read from material 0 and written to all.
    scene().octreeNode->getMaterial(1).Wireframe = true;
    // Material 0 reads false while material 1 is true, so the toggle writes true to both.
    act(KeyAction::ToggleWireframe);
    EXPECT_TRUE(wireframe(0));
    EXPECT_TRUE(wireframe(1));
}

TEST_F(RenderLoopActions, HomeAndEndPlaceTheCamera)
{
    // Home goes to a fixed position and target, whatever the model is.
    act(KeyAction::HomeView);
    EXPECT_EQ(camera().getPosition(), vector3df(0, 3, -10));
    EXPECT_EQ(camera().getTarget(), vector3df(0, 2, 0));
    // End goes to the model's view centre (1, 2, 3) and looks one unit along +z.
    act(KeyAction::ModelView);
    EXPECT_EQ(camera().getPosition(), vector3df(1, 2, 3));
    EXPECT_EQ(camera().getTarget(), vector3df(1, 2, 4));
}

TEST_F(RenderLoopActions, UpAndDownMoveByTheStepThatF7AndF8Scale)
{
    camera().setPosition(vector3df(1, 2, 3));
    // The step starts at 0.5: y goes from 2 to 2.5, and two Downs bring it to 1.5.
    act(KeyAction::Up);
    EXPECT_EQ(camera().getPosition(), vector3df(1, 2.5f, 3));
    act(KeyAction::Down, 2);
    EXPECT_EQ(camera().getPosition(), vector3df(1, 1.5f, 3));
    EXPECT_EQ(camera().getTarget(), vector3df(1, 2, 4));  // the target stays

    // Each LongerStep multiplies by ten: 0.5, 5, 50, 500. One ShorterStep divides by ten to give
    // 50, so the next Up gives 1.5 + 50 = 51.5.
    act(KeyAction::LongerStep, 3);
    EXPECT_FLOAT_EQ(state.verticalStep, 500.0f);
    act(KeyAction::ShorterStep);
    EXPECT_FLOAT_EQ(state.verticalStep, 50.0f);
    act(KeyAction::Up);
    EXPECT_FLOAT_EQ(camera().getPosition().Y, 51.5f);
}

TEST_F(RenderLoopActions, WalkModeStartsOnceAndTakesTheSelector)
{
    irr::scene::ITriangleSelector* selector = scene().selector;
    ASSERT_NE(selector, nullptr);
    ASSERT_EQ(selector->getReferenceCount(), 2);  // the node's and the application's
    // Five presses still add one animator. The first press takes the scene's selector and sets the
    // pointer to null, so later presses find nothing to start from.
    act(KeyAction::WalkMode, 5);
    EXPECT_EQ(collisionAnimators(), 1u);
    EXPECT_EQ(scene().selector, nullptr);
    // The node's reference and the animator's remain.
    EXPECT_EQ(selector->getReferenceCount(), 2);

    // Walk mode appends its animator, so it is the camera's last one.
    irr::scene::ISceneNodeAnimator* animator = *camera().getAnimators().getLast();
    ASSERT_EQ(animator->getType(), irr::scene::ESNAT_COLLISION_RESPONSE);
    auto* collision = static_cast<irr::scene::ISceneNodeAnimatorCollisionResponse*>(animator);
    EXPECT_EQ(collision->getWorld(), selector);
    EXPECT_EQ(collision->getEllipsoidRadius(), vector3df(0.3f, 0.9f, 0.3f));
    EXPECT_EQ(collision->getGravity(), vector3df(0, -10, 0));
    EXPECT_EQ(collision->getEllipsoidTranslation(), vector3df(0, 0.8f, 0));
    // The loop has dropped its own reference after handing the animator to the camera.
    EXPECT_EQ(animator->getReferenceCount(), 1);  // the camera's
}

// A model with no meshes has no selector, so toggling and walk mode must cope with nothing to act
// on.
TEST(RenderLoopActionsWithoutMeshes, KeysDoNoHarm)
{
    const ModelHandle model = createModelContainer();
    NullScene null(*model);
    RenderLoopState state;
    for (KeyAction action : {KeyAction::ToggleWireframe, KeyAction::WalkMode, KeyAction::WalkMode})
        carryOutKeyAction(action, null.scene, model->viewCentre, state);
    EXPECT_EQ(null.scene.selector, nullptr);
}

// The driver name goes in brackets, the frame rate is printed as given (even negative), and the
// path is printed as is, backslash included.
TEST(WindowCaption, NamesDriverFrameRateAndModelPath)
{
    EXPECT_EQ(windowCaption(L"Burning's Video 0.47 beautiful", 446, "lark_camp.ogf"),
              L"larkmesh:ViduVezi@ octree [Burning's Video 0.47 beautiful] FPS:446 - lark_camp.ogf");
    EXPECT_EQ(windowCaption(L"OpenGL 4.5", -1, "a\\b c.ogf"),
              L"larkmesh:ViduVezi@ octree [OpenGL 4.5] FPS:-1 - a\\b c.ogf");
    EXPECT_EQ(windowCaption(L"", 0, ""), L"larkmesh:ViduVezi@ octree [] FPS:0 - ");
    // Bytes beyond ASCII become the characters of the same number.
    const std::wstring caption = windowCaption(L"D", 1, "l\xC3\xA4.ogf");
    // Seven characters: "l", one for each of the two bytes, and ".ogf". Each byte is widened to
    // the same value, not decoded as UTF-8.
    EXPECT_EQ(caption.substr(caption.size() - 7), std::wstring(L"l\u00C3\u00A4.ogf"));
}

TEST(WindowCaption, IsSetWhenTheFrameRateChanges)
{
    // After one update the state records the driver's current rate, which later frames compare
    // against. The test also expects that rate not to be -1.
    const ModelHandle model = createModelContainer();
    NullScene null(*model);
    RenderLoopState state;
    updateCaption(null.scene, state, "m.ogf");
    EXPECT_EQ(state.shownFps, null.scene.driver->getFPS());
    EXPECT_NE(state.shownFps, -1);
}

}  // namespace
