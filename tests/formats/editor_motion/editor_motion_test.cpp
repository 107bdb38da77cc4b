// Editor motions (.skl, .skls): the envelope maths of every key shape and
// behaviour, the records of every version, names, the damaged cases, posing
// through the model's bones, and the real files with their expected poses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

#include "formats/editor_motion/editor_motion_files.h"
#include "formats/editor_motion/editor_motion_reader.h"
#include "formats/model_loader.h"
#include "model/posing.h"
#include "model/skeleton.h"
#include "tests/support/json_value.h"
#include "tests/support/run_program.h"
#include "writers/editor_motion_writer.h"
#include "writers/object_writer.h"

using namespace writer;

namespace {

EditorKey key(float value, float time, uint8_t shape = 4, std::vector<float> parameters = {})
{
    EditorKey k{value, time, shape, {}};
    for (size_t i = 0; i < parameters.size() && i < 7; ++i)
        k.parameters[i] = parameters[i];
    return k;
}

// A one-track motion whose channel 0 holds the envelope, the others zero.
EditorMotion motionWithChannel(const EditorEnvelope& envelope, uint32_t lastFrame = 30, uint16_t version = 6)
{
    EditorTrack track = constantTrack("root", {0, 0, 0}, {0, 0, 0});
    track.channels[0] = envelope;
    EditorMotion motion = editorMotion("Moving", lastFrame, {track});
    motion.version = version;
    return motion;
}

struct ReadMotions {
    Skeleton skeleton;
    std::vector<std::string> warnings;
    std::string problem;
    bool read = false;
};

ReadMotions readImage(const Bytes& bytes, bool several, const std::string& stem = "")
{
    ReadMotions out;
    EditorMotionTarget target{&out.skeleton, "test", "", stem};
    out.read = readEditorMotionImage(bytes.data(), bytes.size(), several, target, out.warnings, out.problem);
    return out;
}

double channelAt(const ReadMotions& r, float seconds)
{
    const Motion& motion = r.skeleton.motions.at(0);
    return envelopeValue(motion, motion.envelopes.at(0), seconds);
}

// Stepped keys change exactly at their single-precision times; a frame's
// time computed in double precision would fall just before them.
TEST(EditorEnvelope, SteppedKeysHoldAndChangeExactlyAtTheirFrames)
{
    EditorEnvelope envelope;
    for (int f : {0, 5, 7})
        envelope.keys.push_back(key(static_cast<float>(f), static_cast<float>(f) / 30.0f));
    const ReadMotions r = readImage(sklFile(motionWithChannel(envelope)), false);
    ASSERT_TRUE(r.read) << r.problem;
    const Motion& motion = r.skeleton.motions[0];
    for (int frame = 0; frame <= 10; ++frame) {
        const double expected = frame >= 7 ? 7 : frame >= 5 ? 5 : 0;
        EXPECT_EQ(expected, envelopeValue(motion, motion.envelopes[0], editorFrameTime(motion, frame))) << frame;
    }
    EXPECT_EQ(0, envelopeValue(motion, motion.envelopes[0], editorFrameTime(motion, 4.5)));
    EXPECT_EQ(5, envelopeValue(motion, motion.envelopes[0], editorFrameTime(motion, 6.99)));

    // A key on every frame of 306 at 60 per second: each frame lands on its own key.
    EditorEnvelope everyFrame;
    for (int f = 0; f < 306; ++f)
        everyFrame.keys.push_back(key(static_cast<float>(f), static_cast<float>(f) / 60.0f));
    EditorMotion long60 = motionWithChannel(everyFrame, 305);
    long60.fps = 60;
    const ReadMotions longRead = readImage(sklFile(long60), false);
    ASSERT_TRUE(longRead.read);
    const Motion& longMotion = longRead.skeleton.motions[0];
    for (int frame = 0; frame < 306; ++frame) {
        EXPECT_EQ(frame, envelopeValue(longMotion, longMotion.envelopes[0], editorFrameTime(longMotion, frame)));
        EXPECT_EQ(frame, envelopeValue(longMotion, longMotion.envelopes[0], editorFrameTime(longMotion, frame + 0.5)));
    }
}

struct ShapeCase {
    const char* what;
    EditorEnvelope envelope;
    float seconds;
    double expected;
};

// Each shape by the editor's curves, worked by hand.
TEST(EditorEnvelope, EveryKeyShapeFollowsItsCurve)
{
    const auto two = [](uint8_t shapeA, uint8_t shapeB, std::vector<float> pA, std::vector<float> pB) {
        EditorEnvelope e;
        e.keys = {key(0, 0, shapeA, pA), key(1, 1, shapeB, pB)};
        return e;
    };
    // Hermite at u = 0.5: h1 = h2 = 0.5, h3 = 0.125, h4 = -0.125.
    const std::vector<ShapeCase> cases = {
        {"linear", two(3, 3, {}, {}), 0.25f, 0.25},
        {"stepped ends the span", two(3, 4, {}, {}), 0.75f, 0},
        // Slopes p1 (out of A) = 2, p0 (into B) = 0: 0.5 + 0.125·2.
        {"hermite", two(1, 1, {0, 0, 0, 0, 2}, {0, 0, 0, 0, 0}), 0.5f, 0.75},
        {"bezier as hermite", two(2, 2, {0, 0, 0, 0, 2}, {0, 0, 0, 2, 0}), 0.5f, 0.5},
        // TCB at the ends: out = b·d, in = a'·d with T = C = B = 0 → 1 and 1: 0.5 + 0.125 − 0.125.
        {"tcb with no neighbours", two(0, 0, {}, {}), 0.5f, 0.5},
        // Tension 1 flattens both slopes: 0.5 exactly at the middle, 0.15625 at a quarter.
        {"tcb with tension", two(0, 0, {1}, {1}), 0.25f, 0.15625},
        // 2D Bezier with handles on the straight line: value follows time.
        {"bezier2d", two(5, 5, {0, 0, 0, 0, 0, 1.0f / 3, 1.0f / 3}, {-1.0f / 3, -1.0f / 3}), 0.5f, 0.5},
    };
    for (const ShapeCase& c : cases) {
        const ReadMotions r = readImage(sklFile(motionWithChannel(c.envelope)), false);
        ASSERT_TRUE(r.read) << c.what << ": " << r.problem;
        // Parameters are quantised to 64/65535.
        EXPECT_NEAR(c.expected, channelAt(r, c.seconds), 2e-3) << c.what;
    }
}

// Outside the keys the behaviours give: reset 0, constant the end values,
// repeat and oscillate wrap, offset repeat adds the rise per period, linear extends.
TEST(EditorEnvelope, BehavioursOutsideTheKeys)
{
    const auto ramp = [](uint8_t behaviour) {
        EditorEnvelope e;
        e.pre = e.post = behaviour;
        e.keys = {key(0, 0, 3), key(2, 1, 3)};
        return e;
    };
    const std::vector<ShapeCase> cases = {
        {"reset", ramp(0), 1.5f, 0},
        {"constant", ramp(1), 1.5f, 2},
        {"repeat", ramp(2), 1.25f, 0.5},
        {"oscillate", ramp(3), 1.25f, 1.5},
        {"offset repeat", ramp(4), 1.25f, 2.5},
        {"linear", ramp(5), 1.5f, 3},
        {"linear before", ramp(5), -0.5f, -1},
    };
    for (const ShapeCase& c : cases) {
        const ReadMotions r = readImage(sklFile(motionWithChannel(c.envelope)), false);
        ASSERT_TRUE(r.read) << c.what << ": " << r.problem;
        EXPECT_NEAR(c.expected, channelAt(r, c.seconds), 1e-6) << c.what;
    }
}

// The last key before the last frame: the post behaviour holds its value to the end.
TEST(EditorEnvelope, LastKeyBeforeTheLastFrameHolds)
{
    EditorEnvelope envelope;
    envelope.keys = {key(1, 0), key(3, 2.0f / 30)};
    const ReadMotions r = readImage(sklFile(motionWithChannel(envelope, 10)), false);
    ASSERT_TRUE(r.read);
    const Motion& motion = r.skeleton.motions[0];
    EXPECT_EQ(11u, motion.keyCount);
    EXPECT_EQ(3, envelopeValue(motion, motion.envelopes[0], editorFrameTime(motion, 10)));
}

// Versions 4 to 7 read to the same motion; 3 and 8 are refused.
TEST(EditorMotionReader, EveryKnownVersionReadsAlike)
{
    EditorEnvelope envelope;
    envelope.keys = {key(0, 0, 3), key(1, 1, 3)};
    for (uint16_t version : {4, 5, 6, 7}) {
        EditorMotion motion = motionWithChannel(envelope, 30, version);
        motion.flags = 2;
        motion.marks = {"step"};
        const ReadMotions r = readImage(sklFile(motion), false);
        ASSERT_TRUE(r.read) << version << ": " << r.problem;
        ASSERT_EQ(1u, r.skeleton.motions.size());
        EXPECT_EQ(version, r.skeleton.motions[0].version);
        EXPECT_EQ(kMotionStopAtEnd, r.skeleton.motions[0].flags) << version;
        EXPECT_NEAR(0.5, channelAt(r, 0.5f), 1e-6) << version;
        EXPECT_EQ(version == 4 ? "0" : "root", r.skeleton.sources[0].trackBones.at(0));
    }
    for (uint16_t version : {3, 8}) {
        const ReadMotions r = readImage(sklFile(motionWithChannel(envelope, 30, version)), false);
        EXPECT_FALSE(r.read) << version;
        EXPECT_NE(std::string::npos, r.problem.find("version")) << r.problem;
    }
}

// An .skl motion shows its file's name and keeps the stored one as an alias;
// .skls motions keep theirs, lower-cased, a repeated one numbered.
TEST(EditorMotionReader, Names)
{
    const EditorMotion motion = editorMotion("Action", 3, {constantTrack("root", {0, 0, 0}, {0, 0, 0})});
    const ReadMotions skl = readImage(sklFile(motion), false, "Wpn_Reload");
    ASSERT_TRUE(skl.read);
    EXPECT_EQ("wpn_reload", skl.skeleton.motions[0].name);
    EXPECT_EQ("Action", skl.skeleton.motions[0].alias);
    EXPECT_EQ(&skl.skeleton.motions[0], findMotion(skl.skeleton, "action"));

    const ReadMotions skls = readImage(sklsFile({motion, motion, editorMotion("Idle", 0, {})}), true);
    ASSERT_TRUE(skls.read) << skls.problem;
    ASSERT_EQ(3u, skls.skeleton.motions.size());
    EXPECT_EQ("action", skls.skeleton.motions[0].name);
    EXPECT_EQ("action_1", skls.skeleton.motions[1].name);
    EXPECT_EQ("idle", skls.skeleton.motions[2].name);
    EXPECT_EQ(1u, skls.skeleton.motions[2].keyCount);

    // Thousands of one name each get the next free suffix, and a stored name
    // that looks like a suffixed one is not given twice.
    EditorMotion suffixed = motion;
    suffixed.name = "action_2";
    std::vector<EditorMotion> many(5000, motion);
    many.insert(many.begin() + 1, suffixed);
    const ReadMotions crowd = readImage(sklsFile(many), true);
    ASSERT_EQ(many.size(), crowd.skeleton.motions.size()) << crowd.problem;
    EXPECT_EQ("action_2", crowd.skeleton.motions[1].name);
    EXPECT_EQ("action_1", crowd.skeleton.motions[2].name);
    EXPECT_EQ("action_3", crowd.skeleton.motions[3].name);
    EXPECT_EQ("action_5000", crowd.skeleton.motions.back().name);
}

// The damaged cases: each read without a crash or a large allocation, with
// what can be kept kept and a reason for the rest.
TEST(EditorMotionReader, DamagedFiles)
{
    const EditorMotion good = editorMotion("good", 5, {constantTrack("root", {0, 1, 0}, {0, 0, 0})});
    EditorMotion badShape = good;
    badShape.name = "bad";
    badShape.tracks[0].channels[2].keys = {key(0, 0, 9)};
    EditorMotion backwards = good;
    backwards.name = "backwards";
    backwards.firstFrame = 9;
    backwards.lastFrame = 2;

    EditorMotion endless = good;
    endless.name = "endless";
    endless.lastFrame = 0xFFFFFFFEu;

    // A shape the format lacks, frames that run backwards and a range of four
    // billion frames that no byte backs: those motions are left out, the good one kept.
    const ReadMotions mixed = readImage(sklsFile({badShape, good, backwards, endless}), true);
    ASSERT_TRUE(mixed.read) << mixed.problem;
    ASSERT_EQ(1u, mixed.skeleton.motions.size());
    EXPECT_EQ("good", mixed.skeleton.motions[0].name);
    ASSERT_EQ(3u, mixed.warnings.size());
    EXPECT_NE(std::string::npos, mixed.warnings[2].find("endless")) << mixed.warnings[2];

    // A record cut short: the motions before it are kept.
    Bytes cut = sklsFile({good, good});
    cut.resize(cut.size() - 7);
    const ReadMotions cutShort = readImage(cut, true);
    EXPECT_TRUE(cutShort.read);
    EXPECT_EQ(1u, cutShort.skeleton.motions.size());
    ASSERT_FALSE(cutShort.warnings.empty());

    // Counts far beyond the bytes: refused before anything is allocated.
    Bytes hugeCount = u32(0xFFFFFFFFu) + editorMotionRecord(good);
    EXPECT_FALSE(readImage(hugeCount, true).read);
    Bytes hugeKeys = sklFile(good);
    // The first envelope's key count (u16) follows name, frames, rate, version,
    // flags, part, speeds, track count, the track name and flags.
    const size_t keyCountAt = 8 + 5 + 4 + 4 + 4 + 2 + 1 + 2 + 16 + 2 + 5 + 1 + 2;
    hugeKeys[keyCountAt] = 0xFF;
    hugeKeys[keyCountAt + 1] = 0xFF;
    const ReadMotions keys = readImage(hugeKeys, false);
    EXPECT_FALSE(keys.read);
    EXPECT_NE(std::string::npos, keys.problem.find("65535 keys")) << keys.problem;

    // Bytes after the last motion are said, the motions kept.
    const ReadMotions trailing = readImage(sklsFile({good}) + zeros(3), true);
    EXPECT_TRUE(trailing.read);
    EXPECT_EQ(1u, trailing.warnings.size());

    // Every cut of a two-motion file reads or fails, never more.
    const Bytes whole = sklsFile({good, badShape});
    for (size_t size = 0; size <= whole.size(); ++size)
        readImage(Bytes(whole.begin(), whole.begin() + static_cast<long>(size)), true);
}

// Posing: a track replaces the bone's rest transform with its channels
// (angles y, x, z in channels 3, 4, 5); a bone without a track rests; a
// world-orientation track sets the bone's model-space rotation.
TEST(EditorMotionPosing, TracksPoseTheBonesByName)
{
    Skeleton skeleton;
    skeleton.bones.resize(3);
    skeleton.bones[0].name = "root";
    skeleton.bones[1].name = "arm";
    skeleton.bones[1].parent = 0;
    skeleton.bones[2].name = "hand";
    skeleton.bones[2].parent = 1;
    for (Bone& bone : skeleton.bones) {
        bone.hasBindPose = true;
        bone.bindPosition = Vec3{0, 1, 0};
    }
    skeleton.parentsFirst = {0, 1, 2};
    skeleton.rootCount = 1;
    computeBindTransforms(skeleton);

    const float quarter = static_cast<float>(M_PI / 2);
    EditorTrack root = constantTrack("ROOT", {0, 0, 0}, {0, quarter, 0});  // a turn about y
    EditorTrack hand = constantTrack("hand", {0, 2, 0}, {0, 0, 0});
    hand.flags = 1;  // world orientation: the identity in model space
    EditorTrack stray = constantTrack("tail", {5, 5, 5}, {0, 0, 0});
    EditorMotion motion = editorMotion("turn", 1, {root, hand, stray});
    const Bytes bytes = sklFile(motion);
    EditorMotionTarget target{&skeleton, "test", "", ""};
    std::vector<std::string> warnings;
    std::string problem;
    ASSERT_TRUE(readEditorMotionImage(bytes.data(), bytes.size(), false, target, warnings, problem)) << problem;
    ASSERT_TRUE(motionApplies(skeleton, skeleton.motions[0]));

    RigidTransform worlds[3];
    poseBoneWorlds(skeleton, &skeleton.motions[0], 0, worlds);
    // The arm keeps its rest offset (0, 1, 0) under the turned root, the hand
    // sits 2 up along the arm and keeps the model's axes.
    EXPECT_NEAR(1, worlds[1].t[1], 1e-9);
    EXPECT_NEAR(3, worlds[2].t[1], 1e-9);
    EXPECT_NEAR(0, worlds[1].r[0][2] - 1, 1e-9);  // Ry(90°): x' from z
    EXPECT_NEAR(1, worlds[2].r[0][0], 1e-9);
    EXPECT_NEAR(1, worlds[2].r[2][2], 1e-9);

    // Playback runs at the motion's own rate.
    skeleton.motions[0].keysPerSecond = 60;
    skeleton.motions[0].keyCount = 100;
    EXPECT_NEAR(30, keyPositionAt(skeleton.motions[0], 0.5), 1e-9);
}

// Real files (../shared/realfiles/editor): the poses of expected.json, from
// meshlark-info --json --pose with --motions. Skipped when absent.
const std::string kEditorFiles = std::string(MESHLARK_REAL_FILES) + "/editor";

// The sign meshlark-info's JSON gives y: -1 while it writes the container's
// axes (y negated), 1 once it writes the file's own. Told by the armature's
// second vertex, which no weight reaches and which no pose moves.
double jsonYSign(const std::string& model, double storedY)
{
    const ProgramRun run = runProgram({MESHLARK_INFO_BIN, "--json", model});
    JsonValue out;
    std::string error;
    EXPECT_TRUE(parseJson(run.out, out, error)) << error;
    return out["meshes"][0]["vertices"][1][1].number * storedY > 0 ? 1 : -1;
}

TEST(EditorRealFiles, PosesComeOutAsExpected)
{
    struct stat info;
    if (::stat((kEditorFiles + "/expected.json").c_str(), &info) != 0)
        GTEST_SKIP() << "no real files in " << kEditorFiles;
    const JsonValue expected = readJsonFile(kEditorFiles + "/expected.json");
    size_t checked = 0;
    for (const JsonValue& model : expected["models"].items) {
        const std::string path = kEditorFiles + "/" + model["model"].text;
        const double ySign = jsonYSign(path, model["poses"][0]["meshes"][0][1][1].number);
        for (const JsonValue& pose : model["poses"].items) {
            char key[32];
            std::snprintf(key, sizeof key, "%g", pose["frame"].number);
            const ProgramRun run = runProgram({MESHLARK_INFO_BIN, "--json", "--motions",
                                               kEditorFiles + "/" + pose["motions"].text, "--pose",
                                               pose["motion"].text, key, path});
            ASSERT_EQ(0, run.exitCode) << run.err;
            JsonValue out;
            std::string error;
            ASSERT_TRUE(parseJson(run.out, out, error)) << error;
            for (size_t m = 0; m < pose["meshes"].size(); ++m)
                for (size_t v = 0; v < pose["meshes"][m].size(); ++v) {
                    const JsonValue& want = pose["meshes"][m][v];
                    const JsonValue& got = out["meshes"][m]["vertices"][v];
                    const std::string where = pose["motion"].text + " frame " + key + " vertex " + std::to_string(v);
                    EXPECT_NEAR(want[0].number, got[0].number, 1e-4) << where;
                    EXPECT_NEAR(want[1].number, ySign * got[1].number, 1e-4) << where;
                    EXPECT_NEAR(want[2].number, got[2].number, 1e-4) << where;
                    ++checked;
                }
        }
    }
    EXPECT_EQ(checked, 16u);
}

// Without --pose the positions are exactly the stored ones: posing the rest
// pose through the library gives them back within a micrometre.
TEST(EditorRealFiles, RestPoseGivesTheStoredPoints)
{
    struct stat info;
    if (::stat((kEditorFiles + "/test_fmt_armature.object").c_str(), &info) != 0)
        GTEST_SKIP() << "no real files in " << kEditorFiles;
    const LoadResult loaded = loadModel((kEditorFiles + "/test_fmt_armature.object").c_str());
    ASSERT_TRUE(loaded.model && loaded.model->skeleton) << loaded.failure;
    const ModelContainer& model = *loaded.model;
    const Skeleton& skeleton = *model.skeleton;
    std::vector<RigidTransform> worlds(skeleton.bones.size());
    std::vector<BoneMatrix> matrices(boneMatrixCount(skeleton));
    poseSkinningMatrices(skeleton, nullptr, 0, worlds.data(), matrices.data());
    const MeshRecord& record = model.meshes[0];
    std::vector<Vec3> positions(record.vertexCount), normals(record.vertexCount);
    skinMeshRecord(model, 0, matrices.data(), positions.data(), normals.data());
    for (uint32_t v = 0; v < record.vertexCount; ++v) {
        EXPECT_NEAR(record.vertices[v].x, positions[v].x, 1e-6);
        EXPECT_NEAR(record.vertices[v].y, positions[v].y, 1e-6);
        EXPECT_NEAR(record.vertices[v].z, positions[v].z, 1e-6);
    }
}

// Both editor files read as editor motion files: the viewer refuses them, meshlark-info lists them.
TEST(EditorRealFiles, MotionFilesAreListed)
{
    struct stat info;
    if (::stat((kEditorFiles + "/test_fmt.skls").c_str(), &info) != 0)
        GTEST_SKIP() << "no real files in " << kEditorFiles;
    for (const char* name : {"test_fmt.skl", "test_fmt.skls"}) {
        const LoadResult loaded = loadModel((kEditorFiles + "/" + name).c_str());
        ASSERT_TRUE(loaded.model) << loaded.failure;
        EXPECT_EQ(kFormatEditorMotionFile, loaded.formatTag);
        ASSERT_EQ(1u, loaded.model->skeleton->motions.size());
        const Motion& motion = loaded.model->skeleton->motions[0];
        EXPECT_EQ(std::string(name) == "test_fmt.skl" ? "test_fmt" : "xact", motion.name);
        EXPECT_EQ(11u, motion.keyCount);
        EXPECT_EQ(30, motion.keysPerSecond);
    }
    // The object of the compiled motion file beside them plays it through --motions too.
    LoadResult object = loadModel((kEditorFiles + "/test_fmt_omf.object").c_str());
    ASSERT_TRUE(object.model) << object.failure;
    std::vector<std::string> warnings;
    ASSERT_TRUE(addEditorMotionFile(*object.model, kEditorFiles + "/test_fmt.omf", false, warnings));
    ASSERT_EQ(4u, object.model->skeleton->motions.size());
    for (const Motion& compiled : object.model->skeleton->motions)
        EXPECT_TRUE(motionApplies(*object.model->skeleton, compiled)) << compiled.name;

    const ProgramRun run = runProgram({MESHLARK_INFO_BIN, kEditorFiles + "/test_fmt.skls"});
    EXPECT_EQ(0, run.exitCode);
    EXPECT_NE(std::string::npos, run.out.find("xact: 11 frames from frame 0 at 30 per second")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("stepped")) << run.out;
}

}  // namespace

// The editor motion files beside a model are found also when the model's
// path is typed as the game writes paths: backslashes, another letter case.
TEST(EditorMotionFiles, FilesBesideAModelTypedWithBackslashesAndAnyCase)
{
    TempDir dir;
    writeFile(dir.file("Mod/Meshes/flap.object"), Bytes{});
    writeFile(dir.file("Mod/Meshes/flap_anim.skls"), Bytes{});
    writeFile(dir.file("Mod/Meshes/flap_draw.SKL"), Bytes{});
    writeFile(dir.file("Mod/Meshes/flap.omf"), Bytes{});
    InWorkingDirectory inside(dir.path);
    const std::vector<std::string> files = editorMotionFilesBeside("mod\\MESHES\\Flap.object");
    ASSERT_EQ(2u, files.size());
    EXPECT_EQ("Mod/Meshes/flap_anim.skls", files[0]);
    EXPECT_EQ("Mod/Meshes/flap_draw.SKL", files[1]);
}
