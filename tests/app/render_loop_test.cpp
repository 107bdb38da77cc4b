// The render loop's keys and caption, and the key-state receiver, on a scene
// of the engine's null device.
#include <gtest/gtest.h>

#include <clocale>

#include "app/render_loop.h"
#include "tests/support/model_checks.h"
#include "tests/support/null_scene.h"

using namespace writer;
using irr::core::vector3df;

namespace {

TEST(KeyStateReceiver, RecordsEveryKeyAndPassesEveryEventOn)
{
    KeyStateReceiver keys;
    // A fresh receiver reports every key as up, including codes no loop action uses.
    for (irr::EKEY_CODE key : {irr::KEY_TAB, irr::KEY_KEY_X, irr::KEY_OEM_CLEAR, irr::KEY_LBUTTON})
        EXPECT_FALSE(keys.isKeyDown(key));

    // OnEvent returns false for key events so the engine still handles them; the state of X is
    // recorded even though no loop action reads it.
    EXPECT_FALSE(keys.OnEvent(keyInputEvent(irr::KEY_KEY_X, true)));  // a key the loop never asks for
    EXPECT_FALSE(keys.OnEvent(keyInputEvent(irr::KEY_OEM_CLEAR, true)));
    EXPECT_TRUE(keys.isKeyDown(irr::KEY_KEY_X));
    EXPECT_TRUE(keys.isKeyDown(irr::KEY_OEM_CLEAR));
    // A key-up event clears the state that the earlier key-down set.
    EXPECT_FALSE(keys.OnEvent(keyInputEvent(irr::KEY_KEY_X, false)));
    EXPECT_FALSE(keys.isKeyDown(irr::KEY_KEY_X));

    // Mouse events reach the camera and are not recorded as keys.
    irr::SEvent mouse;
    mouse.EventType = irr::EET_MOUSE_INPUT_EVENT;
    mouse.MouseInput.Event = irr::EMIE_LMOUSE_PRESSED_DOWN;
    mouse.MouseInput.X = mouse.MouseInput.Y = 0;
    mouse.MouseInput.Wheel = 0;
    mouse.MouseInput.Shift = mouse.MouseInput.Control = false;
    mouse.MouseInput.ButtonStates = irr::EMBSM_LEFT;
    // With no mouse receiver set, the mouse event still returns false, and the key code
    // KEY_LBUTTON stays up because mouse input never writes to the key table.
    EXPECT_FALSE(keys.OnEvent(mouse));
    EXPECT_FALSE(keys.isKeyDown(irr::KEY_LBUTTON));

    // A code beyond the key table is ignored, not written past it.
    const irr::EKEY_CODE beyond = irr::KEY_KEY_CODES_COUNT;
    // KEY_KEY_CODES_COUNT is one past the last key code, so it is the first index outside a table
    // sized by that count; it must be neither recorded nor read.
    EXPECT_FALSE(keys.OnEvent(keyInputEvent(beyond, true)));
    EXPECT_FALSE(keys.isKeyDown(beyond));
}

// Records the mouse events the receiver hands on.
struct MouseRecorder : irr::IEventReceiver {
    // Each event is stored as a copy, and false is returned so the event stays unhandled, as a
    // camera animator would leave it.
    bool OnEvent(const irr::SEvent& event) override
    {
        events.push_back(event);
        return false;
    }
    std::vector<irr::SEvent> events;
};

// Right and middle trade places both in the event type and in the button mask, while the position
// and all other events and bits pass through unchanged.
TEST(KeyStateReceiver, HandsTheMouseOnWithMiddleAndRightExchanged)
{
    struct Case {
        irr::EMOUSE_INPUT_EVENT sent, handedOn;
        irr::u32 buttons, handedOnButtons;
    };
    const irr::u32 left = irr::EMBSM_LEFT, right = irr::EMBSM_RIGHT, middle = irr::EMBSM_MIDDLE;
    // Each row gives the event sent, the event the forwarded receiver must see, and the masks
    // before and after; for example left|right becomes left|middle, while right|middle maps onto
    // itself.
    const Case cases[] = {
        {irr::EMIE_RMOUSE_PRESSED_DOWN, irr::EMIE_MMOUSE_PRESSED_DOWN, right, middle},
        {irr::EMIE_MMOUSE_PRESSED_DOWN, irr::EMIE_RMOUSE_PRESSED_DOWN, middle, right},
        {irr::EMIE_RMOUSE_LEFT_UP, irr::EMIE_MMOUSE_LEFT_UP, 0, 0},
        {irr::EMIE_MMOUSE_LEFT_UP, irr::EMIE_RMOUSE_LEFT_UP, 0, 0},
        {irr::EMIE_RMOUSE_DOUBLE_CLICK, irr::EMIE_MMOUSE_DOUBLE_CLICK, right, middle},
        {irr::EMIE_MMOUSE_TRIPLE_CLICK, irr::EMIE_RMOUSE_TRIPLE_CLICK, middle, right},
        {irr::EMIE_LMOUSE_PRESSED_DOWN, irr::EMIE_LMOUSE_PRESSED_DOWN, left | right, left | middle},
        {irr::EMIE_MOUSE_MOVED, irr::EMIE_MOUSE_MOVED, left | middle | irr::EMBSM_EXTRA1,
         left | right | irr::EMBSM_EXTRA1},
        {irr::EMIE_MOUSE_WHEEL, irr::EMIE_MOUSE_WHEEL, right | middle, right | middle},
    };
    KeyStateReceiver keys;
    MouseRecorder orbit;
    // forwardMouse stores a pointer to orbit, which outlives every forwarded event here because
    // forwarding is cleared further down with nullptr.
    keys.forwardMouse(&orbit);
    for (const Case& c : cases) {
        irr::SEvent event = mouseInputEvent(c.sent);
        event.MouseInput.ButtonStates = c.buttons;
        // A distinct X checks that the position is copied through untouched.
        event.MouseInput.X = 12;
        EXPECT_FALSE(keys.OnEvent(event));
        // Exactly one forwarded event per event sent; the case's event type labels a failure.
        ASSERT_EQ(orbit.events.size(), 1u) << c.sent;
        EXPECT_EQ(orbit.events[0].MouseInput.Event, c.handedOn) << c.sent;
        EXPECT_EQ(orbit.events[0].MouseInput.ButtonStates, c.handedOnButtons) << c.sent;
        EXPECT_EQ(orbit.events[0].MouseInput.X, 12) << c.sent;
        // Clearing keeps index 0 pointing at the next case's own event.
        orbit.events.clear();
    }
    // Keys are not handed on; and nothing once forwarding stops.
    keys.OnEvent(keyInputEvent(irr::KEY_KEY_M, true));
    keys.forwardMouse(nullptr);
    // With forwarding cleared, this event reaches no receiver, and the key event above was never
    // handed on, so orbit stays empty.
    keys.OnEvent(mouseInputEvent(irr::EMIE_RMOUSE_PRESSED_DOWN));
    EXPECT_TRUE(orbit.events.empty());
}

// takeKeyPress reports a down transition once and then forgets it; repeats of a held key are not
// new presses.
TEST(KeyStateReceiver, CountsAPressWhenTheKeyGoesDown)
{
    KeyStateReceiver keys;
    EXPECT_FALSE(keys.takeKeyPress(irr::KEY_KEY_F));
    keys.OnEvent(keyInputEvent(irr::KEY_KEY_F, true));
    // A second key-down without a key-up in between is treated as a repeat and adds no second
    // press.
    keys.OnEvent(keyInputEvent(irr::KEY_KEY_F, true));  // the engine's repeat of a held key
    EXPECT_TRUE(keys.takeKeyPress(irr::KEY_KEY_F));
    EXPECT_FALSE(keys.takeKeyPress(irr::KEY_KEY_F));
    keys.OnEvent(keyInputEvent(irr::KEY_KEY_F, true));
    // The key is still held, so this down is a repeat too.
    EXPECT_FALSE(keys.takeKeyPress(irr::KEY_KEY_F));
    EXPECT_TRUE(keys.isKeyDown(irr::KEY_KEY_F));
    // Up and down again, both before the loop asks: one press, not lost.
    keys.OnEvent(keyInputEvent(irr::KEY_KEY_F, false));
    // The press latched by this down is kept even though the key is up again when takeKeyPress is
    // called.
    keys.OnEvent(keyInputEvent(irr::KEY_KEY_F, true));
    keys.OnEvent(keyInputEvent(irr::KEY_KEY_F, false));
    EXPECT_FALSE(keys.isKeyDown(irr::KEY_KEY_F));
    EXPECT_TRUE(keys.takeKeyPress(irr::KEY_KEY_F));
    EXPECT_FALSE(keys.takeKeyPress(irr::KEY_F12));
    // A key never pressed, and a code outside the table, both give false.
    EXPECT_FALSE(keys.takeKeyPress(irr::KEY_KEY_CODES_COUNT));
}

// heldKeyAction picks one action by a fixed order of checks, not by the order keys went down:
// Control then Shift gives Up, Home with Tab gives the wireframe toggle, F7 beats F8 and O.
TEST(RenderLoopKeys, OnlyTheFirstHeldKeyActs)
{
    struct Case {
        std::vector<irr::EKEY_CODE> held;
        KeyAction action;
    };
    // Keys bound to no action, such as X and Space, give None, as does an empty set.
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
        KeyStateReceiver keys;
        for (irr::EKEY_CODE key : c.held)
            keys.OnEvent(keyInputEvent(key, true));
        // The first held key code, or 0 for an empty case, labels a failure.
        EXPECT_EQ(heldKeyAction(keys), c.action) << "first held key " << (c.held.empty() ? 0 : c.held[0]);
    }
}

// A model of two triangles whose view centre is (1, 2, 3) in the file.
ModelHandle twoTriangles()
{
    // One triangle, the same for both meshes.
    const std::vector<Vertex> vertices = {
        {{0, 0, 0}, {0, 1, 0}, 0, 0}, {{1, 0, 0}, {0, 1, 0}, 1, 0}, {{0, 1, 0}, {0, 1, 0}, 0, 1}};
    const OgfMesh mesh{"t", "s", 0x112, vertices, {0, 1, 2}, {0, 0, 0}, {1, 1, 0}, 1};
    // The same mesh written as two children gives the octree node two materials and the collision
    // data two triangles.
    return mustLoad(ogfHeaderV4({0, 0, 0}, {2, 4, 6}, 4) + children(9, {ogfMeshV4(mesh), ogfMeshV4(mesh)}));
}

// Each test gets a fresh model, null scene and loop state; members initialise in declaration
// order, so model must come before null, which is built from *model.
class RenderLoopActions : public testing::Test {
protected:
    // Calls the action once per frame, as the loop does while a key is held; state carries over
    // between calls and tests can read it.
    void act(KeyAction action, int frames = 1)
    {
        for (int frame = 0; frame < frames; ++frame)
            carryOutKeyAction(action, scene(), model->viewCentre, state);
    }
    ViewerScene& scene() { return null.scene; }
    irr::scene::ICameraSceneNode& camera() { return *null.scene.camera; }

    // Reads the wireframe flag of one of the octree node's materials.
    bool wireframe(irr::u32 material) { return scene().octreeNode->getMaterial(material).Wireframe; }

    // Counts the camera's collision-response animators, so a test can see whether walk mode added
    // a second one.
    irr::u32 collisionAnimators()
    {
        irr::u32 count = 0;
        for (irr::scene::ISceneNodeAnimator* animator : camera().getAnimators())
            count += animator->getType() == irr::scene::ESNAT_COLLISION_RESPONSE;
        return count;
    }

    ModelHandle model = twoTriangles();
    NullScene null{*model};
    RenderLoopState state;
};

// Each action flips the flag once: 1 flip turns it on, 1 + 4 = 5 flips leave it on, and 5 + 3 = 8
// leave it off.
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
    act(KeyAction::ToggleWireframe);
    EXPECT_TRUE(wireframe(0));
    EXPECT_TRUE(wireframe(1));
}

// HomeView uses fixed coordinates independent of the model, while ModelView stands at the model's
// view centre (1, 2, 3) and looks one unit along +Z.
TEST_F(RenderLoopActions, HomeAndEndPlaceTheCamera)
{
    act(KeyAction::HomeView);
    EXPECT_EQ(camera().getPosition(), vector3df(0, 3, -10));
    EXPECT_EQ(camera().getTarget(), vector3df(0, 2, 0));
    act(KeyAction::ModelView);
    EXPECT_EQ(camera().getPosition(), vector3df(1, 2, 3));
    EXPECT_EQ(camera().getTarget(), vector3df(1, 2, 4));
}

// The default step is 0.5: Up takes Y from 2 to 2.5, and two Downs take it to 1.5; only the
// position moves.
TEST_F(RenderLoopActions, UpAndDownMoveByTheStepThatF7AndF8Scale)
{
    camera().setPosition(vector3df(1, 2, 3));
    act(KeyAction::Up);
    EXPECT_EQ(camera().getPosition(), vector3df(1, 2.5f, 3));
    act(KeyAction::Down, 2);
    EXPECT_EQ(camera().getPosition(), vector3df(1, 1.5f, 3));
    EXPECT_EQ(camera().getTarget(), vector3df(1, 2, 4));  // the target stays

    // Each F7 multiplies the step by ten, 0.5 to 5 to 50 to 500, and F8 divides it back to 50, so
    // the next Up gives 1.5 + 50 = 51.5.
    act(KeyAction::LongerStep, 3);
    EXPECT_FLOAT_EQ(state.verticalStep, 500.0f);
    act(KeyAction::ShorterStep);
    EXPECT_FLOAT_EQ(state.verticalStep, 50.0f);
    act(KeyAction::Up);
    EXPECT_FLOAT_EQ(camera().getPosition().Y, 51.5f);
}

// Five walk-mode actions leave walking on with exactly one collision animator and one selector, so
// repeated presses never stack animators.
TEST_F(RenderLoopActions, WalkModeBuildsTheCollisionDataOnceWhenFirstTurnedOn)
{
    // Nothing is built before walk mode needs it.
    EXPECT_EQ(scene().octreeNode->getTriangleSelector(), nullptr);
    EXPECT_FALSE(scene().walking);

    act(KeyAction::WalkMode, 5);
    EXPECT_TRUE(scene().walking);
    EXPECT_EQ(collisionAnimators(), 1u);
    irr::scene::ITriangleSelector* selector = scene().octreeNode->getTriangleSelector();
    ASSERT_NE(selector, nullptr);
    // One triangle from each of the two meshes.
    EXPECT_EQ(selector->getTriangleCount(), 2);
    // The node's reference and the animator's; the application keeps none.
    EXPECT_EQ(selector->getReferenceCount(), 2);

    // The collision animator is expected to be the camera's last one.
    irr::scene::ISceneNodeAnimator* animator = *camera().getAnimators().getLast();
    ASSERT_EQ(animator->getType(), irr::scene::ESNAT_COLLISION_RESPONSE);
    auto* collision = static_cast<irr::scene::ISceneNodeAnimatorCollisionResponse*>(animator);
    EXPECT_EQ(collision->getWorld(), selector);
    // Ellipsoid size, gravity and offset are the values the walk set-up hands to the engine's
    // collision animator.
    EXPECT_EQ(collision->getEllipsoidRadius(), vector3df(0.3f, 0.9f, 0.3f));
    EXPECT_EQ(collision->getGravity(), vector3df(0, -10, 0));
    EXPECT_EQ(collision->getEllipsoidTranslation(), vector3df(0, 0.8f, 0));
    EXPECT_EQ(animator->getReferenceCount(), 1);  // the camera's
}

// An empty container has no materials to toggle, and walk mode still completes on it, twice.
TEST(RenderLoopActionsWithoutMeshes, KeysDoNoHarm)
{
    const ModelHandle model = createModelContainer();
    NullScene null(*model);
    RenderLoopState state;
    for (KeyAction action : {KeyAction::ToggleWireframe, KeyAction::WalkMode, KeyAction::WalkMode})
        carryOutKeyAction(action, null.scene, model->viewCentre, state);
    // A model without triangles still gets its (empty) collision data.
    ASSERT_NE(null.scene.octreeNode->getTriangleSelector(), nullptr);
    EXPECT_EQ(null.scene.octreeNode->getTriangleSelector()->getTriangleCount(), 0);
}

TEST(WindowCaption, NamesDriverFrameRateAndModelPath)
{
    // The caption is a fixed prefix, the driver name in brackets, the frame rate, a dash and the
    // path.
    EXPECT_EQ(windowCaption(L"Burning's Video 0.47 beautiful", 446, "lark_camp.ogf"),
              L"larkmesh:ViduVezi@ octree [Burning's Video 0.47 beautiful] FPS:446 - lark_camp.ogf");
    // A rate of -1 is printed as it is, and backslashes in the path are kept.
    EXPECT_EQ(windowCaption(L"OpenGL 4.5", -1, "a\\b c.ogf"),
              L"larkmesh:ViduVezi@ octree [OpenGL 4.5] FPS:-1 - a\\b c.ogf");
    // Empty driver name and path still leave every separator in place.
    EXPECT_EQ(windowCaption(L"", 0, ""), L"larkmesh:ViduVezi@ octree [] FPS:0 - ");
    EXPECT_EQ(windowCaption(L"D", 1, "\xD0\xBC\xD0\xBE\xD0\xB4/l\xC3\xA4.ogf"),
              L"larkmesh:ViduVezi@ octree [D] FPS:1 - \u043C\u043E\u0434/l\u00E4.ogf");
}

// Each well-formed UTF-8 sequence becomes one character; any byte that does not start a complete,
// well-formed sequence becomes the character of the same value, and decoding resumes at the very
// next byte.
TEST(WindowCaption, DecodesThePathAsUtf8AndKeepsOtherBytesOneByOne)
{
    struct Case {
        const char* path;
        std::wstring characters;
    };
    const Case cases[] = {
        {"lark_camp.ogf", L"lark_camp.ogf"},
        {"\xD0\xBC\xD0\xBE\xD0\xB4\xD0\xB5\xD0\xBB\xD0\xB8", L"\u043C\u043E\u0434\u0435\u043B\u0438"},
        {"\xE2\x82\xAC \xF0\x9F\x98\x80", L"\u20AC \U0001F600"},  // three and four bytes
        {"l\xE4ger", L"l\u00E4ger"},                // Latin-1: E4 starts no sequence here
        {"\xC3", L"\u00C3"},                        // cut short by the end
        {"\xC3(", L"\u00C3("},                      // cut short by another character
        {"\xC0\xAF", L"\u00C0\u00AF"},                // overlong slash
        {"\xE0\x80\xAF", L"\u00E0\u0080\u00AF"},      // overlong slash in three bytes
        {"\xED\xA0\x80", L"\u00ED\u00A0\u0080"},      // a surrogate
        {"\xF4\x90\x80\x80", L"\u00F4\u0090\u0080\u0080"},  // beyond U+10FFFF
        {"\x80\xBF\xFF", L"\u0080\u00BF\u00FF"},      // no lead byte
        {"\xD0\xBC\xE4\xD0\xBC", L"\u043C\u00E4\u043C"},  // mixed
    };
    for (const Case& c : cases) {
        // Re-encoding the decoded characters with utf8Of and decoding again must give the same
        // characters, even where the input bytes were not valid UTF-8.
        EXPECT_EQ(pathCharacters(c.path), c.characters) << c.path;
        // What _NET_WM_NAME gets: the same characters in UTF-8, so a valid path
        // comes back as it was.
        EXPECT_EQ(pathCharacters(utf8Of(c.characters).c_str()), c.characters) << c.path;
    }
    // A valid UTF-8 path survives decoding and re-encoding byte for byte.
    EXPECT_EQ(utf8Of(pathCharacters("\xD0\xBC/\xF0\x9F\x98\x80")), "\xD0\xBC/\xF0\x9F\x98\x80");
    EXPECT_EQ(utf8Of(L"l\u00E4"), "l\xC3\xA4");
}

// What the engine gets: letters the locale cannot write would make it refuse
// the whole caption.
TEST(WindowCaption, TheEngineGetsQuestionMarksForWhatTheLocaleCannotWrite)
{
    // Two non-ASCII letters among ASCII text.
    const std::wstring caption = L"[D] - \u043C/l\u00E4.ogf";
    // The name is copied into a std::string because the pointer setlocale returns may be
    // overwritten by the next setlocale call.
    const std::string previous = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
    // In the "C" locale each character it cannot represent becomes '?', while the ASCII characters
    // stay.
    EXPECT_EQ(captionForLocale(caption), L"[D] - ?/l?.ogf");
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    // A UTF-8 locale can write every character, so the caption comes back unchanged.
    EXPECT_EQ(captionForLocale(caption), caption);
    std::setlocale(LC_CTYPE, previous.c_str());
}

TEST(WindowCaption, IsSetWhenTheFrameRateChanges)
{
    const ModelHandle model = createModelContainer();
    NullScene null(*model);
    RenderLoopState state;
    updateCaption(null.scene, state, "m.ogf");
    // After one call shownFps holds the driver's current rate, which is not -1; updateCaption
    // keeps this field to tell when the rate has changed.
    EXPECT_EQ(state.shownFps, null.scene.driver->getFPS());
    EXPECT_NE(state.shownFps, -1);
}

}  // namespace
