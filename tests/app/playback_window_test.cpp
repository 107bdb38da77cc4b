// Motions played in a real window on a private X server, with Burning's Video
// and with OpenGL through Mesa: pictures taken while a motion plays differ,
// paused they do not; . steps a key; B draws the bones over the model.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/support/animated_model.h"
#include "writers/editor_motion_writer.h"
#include "writers/object_writer.h"
#include "tests/support/window_fixture.h"
#include "tests/support/x_session.h"

namespace {

const double kChanged = 0.005;
const double kSame = 0.0005;

// The bones' warm yellow, which neither the sky box nor a grey or skin-toned
// model shows.
bool isBoneYellow(Rgb p) { return p.r > 200 && p.g > 170 && p.b < 120; }

// Pixels bone-yellow in after that were not in before.
size_t newBonePixels(const Screenshot& before, const Screenshot& after)
{
    size_t count = 0;
    for (int y = 0; y < after.height && y < before.height; ++y)
        for (int x = 0; x < after.width && x < before.width; ++x)
            if (isBoneYellow(after.at(x, y)) && !isBoneYellow(before.at(x, y)))
                ++count;
    return count;
}

void pause(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

class PlaybackWindow : public DriverWindowTest {
protected:
    PlaybackWindow() : DriverWindowTest("playback") {}

    void SetUp() override { ASSERT_TRUE(x.started()) << x.failure; }

    // K plays: two pictures a moment apart differ. K again pauses: the
    // picture stays. Then . twice steps at least one whole key on from where
    // it paused (where a key is sure to move the model visibly), and B shows
    // the bones.
    void playPauseStepAndShowBones(const std::string& model, const std::string& firstLine, bool stepVisibly)
    {
        ViewerProcess viewer(x, dir.path, model, GetParam());
        const std::string window = showViewerWindow(x);
        ASSERT_FALSE(window.empty()) << viewer.out() << viewer.err();
        // F changes the view from the start; the rest picture is the framed
        // one, however long a slow build takes to frame.
        const Screenshot start = settledScreenshot(x, window);
        ASSERT_TRUE(sendKey(x, window, "f"));
        waitForScreenshot(x, window, [&](const Screenshot& shot) { return differingFraction(start, shot) > kChanged; });
        const Screenshot rest = keep("rest", settledScreenshot(x, window));

        ASSERT_TRUE(sendKey(x, window, "k"));
        const Screenshot playing = waitForScreenshot(
            x, window, [&](const Screenshot& shot) { return differingFraction(rest, shot) > kChanged; });
        pause(150);
        const Screenshot later = takeScreenshot(x, window);
        EXPECT_GT(differingFraction(playing, later), kChanged) << "playing";

        ASSERT_TRUE(sendKey(x, window, "k"));
        const Screenshot paused = settledScreenshot(x, window);
        pause(300);
        EXPECT_LT(differingFraction(paused, takeScreenshot(x, window)), kSame) << "paused";

        if (stepVisibly) {
            ASSERT_TRUE(sendKey(x, window, "period"));
            settledScreenshot(x, window);  // the first step drawn, so the second is a press of its own
            ASSERT_TRUE(sendKey(x, window, "period"));
            const Screenshot stepped = waitForScreenshot(
                x, window, [&](const Screenshot& shot) { return differingFraction(paused, shot) > kChanged; });
            EXPECT_GT(differingFraction(paused, stepped), kChanged) << "stepped";
        }

        const Screenshot withoutBones = settledScreenshot(x, window);
        ASSERT_TRUE(sendKey(x, window, "b"));
        const Screenshot withBones = keep("bones", waitForScreenshot(
            x, window, [&](const Screenshot& shot) { return newBonePixels(withoutBones, shot) > 20; }));
        EXPECT_GT(newBonePixels(withoutBones, withBones), 20u);

        EXPECT_TRUE(closeWindow(x, window));
        EXPECT_EQ(viewer.waitForExit(), 0) << viewer.err();
        EXPECT_NE(viewer.out().find(firstLine), std::string::npos) << viewer.out();
    }
};

TEST_P(PlaybackWindow, AnAnimatedTrianglePlaysPausesStepsAndShowsItsBones)
{
    writeFile(dir.file("triangle.ogf"), spinningTriangleModel());
    playPauseStepAndShowBones("triangle.ogf", "Motion 1 of 2: turn, 31 keys, embedded in the model\n", true);
}

// An object file whose triangle hangs on the bone "flap", and beside it an
// .skls file turning that bone about z a step a frame: the viewer finds the
// editor motion in the model's folder and plays it like any other.
TEST_P(PlaybackWindow, AnObjectFilePlaysItsMotionFromAnSklsFile)
{
    using namespace writer;
    // Wound to face +z, where F looks from.
    ObjectMesh mesh = objectMeshOfCorners({-1, -1, 0}, {1, 1, 0},
                                          {{"skin", {{{1, 1, 0}, 1, 0}, {{-1, 1, 0}, 0, 0}, {{-1, -1, 0}, 0, 1}}}});
    for (auto& reference : mesh.references)
        reference.push_back(MapPair{1, 0});
    mesh.maps.push_back(weightMap("flap", {1.0f}));
    const std::vector<ObjectBone> bones = {{"root", "", "", {0, 0, 0}, {0, 0, 0}, 2},
                                           {"flap", "root", "", {0, 0, 0}, {0, 0, 0}, 2}};
    writeFile(dir.file("flap.object"), objectFileWith({objectMesh(mesh)},
                                                      objectSurfaces(0x907, {{"skin", "models\\model", "skin"}}),
                                                      objectBones(bones)));
    EditorTrack turning = constantTrack("flap", {0, 0, 0}, {0, 0, 0});
    turning.channels[5].keys.clear();
    for (uint32_t f = 0; f < kTurnKeys; ++f)
        turning.channels[5].keys.push_back(EditorKey{kTurnPerKey * f, static_cast<float>(f) / 30.0f, 4, {}});
    writeFile(dir.file("flap_animation.skls"),
              sklsFile({editorMotion("turn", kTurnKeys - 1, {constantTrack("root", {0, 0, 0}, {0, 0, 0}), turning})}));
    playPauseStepAndShowBones("flap.object", "Motion 1 of 1: turn, 31 keys, from ", true);
}

// A real HUD model with 41 motion files: its first motion, read from its file
// when K is first pressed. (One key of it may move the hands too little to
// see wherever it paused: stepping is shown on the triangle.)
TEST_P(PlaybackWindow, ARealHandModelPlaysItsFirstMotion)
{
    const std::filesystem::path hand = std::filesystem::path(MESHLARK_REAL_FILES) /
                                       "gamedata/meshes/dynamics/weapons/wpn_hand/wpn_hand_01.ogf";
    if (!std::filesystem::exists(hand))
        GTEST_SKIP() << "no real files at " << MESHLARK_REAL_FILES;
    playPauseStepAndShowBones(hand.string(), "Motion 1 of 573: ", false);
}

// Three presses of ] at once on the real hand model: the first has its 41
// motion files read, and the two made meanwhile still act, one each. Then J
// over its 573 motions: typed keys go to the list, not to the camera (S would
// move it back, K would play); Escape leaves the picture as it was. Typed
// again, any case, the list narrows to the knife's idle motions, Down and
// Enter play the second of them; = and - set the speed.
TEST_P(PlaybackWindow, JListsTheRealHandModelsMotionsAndEnterPlaysTheOneChosen)
{
    const std::filesystem::path hand = std::filesystem::path(MESHLARK_REAL_FILES) /
                                       "gamedata/meshes/dynamics/weapons/wpn_hand/wpn_hand_01.ogf";
    if (!std::filesystem::exists(hand))
        GTEST_SKIP() << "no real files at " << MESHLARK_REAL_FILES;
    ViewerProcess viewer(x, dir.path, hand.string(), GetParam());
    const std::string window = showViewerWindow(x);
    ASSERT_FALSE(window.empty()) << viewer.out() << viewer.err();
    ASSERT_TRUE(sendKey(x, window, "f"));
    const ProgramRun presses =
        runOnDisplay(x, {"/usr/bin/xdotool", "key", "--window", window, "bracketright", "bracketright", "bracketright"});
    ASSERT_EQ(presses.exitCode, 0) << presses.err;
    EXPECT_TRUE(waitForOut(viewer, "Motion 3 of 573: ", 1)) << viewer.out();
    ASSERT_TRUE(sendKey(x, window, "period"));  // paused
    const Screenshot rest = keep("rest", settledScreenshot(x, window));

    ASSERT_TRUE(sendKey(x, window, "j"));
    const Screenshot listed = keep("list", waitForScreenshot(
        x, window, [&](const Screenshot& shot) { return differingFraction(rest, shot) > kChanged; }));
    EXPECT_GT(differingFraction(rest, listed), kChanged) << "no list";
    for (const char* key : {"s", "s", "k", "s"})
        ASSERT_TRUE(sendKey(x, window, key));
    pause(300);
    ASSERT_TRUE(sendKey(x, window, "Escape"));
    const Screenshot closed = keep("closed", settledScreenshot(x, window));
    EXPECT_LT(differingFraction(rest, closed), kSame) << "the keys typed reached the camera or played";

    ASSERT_TRUE(sendKey(x, window, "j"));
    const ProgramRun typed = runOnDisplay(x, {"/usr/bin/xdotool", "type", "--window", window, "Knife_ID"});
    ASSERT_EQ(typed.exitCode, 0) << typed.err;
    pause(300);
    for (const char* key : {"Down", "Return", "equal", "equal", "minus"})
        ASSERT_TRUE(sendKey(x, window, key));
    EXPECT_TRUE(waitForOut(viewer, "Playback speed: 2x\n", 2)) << viewer.out() << viewer.err();
    const std::string out = viewer.out();
    EXPECT_NE(out.find("Motion 166 of 573: knife_idle_bore, "), std::string::npos) << out;
    EXPECT_NE(out.find("Playback speed: 4x\n"), std::string::npos) << out;
    EXPECT_EQ(occurrences(out, "Motion "), 4u) << out;

    EXPECT_TRUE(closeWindow(x, window));
    EXPECT_EQ(viewer.waitForExit(), 0) << viewer.err();
}

INSTANTIATE_TEST_SUITE_P(Drivers, PlaybackWindow, testing::Values('d', 'a'), driverCase);

}  // namespace
