// meshlark-info --motion NAME: one motion's facts, found by name in any case;
// a name the model lacks fails with one line; --motion beside --pose or
// --check is a usage error.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/support/animated_model.h"
#include "tests/support/json_value.h"
#include "tests/support/run_program.h"

namespace {

// Runs the info program's --motion option on a generated two-motion triangle model and, when
// present, on a real hand model. It checks the plain and JSON facts of one motion, the single-line
// failure for a name the model lacks, and exit code 2 for misuse. Triangle writes the model once
// into a temporary folder, and info appends that model's path after the given arguments, so every
// run ends with the model.
struct Triangle {
    TempDir dir;
    Triangle() { writeFile(dir.file("triangle.ogf"), spinningTriangleModel()); }
    ProgramRun info(std::vector<std::string> args) const
    {
        args.insert(args.begin(), MESHLARK_INFO_BIN);
        args.push_back(dir.file("triangle.ogf"));
        return runProgram(args);
    }
};

TEST(MotionFacts, OneMotionOfTheModelByNameInAnyCase)
{
    const Triangle triangle;
    // HOLD finds hold: names match regardless of case. The summary counts motions from 1, while
    // the JSON index counts from 0.
    const ProgramRun summary = triangle.info({"--motion", "HOLD"});
    EXPECT_EQ(summary.exitCode, 0) << summary.err;
    EXPECT_EQ(summary.out, "motion 2 of 2: hold\n"
                           "keys: 2\n"
                           "speed: 1\n"
                           "flags: 0x2, stops at its end\n"
                           "file: none, embedded in the model\n"
                           "tracks: 2\n"
                           "applicable: yes\n");

    const ProgramRun json = triangle.info({"--json", "--motion", "Turn"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    JsonValue value;
    std::string error;
    ASSERT_TRUE(parseJson(json.out, value, error)) << error << json.out;
    const JsonValue& motion = value["motion"];
    // With --json the output holds a single member, the motion object.
    EXPECT_EQ(value.size(), 1u);
    EXPECT_EQ(motion["index"].number, 0);
    EXPECT_EQ(motion["name"].text, "turn");
    EXPECT_EQ(motion["frameCount"].number, kTurnKeys);
    EXPECT_TRUE(motion["file"].isNull());
    EXPECT_EQ(motion["flags"].number, 0);
    EXPECT_EQ(motion["speed"].number, 1);
    EXPECT_TRUE(motion["applicable"].boolean);
}

TEST(MotionFacts, ANameTheModelLacksFailsWithOneLineAndMisuseIsAUsageError)
{
    const Triangle triangle;
    const ProgramRun missing = triangle.info({"--motion", "hol"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out, "");
    // hol is a prefix of hold yet matches nothing, so names must match whole.
    EXPECT_EQ(missing.err.find("meshlark-info: " + triangle.dir.file("triangle.ogf") + ": no motion named hol; "), 0u)
        << missing.err;
    EXPECT_EQ(std::count(missing.err.begin(), missing.err.end(), '\n'), 1) << missing.err;

    EXPECT_EQ(triangle.info({"--motion", "turn", "--pose", "turn", "1"}).exitCode, 2);
    EXPECT_EQ(triangle.info({"--motion", "turn", "--check"}).exitCode, 2);
    // With no name after --motion, the appended model path is taken as the name and no model is
    // left, which is a usage error.
    EXPECT_EQ(triangle.info({"--motion"}).exitCode, 2);
}

// A motion of the real hand model, read from the knife's motion file.
TEST(MotionFacts, AMotionOfTheRealHandModelNamesItsFile)
{
    const std::filesystem::path hand = std::filesystem::path(MESHLARK_REAL_FILES) /
                                       "gamedata/meshes/dynamics/weapons/wpn_hand/wpn_hand_01.ogf";
    // The test is skipped when the real files are not on this machine.
    if (!std::filesystem::exists(hand))
        GTEST_SKIP() << "no real files at " << MESHLARK_REAL_FILES;
    const ProgramRun run = runProgram({MESHLARK_INFO_BIN, "--motion", "KNIFE_IDLE_BORE", hand.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.find("motion 166 of 573: knife_idle_bore\nkeys: 101\n"), 0u) << run.out;
    EXPECT_NE(run.out.find("wpn_knife/wpn_hand_knife_hud_animation.omf\n"), std::string::npos) << run.out;
}

}  // namespace
