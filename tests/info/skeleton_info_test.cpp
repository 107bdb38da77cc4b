// meshlark-info on skeleton models and motion files: counts, the JSON
// members, posing, the meshes folder, and the folder check's account.
#include <gtest/gtest.h>

#include "tests/support/json_value.h"
#include "tests/support/run_program.h"
#include "writers/skeleton_writer.h"

using namespace writer;

namespace {

// Two bones; the vertex at (1, 0, 0) follows "arm", which the motion "Raise"
// turns a quarter about z at its second key.
const std::vector<BoneSpec> kBones = {{"root", "", {0, 0, 0}, {0, 0, 0}}, {"arm", "root", {0, 0, 0}, {0, 0, 0}}};

// The first vertex is bound with weight 1 to bone 1, arm, and the other two to bone 0, root; tail
// follows the bones and here carries the counted motion references.
Bytes armModel(const Bytes& tail)
{
    const std::vector<SkinnedVertex> vertices = {
        {Vertex{{1, 0, 0}, {0, 1, 0}, 0, 0}, {1}, {1}},
        {Vertex{{0, 1, 0}, {0, 1, 0}, 0, 0}, {0}, {1}},
        {Vertex{{0, 0, 1}, {0, 1, 0}, 0, 0}, {0}, {1}},
    };
    return skeletonModelV4({ogfSkinnedMeshV4(1, vertices, {0, 1, 2})}, kBones, tail);
}

// Tracks go in bone order: root keeps one key at angle 0, and arm goes from 0 to a quarter turn
// about z over two keys. The definition's flags 2 are printed as stops at its end. The
// definition's name Raise is the one the reports show, not the stored lower-case raise.
Bytes raiseMotionFile()
{
    TrackSpec still;
    still.flags = 2;
    still.rotations = {rotationKey({0, 0, 1}, 0)};
    TrackSpec raising = still;
    raising.flags = 0;
    raising.rotations = {rotationKey({0, 0, 1}, 0), rotationKey({0, 0, 1}, 1.57079633f)};
    MotionDefinitionSpec raise;
    raise.name = "Raise";
    raise.flags = 2;
    return omfFile(motionParams(4, {{"default", {{"root", 0}, {"arm", 1}}}}, {raise}),
                   {MotionSpec{"raise", 2, {still, raising}, {}}});
}

// anims\arm resolves to gamedata/meshes/anims/arm.omf, beside the model's meshes folder, and
// anims\gone resolves nowhere. Each test builds its own Game in a fresh temporary folder.
struct Game {
    TempDir dir;
    Game()
    {
        writeFile(dir.file("gamedata/meshes/anims/arm.omf"), raiseMotionFile());
        writeFile(dir.file("gamedata/meshes/arm.ogf"), armModel(countedReferences({"anims\\arm", "anims\\gone"})));
    }
    std::string model() const { return dir.file("gamedata/meshes/arm.ogf"); }
};

JsonValue parsed(const std::string& text)
{
    JsonValue value;
    std::string error;
    EXPECT_TRUE(parseJson(text, value, error)) << error << "\n" << text;
    return value;
}

TEST(SkeletonInfo, SummaryCountsBonesReferencesAndMotions)
{
    Game game;
    const ProgramRun run = runProgram({MESHLARK_INFO_BIN, game.model()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    for (const char* line : {"bones: 2 (1 root)\n", "motion references: 2 (1 resolved)\n", "motions: 1\n"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << " in\n" << run.out;
    // The unresolved reference is only a warning on stderr: the exit code stays 0.
    EXPECT_NE(run.err.find("warning: motion reference \"anims\\gone\" is skipped: no file"), std::string::npos) << run.err;
}

TEST(SkeletonInfo, JsonAddsBonesReferencesAndMotions)
{
    Game game;
    const ProgramRun run = runProgram({MESHLARK_INFO_BIN, "--json", game.model()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const JsonValue json = parsed(run.out);
    ASSERT_EQ(json["bones"].size(), 2u);
    EXPECT_EQ(json["bones"][1]["name"].text, "arm");
    EXPECT_EQ(json["bones"][1]["parent"].number, 0);
    // A root's parent is -1; arm's parent is 0, the index of root.
    EXPECT_EQ(json["bones"][0]["parent"].number, -1);
    EXPECT_EQ(json["bones"][0]["bindPosition"].size(), 3u);
    EXPECT_EQ(json["bones"][0]["bindRotation"].size(), 3u);
    ASSERT_EQ(json["motionReferences"].size(), 2u);
    EXPECT_EQ(json["motionReferences"][0]["reference"].text, "anims\\arm");
    // The reference resolves to a file under the meshes folder the model sits in, reported as an
    // absolute path because the model's path is absolute.
    EXPECT_EQ(json["motionReferences"][0]["file"].text, game.dir.file("gamedata/meshes/anims/arm.omf"));
    EXPECT_TRUE(json["motionReferences"][1]["file"].isNull());
    ASSERT_EQ(json["motions"].size(), 1u);
    const JsonValue& motion = json["motions"][0];
    EXPECT_EQ(motion["name"].text, "Raise");
    EXPECT_EQ(motion["frameCount"].number, 2);
    EXPECT_EQ(motion["file"].text, game.dir.file("gamedata/meshes/anims/arm.omf"));
    EXPECT_EQ(motion["speed"].number, 1);
    EXPECT_EQ(motion["flags"].number, 2);
    // The vertex keeps its stored place when nothing poses it.
    EXPECT_EQ(json["meshes"][0]["vertices"][0][0].number, 1);
}

TEST(SkeletonInfo, PoseMovesTheVerticesInTheFilesAxes)
{
    Game game;
    struct Case {
        const char* key;
        double x, y;  // of the vertex on "arm", in the file's axes
    };
    // Key 0 leaves the arm vertex at (1, 0, 0), and key 1 turns it a quarter about z to (0, 1, 0).
    // Key 0.5 lies halfway, an eighth turn, at (0.70710678, 0.70710678), so positions between keys
    // are interpolated.
    const Case cases[] = {{"0", 1, 0}, {"1", 0, 1}, {"0.5", 0.70710678, 0.70710678}};
    for (const Case& c : cases) {
        // RAISE in upper case still finds Raise, and every case starts a fresh process.
        const ProgramRun run = runProgram({MESHLARK_INFO_BIN, "--json", "--pose", "RAISE", c.key, game.model()});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const JsonValue json = parsed(run.out);
        const JsonValue& vertex = json["meshes"][0]["vertices"][0];
        EXPECT_NEAR(vertex[0].number, c.x, 1e-6) << c.key;
        EXPECT_NEAR(vertex[1].number, c.y, 1e-6) << c.key;
        // The second vertex, on root at (0, 1, 0), keeps y = 1 at every key.
        EXPECT_NEAR(json["meshes"][0]["vertices"][1][1].number, 1, 1e-6) << "the root's vertex stays";
        EXPECT_EQ(json["coordinates"].text, "file");
        EXPECT_EQ(json["pose"]["motion"].text, "Raise");
    }
    const ProgramRun summary = runProgram({MESHLARK_INFO_BIN, "--pose", "raise", "1", game.model()});
    EXPECT_NE(summary.out.find("pose: Raise at key 1 of 2\n"), std::string::npos) << summary.out;
    // Key 1 is the last key of two, so it gets no warning.
    EXPECT_EQ(summary.err.find("past the last key"), std::string::npos) << summary.err;
}

// A key past the motion's last one is taken as the last, with one line
// saying so; a negative key or one that is no number is a usage error.
TEST(SkeletonInfo, AKeyPastTheLastIsClampedAndABadKeyRefused)
{
    Game game;
    const ProgramRun past = runProgram({MESHLARK_INFO_BIN, "--json", "--pose", "raise", "9999", game.model()});
    ASSERT_EQ(past.exitCode, 0) << past.err;
    // After the warning about the reference that does not resolve, one line.
    const std::string line =
        "meshlark-info: " + game.model() + ": key 9999 is past the last key of Raise (2 keys, 0 to 1); posed at key 1\n";
    ASSERT_GE(past.err.size(), line.size());
    EXPECT_EQ(past.err.substr(past.err.size() - line.size()), line) << past.err;
    const JsonValue json = parsed(past.out);
    EXPECT_EQ(json["pose"]["key"].number, 1);
    EXPECT_NEAR(json["meshes"][0]["vertices"][0][1].number, 1, 1e-6);
    // Raise stops at its end: key 1.5 is past it too; key 1 is not.
    EXPECT_NE(runProgram({MESHLARK_INFO_BIN, "--pose", "raise", "1.5", game.model()}).err.find("posed at key 1\n"),
              std::string::npos);
    const struct {
        const char* key;
        const char* line;
    } bad[] = {{"-5", "meshlark-info: --pose takes a key position of 0 or more, not -5\n"},
               {"five", "meshlark-info: --pose takes a key position, a number, not five\n"},
               {"nan", "meshlark-info: --pose takes a key position, a number, not nan\n"}};
    for (const auto& c : bad) {
        const ProgramRun run = runProgram({MESHLARK_INFO_BIN, "--pose", "raise", c.key, game.model()});
        EXPECT_EQ(run.exitCode, 2) << c.key;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind(c.line, 0), 0u) << run.err;
    }
}

// Bones and vertices in one set of axes: a bone half a metre up carries a
// vertex half a metre up, and both say y = 0.5 (the file's), inside the bounds.
TEST(SkeletonInfo, BonesVerticesAndBoundsShareTheFilesAxes)
{
    TempDir dir;
    // head's bind position is half a metre up y, and all three vertices are bound to it, with y
    // between 0.5 and 0.7.
    const std::vector<BoneSpec> bones = {{"root", "", {0, 0, 0}, {0, 0, 0}}, {"head", "root", {0, 0, 0}, {0, 0.5f, 0}}};
    const std::vector<SkinnedVertex> vertices = {
        {Vertex{{0, 0.5f, 0}, {0, 1, 0}, 0, 0}, {1}, {1}},
        {Vertex{{0.1f, 0.7f, 0}, {0, 1, 0}, 0, 0}, {1}, {1}},
        {Vertex{{0, 0.6f, 0.1f}, {0, 1, 0}, 0, 0}, {1}, {1}},
    };
    writeFile(dir.file("head.ogf"), skeletonModelV4({ogfSkinnedMeshV4(1, vertices, {0, 1, 2})}, bones));
    const ProgramRun run = runProgram({MESHLARK_INFO_BIN, "--json", dir.file("head.ogf")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const JsonValue json = parsed(run.out);
    EXPECT_EQ(json["coordinates"].text, "file");
    EXPECT_EQ(json["bones"][1]["bindPosition"][1].number, 0.5);
    const JsonValue& mesh = json["meshes"][0];
    EXPECT_EQ(mesh["vertices"][0][1].number, 0.5);
    EXPECT_EQ(mesh["normals"][0][1].number, 1);
    for (size_t v = 0; v < 3; ++v)
        for (size_t axis = 0; axis < 3; ++axis) {
            EXPECT_GE(mesh["vertices"][v][axis].number, mesh["boundsMin"][axis].number) << v << " " << axis;
            EXPECT_LE(mesh["vertices"][v][axis].number, mesh["boundsMax"][axis].number) << v << " " << axis;
        }
    // The centre's y is expected to be the mean of the bounds' y, whatever the bounds come out as.
    const double centreY = (mesh["boundsMin"][1].number + mesh["boundsMax"][1].number) / 2;
    EXPECT_NEAR(mesh["centre"][1].number, centreY, 1e-6);
}

TEST(SkeletonInfo, AnUnknownMotionFailsWithOneLineSayingWhereItLooked)
{
    Game game;
    const ProgramRun run = runProgram({MESHLARK_INFO_BIN, "--pose", "wave", "1", game.model()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    // The error lists each resolved motion file that was searched, then every reference that did
    // not resolve.
    const std::string line = "meshlark-info: " + game.model() + ": no motion named wave; looked in " +
                             game.dir.file("gamedata/meshes/anims/arm.omf") +
                             "; references that do not resolve: anims\\gone\n";
    EXPECT_NE(run.err.find(line), std::string::npos) << run.err;
    // Usage errors: a key position that is no number, --pose with --check.
    EXPECT_EQ(runProgram({MESHLARK_INFO_BIN, "--pose", "raise", "one", game.model()}).exitCode, 2);
    EXPECT_EQ(runProgram({MESHLARK_INFO_BIN, "--check", "--pose", "raise", "1", game.dir.path}).exitCode, 2);
}

TEST(SkeletonInfo, MeshesNamesTheFolderReferencesResolveUnder)
{
    Game game;
    // Under --meshes other, anims\gone resolves to this copy and anims\arm no longer resolves, so
    // the count stays at 1 of 2 but the skipped reference changes.
    writeFile(game.dir.file("other/anims/gone.omf"), raiseMotionFile());
    const ProgramRun run = runProgram({MESHLARK_INFO_BIN, "--meshes", game.dir.file("other"), game.model()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("motion references: 2 (1 resolved)\n"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("\"anims\\arm\" is skipped"), std::string::npos) << run.err;
}

TEST(SkeletonInfo, AMotionFilePrintsItsMotionsAndTheirBones)
{
    Game game;
    const std::string omf = game.dir.file("gamedata/meshes/anims/arm.omf");
    const ProgramRun run = runProgram({MESHLARK_INFO_BIN, omf});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "kind: motion file\nbones (2): root, arm\nmotions: 1\n  Raise: 2 keys, speed 1, flags 0x2, "
                       "stops at its end\n");
    const ProgramRun json = runProgram({MESHLARK_INFO_BIN, "--json", omf});
    // The JSON for a motion file holds formatTag, the track bones in track order, and the motions;
    // file is the path as it was given.
    EXPECT_EQ(json.out, "{\"formatTag\":14,\"trackBones\":[\"root\",\"arm\"],\"motions\":[{\"name\":\"Raise\","
                        "\"frameCount\":2,\"file\":" "\"" + omf + "\",\"speed\":1,\"flags\":2}]}\n");
}

TEST(SkeletonInfo, CheckCountsUnresolvedReferencesAndLinksPastTheBones)
{
    Game game;
    // All three vertices are bound to bone 5 of a two-bone list, and the check counts them as 3
    // vertices past the bones.
    const std::vector<SkinnedVertex> pastTheList(3, SkinnedVertex{Vertex{{0, 0, 0}, {0, 1, 0}, 0, 0}, {5}, {1}});
    writeFile(game.dir.file("gamedata/meshes/broken.ogf"),
              skeletonModelV4({ogfSkinnedMeshV4(1, pastTheList, {0, 1, 2})}, kBones));
    const ProgramRun run = runProgram({MESHLARK_INFO_BIN, "--check", "--json", "--textures", game.dir.path,
                                       game.dir.file("gamedata/meshes")});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const JsonValue json = parsed(run.out);
    EXPECT_EQ(json["totals"]["skeletons"].number, 2);
    EXPECT_EQ(json["totals"]["motionReferences"].number, 2);
    EXPECT_EQ(json["totals"]["unresolvedMotionReferences"].number, 1);
    EXPECT_EQ(json["totals"]["verticesPastBones"].number, 3);
    ASSERT_EQ(json["files"].size(), 2u);
    // Files are listed as their paths sort, arm.ogf before broken.ogf.
    EXPECT_EQ(json["files"][0]["unresolvedMotionReferences"].number, 1);  // arm.ogf
    EXPECT_EQ(json["files"][1]["verticesPastBones"].number, 3);           // broken.ogf
    const ProgramRun human = runProgram({MESHLARK_INFO_BIN, "--check", "--textures", game.dir.path,
                                         game.dir.file("gamedata/meshes")});
    EXPECT_NE(human.out.find("skeletons: 2 models, 2 motion references, 1 unresolved, 3 vertices linked past their "
                             "bone list\n"), std::string::npos) << human.out;
    // Without --verbose the per-file warning is left out and only the grouped list names the
    // reference; --verbose puts it back.
    EXPECT_EQ(human.out.find("arm.ogf: warning: motion reference"), std::string::npos) << human.out;
    EXPECT_NE(human.out.find("\nunresolved motion references: 1\n  anims\\gone: 1 model: " + game.model() + "\n"),
              std::string::npos)
        << human.out;
    const ProgramRun verbose = runProgram({MESHLARK_INFO_BIN, "--check", "--verbose", "--textures", game.dir.path,
                                           game.dir.file("gamedata/meshes")});
    EXPECT_NE(verbose.out.find("arm.ogf: warning: motion reference \"anims\\gone\" is skipped"), std::string::npos)
        << verbose.out;
    EXPECT_EQ(json["groups"]["unresolvedMotionReferences"][0]["reference"].text, "anims\\gone");
    EXPECT_EQ(json["groups"]["unresolvedMotionReferences"][0]["count"].number, 1);
}

TEST(SkeletonInfo, TheViewerRefusesAMotionFile)
{
    Game game;
    ProgramOptions options;
    options.input = "d\n";
    const ProgramRun run = runProgram({MESHLARK_BIN, game.dir.file("gamedata/meshes/anims/arm.omf")}, options);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.out.find("... ERROR\n"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("a motion file, which holds no geometry"), std::string::npos) << run.err;
}

}  // namespace
