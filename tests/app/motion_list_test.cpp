// J's list of motions: narrowing by name, moving, playing, the page shown of
// thousands of motions; the keys it takes from the camera and the other keys
// on the engine's null device; and keys pressed more than once between two
// frames.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/motion_list.h"
#include "app/render_loop.h"
#include "tests/support/animated_model.h"
#include "tests/support/box_model.h"
#include "tests/support/model_checks.h"
#include "tests/support/null_scene.h"

using irr::core::vector3df;

namespace {

Skeleton skeletonNamed(const std::vector<std::string>& names)
{
    Skeleton skeleton;
    for (const std::string& name : names) {
        Motion motion;
        motion.name = name;
        skeleton.motions.push_back(motion);
    }
    return skeleton;
}

TypedKey typedCharacter(char c) { return TypedKey{irr::KEY_KEY_CODES_COUNT, static_cast<wchar_t>(c)}; }
TypedKey typedKey(irr::EKEY_CODE key) { return TypedKey{key, 0}; }

void type(MotionList& list, const Skeleton& skeleton, const std::string& text)
{
    for (char c : text)
        typeIntoMotionList(list, skeleton, typedCharacter(c));
}

TEST(MotionList, NarrowsByAnyPartOfTheNameInAnyCaseAndKeepsTheSelection)
{
    const Skeleton skeleton =
        skeletonNamed({"knife_draw", "bm16_idle", "KNIFE_IDLE", "f1_idle", "knife_holster", "idle"});
    MotionList list;
    openMotionList(list, skeleton, 4);  // playing knife_holster
    EXPECT_TRUE(list.open);
    EXPECT_EQ(list.matches.size(), 6u);
    EXPECT_EQ(list.matches[list.selected], 4u);

    type(list, skeleton, "kNi");
    EXPECT_EQ(list.matches, (std::vector<uint32_t>{0, 2, 4}));
    EXPECT_EQ(list.matches[list.selected], 4u);  // still on it
    type(list, skeleton, "fe_i");
    EXPECT_EQ(list.matches, (std::vector<uint32_t>{2}));
    typeIntoMotionList(list, skeleton, typedKey(irr::KEY_BACK));
    typeIntoMotionList(list, skeleton, typedKey(irr::KEY_BACK));
    EXPECT_EQ(list.filter, "kNife");
    EXPECT_EQ(list.matches[list.selected], 2u);  // where the narrower list left it

    // Arrows stop at the ends; letter keys count without a character too.
    typeIntoMotionList(list, skeleton, typedKey(irr::KEY_UP));
    typeIntoMotionList(list, skeleton, typedKey(irr::KEY_UP));
    EXPECT_EQ(list.matches[list.selected], 0u);
    typeIntoMotionList(list, skeleton, typedKey(irr::KEY_END));
    EXPECT_EQ(list.matches[list.selected], 4u);
    const MotionListAnswer play = typeIntoMotionList(list, skeleton, typedKey(irr::KEY_RETURN));
    EXPECT_EQ(play.action, MotionListAnswer::Play);
    EXPECT_EQ(play.motion, 4u);

    typeIntoMotionList(list, skeleton, typedKey(irr::KEY_KEY_Z));
    EXPECT_EQ(list.filter, "kNifez");
    EXPECT_TRUE(list.matches.empty());
    EXPECT_EQ(typeIntoMotionList(list, skeleton, typedKey(irr::KEY_RETURN)).action, MotionListAnswer::Stay);
    EXPECT_EQ(typeIntoMotionList(list, skeleton, typedKey(irr::KEY_ESCAPE)).action, MotionListAnswer::Close);

    struct Case {
        const char* name;
        const char* part;
        bool holds;
    };
    const Case cases[] = {{"knife_draw", "", true},     {"knife_draw", "DRAW", true}, {"knife_draw", "draw_", false},
                          {"ab", "abc", false},         {"a_b", "_", true},          {"\xc3\x84x", "\xc3\xa4", false}};
    for (const Case& c : cases)
        EXPECT_EQ(nameHolds(c.name, c.part), c.holds) << c.name << " " << c.part;
}

// 2,876 motions, as the hands of a large mod: a page of 15 around the
// selection, the number that match, the selection's row marked.
TEST(MotionList, ShowsAPageAroundTheSelectionOfThousandsOfMotions)
{
    std::vector<std::string> names;
    for (int i = 0; i < 2876; ++i)
        names.push_back((i % 2 ? "idle_" : "draw_") + std::to_string(i));
    const Skeleton skeleton = skeletonNamed(names);
    MotionList list;
    openMotionList(list, skeleton, -1);
    MotionListLines shown = motionListLines(list, skeleton, kMotionListRows);
    ASSERT_EQ(shown.lines.size(), kMotionListRows + 3);
    EXPECT_EQ(shown.lines[0], L"motions: 2,876");
    EXPECT_EQ(shown.lines[1], L"find: _");
    EXPECT_EQ(shown.selectedLine, 2u);
    EXPECT_EQ(shown.lines[2], L"1  draw_0");

    type(list, skeleton, "IDLE_1");
    typeIntoMotionList(list, skeleton, typedKey(irr::KEY_NEXT));
    typeIntoMotionList(list, skeleton, typedKey(irr::KEY_DOWN));
    shown = motionListLines(list, skeleton, kMotionListRows);
    EXPECT_EQ(shown.lines[0], L"motions: 556 of 2,876 hold \"IDLE_1\"");
    EXPECT_EQ(shown.lines[1], L"find: IDLE_1_");
    EXPECT_EQ(list.selected, 16u);
    EXPECT_EQ(shown.lines[shown.selectedLine], L"" + std::to_wstring(list.matches[16] + 1) + L"  idle_" +
                                                   std::to_wstring(list.matches[16]));
    EXPECT_EQ(shown.selectedLine, 2 + kMotionListRows / 2);  // in the middle of its page

    type(list, skeleton, "x");
    shown = motionListLines(list, skeleton, kMotionListRows);
    EXPECT_EQ(shown.lines.size(), 4u);
    EXPECT_EQ(shown.selectedLine, shown.lines.size());  // none

    struct Case {
        size_t selected, count, rows, first;
    };
    const Case pages[] = {{0, 10, 15, 0}, {9, 10, 15, 0}, {0, 100, 15, 0},    {7, 100, 15, 0},
                          {8, 100, 15, 1}, {50, 100, 15, 43}, {99, 100, 15, 85}, {95, 100, 15, 85}};
    for (const Case& c : pages)
        EXPECT_EQ(firstShownRow(c.selected, c.count, c.rows), c.first) << c.selected << " of " << c.count;
}

TEST(KeyStateReceiver, EveryTapBetweenTwoFramesActsAndTypingKeepsTheKeysForTheList)
{
    KeyStateReceiver keys;
    for (int i = 0; i < 2; ++i) {
        keys.OnEvent(keyInputEvent(kNextMotionKey, true));
        keys.OnEvent(keyInputEvent(kNextMotionKey, true));  // a repeat
        keys.OnEvent(keyInputEvent(kNextMotionKey, false));
    }
    EXPECT_TRUE(keys.takeKeyPress(kNextMotionKey));
    EXPECT_TRUE(keys.takeKeyPress(kNextMotionKey));
    EXPECT_FALSE(keys.takeKeyPress(kNextMotionKey));

    // J's press starts typing at once: what follows in the same frame is the
    // list's, consumed, and no press of its own; keys going up pass on.
    keys.startTypingAfter(kMotionListKey);
    EXPECT_FALSE(keys.OnEvent(keyInputEvent(kMotionListKey, true)));
    EXPECT_TRUE(keys.typing());
    EXPECT_TRUE(keys.OnEvent(keyInputEvent(irr::KEY_KEY_K, true, L'k')));
    EXPECT_FALSE(keys.OnEvent(keyInputEvent(irr::KEY_KEY_K, false)));
    EXPECT_TRUE(keys.OnEvent(keyInputEvent(kMotionListKey, true, L'j')));
    EXPECT_TRUE(keys.OnEvent(keyInputEvent(irr::KEY_RETURN, true, L'\r')));
    EXPECT_TRUE(keys.takeKeyPress(kMotionListKey));
    EXPECT_FALSE(keys.takeKeyPress(kMotionListKey));
    EXPECT_FALSE(keys.takeKeyPress(irr::KEY_KEY_K));
    const std::vector<TypedKey> typed = keys.takeTypedKeys();
    ASSERT_EQ(typed.size(), 3u);
    EXPECT_EQ(typed[0].character, L'k');
    EXPECT_EQ(typed[1].key, kMotionListKey);
    EXPECT_EQ(typed[2].key, irr::KEY_RETURN);
    EXPECT_TRUE(keys.takeTypedKeys().empty());

    // Typing ends: keys act again; one held through it is no new press.
    keys.stopTyping();
    EXPECT_FALSE(keys.OnEvent(keyInputEvent(irr::KEY_RETURN, true)));
    EXPECT_FALSE(keys.OnEvent(keyInputEvent(irr::KEY_KEY_K, true)));
    EXPECT_FALSE(keys.takeKeyPress(irr::KEY_RETURN));
    EXPECT_TRUE(keys.takeKeyPress(irr::KEY_KEY_K));
    EXPECT_TRUE(keys.takeTypedKeys().empty());
}

// The viewer with the list on the null device: the keys go through the
// engine's event flow, as in a window.
class MotionListViewer : public testing::Test {
protected:
    MotionListViewer() { null.keys.startTypingAfter(kMotionListKey); }
    ~MotionListViewer() override { stopPlayback(viewer.playback, null.scene); }

    void post(const irr::SEvent& event) { null.scene.device->postEventFromUser(event); }
    void tap(irr::EKEY_CODE key, wchar_t character = 0)
    {
        post(keyInputEvent(key, true, character));
        post(keyInputEvent(key, false, character));
    }
    // One frame of the loop's key handling and the engine's animators, a
    // moment after the last.
    void frame()
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        null.scene.device->run();
        if (viewer.motionList.open) {
            takeMotionListKeys(viewer, 0);
        } else {
            carryOutKeyAction(heldKeyAction(viewer.keys), null.scene, model->viewCentre, viewer.state);
            carryOutKeyPresses(viewer);
        }
        null.scene.sceneManager->drawAll();
    }
    vector3df cameraPosition() { return null.scene.camera->getAbsolutePosition(); }

    ModelHandle model = mustLoad(spinningTriangleModel());
    NullScene null{*model};
    Viewer viewer = viewerOf(null.scene, null.keys, *model, null.builder, "triangle.ogf");
};

TEST_F(MotionListViewer, WhileOpenTheListTakesEveryKeyAndEnterPlaysTheChosenMotion)
{
    frame();
    const vector3df start = cameraPosition();
    testing::internal::CaptureStdout();
    // J, and at once W (forward for the camera) and K (play): typed.
    post(keyInputEvent(kMotionListKey, true));
    post(keyInputEvent(irr::KEY_KEY_W, true, L'w'));
    post(keyInputEvent(irr::KEY_KEY_K, true, L'k'));
    frame();
    ASSERT_TRUE(viewer.motionList.open);
    for (int i = 0; i < 3; ++i)
        frame();
    EXPECT_EQ(viewer.motionList.filter, "wk");
    EXPECT_EQ(cameraPosition(), start) << "the camera moved";
    post(keyInputEvent(irr::KEY_KEY_W, false));
    post(keyInputEvent(irr::KEY_KEY_K, false));
    post(keyInputEvent(kMotionListKey, false));
    tap(irr::KEY_BACK);
    tap(irr::KEY_BACK);
    tap(irr::KEY_KEY_O, L'O');
    frame();
    EXPECT_EQ(viewer.motionList.matches, (std::vector<uint32_t>{1}));
    EXPECT_EQ(viewer.playback.motion, -1);
    tap(irr::KEY_RETURN, L'\r');
    frame();
    EXPECT_FALSE(viewer.motionList.open);
    EXPECT_FALSE(null.keys.typing());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Motion 2 of 2: hold, 2 keys, embedded in the model\n");

    // Closed, W moves the camera again; J and Escape leave everything as it was.
    post(keyInputEvent(irr::KEY_KEY_W, true));
    frame();
    frame();
    post(keyInputEvent(irr::KEY_KEY_W, false));
    EXPECT_GT(cameraPosition().getDistanceFrom(start), 0.0f) << "W does not reach the camera";
    tap(kMotionListKey);
    frame();
    EXPECT_TRUE(viewer.motionList.open);
    EXPECT_EQ(viewer.motionList.matches[viewer.motionList.selected], 1u);  // the motion playing
    tap(irr::KEY_ESCAPE);
    frame();
    EXPECT_FALSE(viewer.motionList.open);
    EXPECT_EQ(viewer.playback.motion, 1);
}

// Two presses of ] while one frame is busy (reading thousands of motion
// files) select two motions on.
TEST_F(MotionListViewer, TwoPressesBetweenTwoFramesActTwice)
{
    testing::internal::CaptureStdout();
    tap(kNextMotionKey);
    tap(kNextMotionKey);
    frame();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Motion 1 of 2: turn, 31 keys, embedded in the model\n"
                                                      "Motion 2 of 2: hold, 2 keys, embedded in the model\n");
}

TEST(MotionListWithoutMotions, JSaysSoAndTypingEnds)
{
    const ModelHandle model = mustLoad(boxModel({boxMesh({0, 0, 0}, {1, 1, 1}, "box")}));
    NullScene null{*model};
    Viewer viewer = viewerOf(null.scene, null.keys, *model, null.builder, "box.ogf");
    null.keys.startTyping();
    testing::internal::CaptureStderr();
    openViewerMotionList(viewer, *model);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "meshlark: no motion to list: the model has no skeleton\n");
    EXPECT_FALSE(viewer.motionList.open);
    EXPECT_FALSE(null.keys.typing());
}

}  // namespace
