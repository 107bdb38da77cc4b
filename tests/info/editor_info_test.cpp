// meshlark-info and the viewer on skinned object files and editor motions:
// counts, the JSON members, --motions after the references' motions, --pose
// of an editor motion, the folder check's account, and editor motion files
// given as the model.
#include <gtest/gtest.h>

#include "tests/support/json_value.h"
#include "tests/support/run_program.h"
#include "writers/editor_motion_writer.h"
#include "writers/object_writer.h"
#include "writers/skeleton_writer.h"

using namespace writer;

namespace {

// One triangle: corner 0 on "arm", corner 1 on "root", corner 2 on no bone.
Bytes armObject(const Bytes& more)
{
    ObjectMesh mesh = objectMeshOfCorners({0, 0, 0}, {1, 1, 1},
                                          {{"skin", {{{1, 0, 0}, 0, 0}, {{0, 1, 0}, 1, 0}, {{0, 0, 1}, 0, 1}}}});
    mesh.references[0].push_back(MapPair{2, 0});
    mesh.references[1].push_back(MapPair{1, 0});
    mesh.maps.push_back(weightMap("root", {1}));
    mesh.maps.push_back(weightMap("arm", {1}));
    const std::vector<ObjectBone> bones = {{"root", "", "", {0, 0, 0}, {0, 0, 0}, 2},
                                           {"arm", "root", "", {0, 0, 0}, {0, 0, 0}, 2}};
    return objectFileWith({objectMesh(mesh)}, objectSurfaces(0x907, {{"skin", "models\\model", "skin"}}),
                          objectBones(bones) + more);
}

Bytes waveMotionFile()
{
    TrackSpec still;
    still.flags = 2;
    still.rotations = {rotationKey({0, 0, 1}, 0)};
    MotionDefinitionSpec wave;
    wave.name = "Wave";
    return omfFile(motionParams(4, {{"default", {{"root", 0}, {"arm", 1}}}}, {wave}),
                   {MotionSpec{"wave", 1, {still, still}, {}}});
}

// "lift" raises the arm 2 up from frame 3 on (stepped), at 60 frames a second.
EditorMotion liftMotion()
{
    EditorTrack arm = constantTrack("arm", {0, 0, 0}, {0, 0, 0});
    arm.channels[1].keys = {EditorKey{0, 0, 4, {}}, EditorKey{2, 3 / 60.0f, 4, {}}};
    EditorMotion lift = editorMotion("Lift", 5, {constantTrack("root", {0, 0, 0}, {0, 0, 0}), arm});
    lift.fps = 60;
    lift.flags = 2;
    return lift;
}

struct Game {
    TempDir dir;
    Game()
    {
        writeFile(dir.file("gamedata/meshes/anims/wave.omf"), waveMotionFile());
        writeFile(dir.file("gamedata/meshes/arm.object"), armObject(objectMotionReferences("anims\\wave,anims\\gone")));
        writeFile(dir.file("motions/arm_lift.skls"), sklsFile({liftMotion()}));
    }
    std::string model() const { return dir.file("gamedata/meshes/arm.object"); }
    std::string motions() const { return dir.file("motions/arm_lift.skls"); }
};

// The sign meshlark-info's JSON gives y (-1 in the container's axes, 1 in
// the file's), told by the triangle's corner at (0, 1, 0), which rests on the
// root and never moves.
double ySign(const JsonValue& vertices)
{
    for (size_t v = 0; v < vertices.size(); ++v)
        if (vertices[v][0].number == 0 && vertices[v][2].number == 0)
            return vertices[v][1].number > 0 ? 1 : -1;
    ADD_FAILURE() << "no corner at (0, 1, 0)";
    return 1;
}

JsonValue parsed(const std::string& text)
{
    JsonValue value;
    std::string error;
    EXPECT_TRUE(parseJson(text, value, error)) << error << "\n" << text;
    return value;
}

TEST(EditorInfo, SummaryCountsBonesReferencesAndMotionsInOrder)
{
    Game game;
    const ProgramRun run = runProgram({MESHLARK_INFO_BIN, "--motions", game.motions(), game.model()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("bones: 2 (1 root)\nmotion references: 2 (1 resolved)\nmotions: 2\n"), std::string::npos)
        << run.out;
    const JsonValue json = parsed(runProgram({MESHLARK_INFO_BIN, "--json", "--motions", game.motions(), game.model()}).out);
    ASSERT_EQ(json["bones"].size(), 2u);
    EXPECT_EQ(json["bones"][1]["parent"].number, 0);
    ASSERT_EQ(json["motionReferences"].size(), 2u);
    EXPECT_TRUE(json["motionReferences"][1]["file"].isNull());
    ASSERT_EQ(json["motions"].size(), 2u);
    EXPECT_EQ(json["motions"][0]["name"].text, "Wave");  // the references' motions come first
    EXPECT_EQ(json["motions"][1]["name"].text, "lift");
    EXPECT_EQ(json["motions"][1]["frameCount"].number, 6);
    EXPECT_EQ(json["motions"][1]["framesPerSecond"].number, 60);
    EXPECT_EQ(json["motions"][1]["keyShapes"]["stepped"].number, 13);
    EXPECT_TRUE(json["motions"][1]["applicable"].boolean);
}

// The key of an editor motion is a frame: the arm's vertex rises at frame 3;
// the vertex on no bone stays.
TEST(EditorInfo, PoseOfAnEditorMotionIsAtItsFrames)
{
    Game game;
    for (const char* frame : {"2", "3"}) {
        const ProgramRun run =
            runProgram({MESHLARK_INFO_BIN, "--json", "--motions", game.motions(), "--pose", "LIFT", frame, game.model()});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const JsonValue json = parsed(run.out);
        const JsonValue& vertices = json["meshes"][0]["vertices"];
        ASSERT_EQ(vertices.size(), 3u) << run.out;
        const double rise = std::string(frame) == "3" ? 2 : 0;
        for (size_t v = 0; v < 3; ++v) {
            const bool onArm = vertices[v][0].number == 1;
            const bool onNothing = vertices[v][2].number == 1;
            const double fileY = ySign(vertices) * vertices[v][1].number;
            EXPECT_NEAR(fileY, (onArm ? rise : 0) + (!onArm && !onNothing ? 1 : 0), 1e-6) << frame << " " << v;
        }
    }
}

// An editor motion with a compiled twin of its name: --pose takes the one of
// the file given with --motions.
TEST(EditorInfo, PoseTakesTheGivenFilesMotionOverItsCompiledTwin)
{
    Game game;
    EditorMotion twin = liftMotion();
    twin.name = "WAVE";
    writeFile(game.dir.file("motions/twin.skls"), sklsFile({twin}));
    for (const bool given : {false, true}) {
        std::vector<std::string> argv = {MESHLARK_INFO_BIN, "--json", "--pose", "wave", "3", game.model()};
        if (given)
            argv.insert(argv.begin() + 1, {"--motions", game.dir.file("motions/twin.skls")});
        const ProgramRun run = runProgram(argv);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const JsonValue json = parsed(run.out);
        EXPECT_EQ(json["pose"]["motion"].text, given ? "wave" : "Wave");
        const JsonValue& vertices = json["meshes"][0]["vertices"];
        for (size_t v = 0; v < vertices.size(); ++v) {
            if (vertices[v][0].number == 1) {
                EXPECT_NEAR(ySign(vertices) * vertices[v][1].number, given ? 2 : 0, 1e-6);
            }
        }
    }
}

TEST(EditorInfo, CheckCountsUnresolvedReferencesAndUnweightedVertices)
{
    Game game;
    const JsonValue json =
        parsed(runProgram({MESHLARK_INFO_BIN, "--check", "--json", "--textures", game.dir.path, game.dir.file("gamedata")}).out);
    EXPECT_EQ(json["totals"]["unresolvedMotionReferences"].number, 1);
    EXPECT_EQ(json["totals"]["verticesPastBones"].number, 1);
}

// An editor motion file as the model: meshlark-info lists its motions, the
// viewer refuses it in one line.
TEST(EditorInfo, EditorMotionFilesGivenAsTheModel)
{
    Game game;
    const ProgramRun run = runProgram({MESHLARK_INFO_BIN, game.motions()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("kind: editor motion file\nmotions: 1\n  lift: 6 frames from frame 0 at 60 per second, "
                           "speed 1, flags 0x2, stops at its end\n    bones (2): root, arm\n    keys: 13 stepped\n"),
              std::string::npos)
        << run.out;
    const JsonValue json = parsed(runProgram({MESHLARK_INFO_BIN, "--json", game.motions()}).out);
    EXPECT_EQ(json["motions"][0]["bones"].size(), 2u);
    EXPECT_EQ(runProgram({MESHLARK_INFO_BIN, "--pose", "lift", "0", game.motions()}).exitCode, 1);

    writeFile(game.dir.file("motions/Arm_Lift.skl"), sklFile(liftMotion()));
    const ProgramRun skl = runProgram({MESHLARK_INFO_BIN, game.dir.file("motions/Arm_Lift.skl")});
    EXPECT_NE(skl.out.find("  arm_lift (stored as Lift): 6 frames"), std::string::npos) << skl.out;

    ProgramOptions options;
    options.input = "d\n";
    const ProgramRun viewer = runProgram({MESHLARK_BIN, game.motions()}, options);
    EXPECT_EQ(viewer.exitCode, 1);
    EXPECT_NE(viewer.out.find("... ERROR\n"), std::string::npos) << viewer.out;
    EXPECT_NE(viewer.err.find("an editor motion file, which holds no geometry"), std::string::npos) << viewer.err;
}

}  // namespace
