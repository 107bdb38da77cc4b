// K, [ and ], . and , and B: motion playback on the engine's null device, and
// the key arithmetic of playback.
#include <gtest/gtest.h>

#include <cmath>

#include "app/motion_playback.h"
#include "app/render_loop.h"
#include "tests/support/animated_model.h"
#include "tests/support/box_model.h"
#include "tests/support/model_checks.h"
#include "tests/support/null_scene.h"

namespace {

Motion motionOf(uint32_t keys, uint32_t flags, float speed = 1)
{
    Motion motion;
    motion.keyCount = keys;
    motion.flags = flags;
    motion.speed = speed;
    return motion;
}

TEST(MotionPlayback, StepsWrapInLoopingMotionsAndStopAtTheEndsOfOthers)
{
    const Motion looping = motionOf(10, 0);
    const Motion stopping = motionOf(10, kMotionStopAtEnd);
    struct Case {
        const Motion& motion;
        double from;
        int step;
        double to;
    };
    const Case cases[] = {
        {looping, 3, 1, 4},     {looping, 3, -1, 2},    {looping, 3.5, 1, 4},  {looping, 3.5, -1, 3},
        {looping, 9, 1, 0},     {looping, 0, -1, 9},    {stopping, 9, 1, 9},   {stopping, 0, -1, 0},
        {stopping, 8.2, 1, 9},  {stopping, 0.2, -1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(steppedKeyPosition(c.motion, c.from, c.step), c.to) << c.from << " " << c.step;
    EXPECT_EQ(steppedKeyPosition(motionOf(1, 0), 0, 1), 0);
    EXPECT_EQ(steppedKeyPosition(motionOf(0, 0), 0, -1), 0);
}

TEST(MotionPlayback, PlaybackTimeOfAKeyFollowsTheSpeed)
{
    EXPECT_DOUBLE_EQ(secondsAtKey(motionOf(100, 0), 15), 0.5);
    EXPECT_DOUBLE_EQ(secondsAtKey(motionOf(100, 0, 2.0f), 15), 0.25);
    EXPECT_EQ(secondsAtKey(motionOf(100, 0, 0.0f), 15), 0);
    // Resuming from a stepped key goes on from there.
    const Motion motion = motionOf(100, 0, 1.5f);
    EXPECT_NEAR(keyPositionAt(motion, secondsAtKey(motion, 42)), 42, 1e-9);
}

TEST(MotionPlayback, SelectionLineNamesTheMotionItsKeysAndItsFile)
{
    Skeleton skeleton;
    skeleton.sources.resize(2);
    skeleton.sources[0].path = "gamedata/meshes/actors/walk.omf";
    skeleton.sources[0].applicable = true;
    skeleton.sources[1].applicable = true;  // the model's own motions
    skeleton.motions = {motionOf(30, 0), motionOf(1, 0), motionOf(5, 0)};
    skeleton.motions[0].name = "walk";
    skeleton.motions[0].source = 0;
    skeleton.motions[1].name = "pose\nline";
    skeleton.motions[1].source = 1;
    skeleton.motions[2].name = "other";
    skeleton.motions[2].source = 0;
    EXPECT_EQ(selectionLine(skeleton, 0), "Motion 1 of 3: walk, 30 keys, from gamedata/meshes/actors/walk.omf");
    EXPECT_EQ(selectionLine(skeleton, 1), "Motion 2 of 3: pose?line, 1 key, embedded in the model");
    skeleton.sources[0].applicable = false;
    EXPECT_EQ(selectionLine(skeleton, 2), "Motion 3 of 3: other, 5 keys, from gamedata/meshes/actors/walk.omf, "
                                          "which drives none of the model's bones");
}

// The posed buffer's vertices as the skinning gives them, y back to the
// file's axes.
void expectPosedAsSkinned(const ModelContainer& model, const MotionPlayback& playback)
{
    ASSERT_NE(playback.posedMesh, nullptr);
    const MeshRecord& record = model.meshes[0];
    std::vector<Vec3> positions(record.vertexCount), normals(record.vertexCount);
    skinMeshRecord(model, 0, playback.matrices.data(), positions.data(), normals.data());
    const auto* vertices = static_cast<const irr::video::S3DVertex*>(playback.posedMesh->getMeshBuffer(0)->getVertices());
    for (uint32_t k = 0; k < record.vertexCount; ++k) {
        EXPECT_EQ(vertices[k].Pos, irr::core::vector3df(positions[k].x, -positions[k].y, positions[k].z)) << k;
        EXPECT_EQ(vertices[k].Normal, irr::core::vector3df(normals[k].x, -normals[k].y, normals[k].z)) << k;
    }
}

class Playback : public testing::Test {
protected:
    Playback() : model(mustLoad(spinningTriangleModel())), null(*model) {}
    // The playback's own reference to the posed mesh goes, as at the end of a run.
    ~Playback() override { stopPlayback(playback, null.scene); }

    // The console line K or ] printed, or "" (stdout is captured around it).
    template <typename Action>
    std::string console(Action act)
    {
        testing::internal::CaptureStdout();
        act();
        return testing::internal::GetCapturedStdout();
    }

    ModelHandle model;
    NullScene null;
    MotionPlayback playback;
};

TEST_F(Playback, KPlaysTheFirstMotionThroughAPosedNodeAndPauses)
{
    ViewerScene& scene = null.scene;
    const irr::core::vector3df restCorner = scene.octreeNode->getMesh()->getMeshBuffer(0)->getPosition(0);
    EXPECT_EQ(console([&] { playOrPause(playback, scene, *model, 1000); }),
              "Motion 1 of 2: turn, 31 keys, embedded in the model\n");
    ASSERT_NE(scene.posedNode, nullptr);
    EXPECT_FALSE(scene.octreeNode->isVisible());
    EXPECT_TRUE(playback.playing);
    EXPECT_EQ(scene.posedNode->getMaterial(0).MaterialType, scene.octreeNode->getMaterial(0).MaterialType);
    EXPECT_TRUE(scene.posedNode->getMaterial(0).BackfaceCulling);

    // 0.3 s at 30 keys a second: key 9, a quarter turn in the triangle's
    // plane, which takes the corner at (-1, -1) to (1, -1) or (-1, 1).
    advancePlayback(playback, *model, 1300);
    EXPECT_DOUBLE_EQ(playback.keyPosition, 9);
    expectPosedAsSkinned(*model, playback);
    const irr::core::vector3df posedCorner = playback.posedMesh->getMeshBuffer(0)->getPosition(0);
    EXPECT_NEAR(posedCorner.Z, 0.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(posedCorner.X), 1.0f, 1e-3f);
    EXPECT_NEAR(std::fabs(posedCorner.Y), 1.0f, 1e-3f);
    EXPECT_NEAR(posedCorner.getDistanceFrom(restCorner), 2.0f, 1e-3f);
    // The rest pose stays in the octree node's mesh, for F and walk mode.
    EXPECT_EQ(scene.octreeNode->getMesh()->getMeshBuffer(0)->getPosition(0), restCorner);

    // Paused, time passes and the pose stays.
    EXPECT_EQ(console([&] { playOrPause(playback, scene, *model, 1300); }), "");
    advancePlayback(playback, *model, 5000);
    EXPECT_DOUBLE_EQ(playback.keyPosition, 9);
    // Played on, from where it stood: 0.1 s later, three keys on.
    playOrPause(playback, scene, *model, 6000);
    advancePlayback(playback, *model, 6100);
    EXPECT_NEAR(playback.keyPosition, 12, 1e-9);
}

TEST_F(Playback, BracketsSelectAcrossAllMotionsAndDotsStepWhilePaused)
{
    ViewerScene& scene = null.scene;
    EXPECT_EQ(console([&] { selectMotion(playback, scene, *model, -1, 0); }),
              "Motion 2 of 2: hold, 2 keys, embedded in the model\n");
    EXPECT_EQ(playback.motion, 1);
    EXPECT_EQ(console([&] { selectMotion(playback, scene, *model, 1, 0); }),
              "Motion 1 of 2: turn, 31 keys, embedded in the model\n");
    EXPECT_TRUE(playback.playing);
    advancePlayback(playback, *model, 100);  // key 3
    stepKey(playback, scene, *model, 1);
    EXPECT_FALSE(playback.playing);
    EXPECT_EQ(playback.keyPosition, 4);
    stepKey(playback, scene, *model, -1);
    stepKey(playback, scene, *model, -1);
    advancePlayback(playback, *model, 2000);
    EXPECT_EQ(playback.keyPosition, 2);
    expectPosedAsSkinned(*model, playback);
    // The first motion's last key is followed by its first.
    for (int i = 0; i < 3; ++i)
        stepKey(playback, scene, *model, -1);
    EXPECT_EQ(playback.keyPosition, kTurnKeys - 1);
    stepKey(playback, scene, *model, 1);
    EXPECT_EQ(playback.keyPosition, 0);
}

TEST_F(Playback, AMotionThatStopsAtItsEndHoldsItsLastKeyAndKStartsItAgain)
{
    ViewerScene& scene = null.scene;
    selectMotion(playback, scene, *model, -1, 0);  // "hold", two keys
    advancePlayback(playback, *model, 10000);
    EXPECT_EQ(playback.keyPosition, 1);
    EXPECT_FALSE(playback.playing);
    EXPECT_EQ(playbackPanelLine(playback, *model).find(L"motion: hold, key 1.0 of 2, at its end"), 0u);
    playOrPause(playback, scene, *model, 11000);
    EXPECT_TRUE(playback.playing);
    EXPECT_EQ(playback.keyPosition, 0);
}

TEST_F(Playback, WireframeAndShadingReachThePosedNodeAndStoppingGivesTheRestPoseBack)
{
    ViewerScene& scene = null.scene;
    RenderLoopState state;
    playOrPause(playback, scene, *model, 0);
    carryOutKeyAction(KeyAction::ToggleWireframe, scene, model->viewCentre, state);
    EXPECT_TRUE(scene.octreeNode->getMaterial(0).Wireframe);
    EXPECT_TRUE(scene.posedNode->getMaterial(0).Wireframe);
    toggleShading(scene);
    EXPECT_EQ(scene.posedNode->getMaterial(0).DiffuseColor, scene.octreeNode->getMaterial(0).DiffuseColor);
    EXPECT_EQ(scene.posedNode->getMaterial(0).EmissiveColor, scene.octreeNode->getMaterial(0).EmissiveColor);

    toggleBones(playback, *model);
    stopPlayback(playback, scene);
    EXPECT_EQ(scene.posedNode, nullptr);
    EXPECT_EQ(playback.posedMesh, nullptr);
    EXPECT_TRUE(scene.octreeNode->isVisible());
    EXPECT_EQ(playback.motion, -1);
    EXPECT_TRUE(playback.bonesShown);  // B stays on, for the next model
    // The bones of the rest pose, for B without a motion.
    advancePlayback(playback, *model, 0);
    ASSERT_EQ(playback.worlds.size(), 2u);
    EXPECT_EQ(playback.worlds[1].t[1], 0.0);
}

// = and -: time runs 2^n times as fast, the pose going on from where it
// stood; the speed stays within 1/16 and 16 times and across selections.
TEST_F(Playback, EqualsAndMinusDoubleAndHalveTheSpeedWithinBounds)
{
    ViewerScene& scene = null.scene;
    playOrPause(playback, scene, *model, 0);  // "turn", looping, 31 keys
    advancePlayback(playback, *model, 100);   // key 3
    EXPECT_EQ(console([&] { changeSpeed(playback, 1); }), "Playback speed: 2x\n");
    changeSpeed(playback, 1);
    advancePlayback(playback, *model, 150);  // 50 ms at 4x: six keys on
    EXPECT_NEAR(playback.keyPosition, 9, 1e-9);
    EXPECT_EQ(playbackSpeedPanelLine(playback, *model), L"speed: 4x, loops");

    std::string said;
    for (int i = 0; i < 8; ++i)
        said = console([&] { changeSpeed(playback, -1); });
    EXPECT_EQ(said, "Playback speed: 1/16x (the slowest)\n");
    EXPECT_EQ(playback.speedPower, kSlowestSpeedPower);
    advancePlayback(playback, *model, 1750);  // 1.6 s at 1/16x: three keys on
    EXPECT_NEAR(playback.keyPosition, 12, 1e-9);
    for (int i = 0; i < 20; ++i)
        said = console([&] { changeSpeed(playback, 1); });
    EXPECT_EQ(said, "Playback speed: 16x (the fastest)\n");

    selectMotion(playback, scene, *model, 1, 2000);
    stopPlayback(playback, scene);  // as when N shows the next model
    EXPECT_EQ(playback.speedPower, kFastestSpeedPower);
    EXPECT_EQ(playbackSpeedPanelLine(playback, *model), L"speed: 16x");
    const std::pair<int, const char*> texts[] = {{0, "1x"}, {1, "2x"}, {3, "8x"}, {-1, "1/2x"}, {-4, "1/16x"}};
    for (const auto& [power, text] : texts)
        EXPECT_EQ(speedText(power), text);
}

// R on "hold", made to stop at its end: standing there, it loops and plays
// on; R again stops it at its end as its file says. A new selection follows
// its file again.
TEST_F(Playback, RLoopsAMotionMadeToStopAndBackAsItsFileSays)
{
    ViewerScene& scene = null.scene;
    testing::internal::CaptureStderr();
    toggleLooping(playback, *model, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "meshlark: no motion to loop: none is selected yet\n");
    selectMotion(playback, scene, *model, -1, 0);  // "hold", two keys
    advancePlayback(playback, *model, 1000);
    ASSERT_FALSE(playback.playing);
    EXPECT_EQ(playback.keyPosition, 1);

    EXPECT_EQ(console([&] { toggleLooping(playback, *model, 1000); }),
              "Motion hold: loops (its file says it stops at its end)\n");
    EXPECT_TRUE(playback.playing);
    EXPECT_EQ(playbackSpeedPanelLine(playback, *model), L"speed: 1x, loops (R)");
    advancePlayback(playback, *model, 1010);  // from key 1, which is key 0 again, on by 0.3 keys
    EXPECT_NEAR(playback.keyPosition, 0.3, 1e-9);
    advancePlayback(playback, *model, 1050);
    EXPECT_NEAR(playback.keyPosition, 0.5, 1e-9);
    EXPECT_TRUE(playback.playing);

    EXPECT_EQ(console([&] { toggleLooping(playback, *model, 1050); }),
              "Motion hold: stops at its end, as its file says\n");
    advancePlayback(playback, *model, 5000);
    EXPECT_EQ(playback.keyPosition, 1);
    EXPECT_FALSE(playback.playing);

    selectMotion(playback, scene, *model, 1, 5000);  // "turn", looping
    EXPECT_EQ(console([&] { toggleLooping(playback, *model, 5000); }),
              "Motion turn: stops at its end (its file says it loops)\n");
    advancePlayback(playback, *model, 10000);
    EXPECT_EQ(playback.keyPosition, kTurnKeys - 1);
    EXPECT_NE(playbackPanelLine(playback, *model).find(L", at its end,"), std::wstring::npos);
    selectMotion(playback, scene, *model, 1, 10000);
    EXPECT_EQ(playbackSpeedPanelLine(playback, *model), L"speed: 1x, stops at its end");
}

// --motion: the first motion of that name in any case, else one line naming it.
TEST_F(Playback, AMotionNamedAtStartPlaysOrIsNamedAsMissing)
{
    EXPECT_EQ(console([&] { EXPECT_TRUE(playMotionNamed(playback, null.scene, *model, "HoLd", 0)); }),
              "Motion 2 of 2: hold, 2 keys, embedded in the model\n");
    EXPECT_TRUE(playback.playing);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(playMotionNamed(playback, null.scene, *model, "hol", 0));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "meshlark: no motion named hol: none of the model's motions has that name\n");
    EXPECT_EQ(playback.motion, 1);

    const ModelHandle box = mustLoad(boxModel({boxMesh({0, 0, 0}, {1, 1, 1}, "box")}));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(playMotionNamed(playback, null.scene, *box, "walk", 0));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "meshlark: no motion named walk: the model has no skeleton\n");
}

TEST(MotionPlayback, AModelWithoutMotionsSaysSoAndStaysAsItIs)
{
    const ModelHandle model = mustLoad(boxModel({boxMesh({0, 0, 0}, {1, 1, 1}, "box")}));
    NullScene null(*model);
    MotionPlayback playback;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    playOrPause(playback, null.scene, *model, 0);
    selectMotion(playback, null.scene, *model, 1, 0);
    stepKey(playback, null.scene, *model, 1);
    toggleBones(playback, *model);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "meshlark: no motion to play: the model has no skeleton\n"
                   "meshlark: no motion to play: the model has no skeleton\n"
                   "meshlark: no motion to play: the model has no skeleton\n"
                   "meshlark: no bones to show: the model has no skeleton\n");
    EXPECT_EQ(null.scene.posedNode, nullptr);
    EXPECT_FALSE(playback.bonesShown);
}

}  // namespace
