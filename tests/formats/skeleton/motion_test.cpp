// Motions on written fixtures: the key encodings, embedded motions and motion
// files, how references resolve and when motion files are read, and damaged motions.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>

#include "formats/skeleton/motion_references.h"
#include "model/posing.h"
#include "model/skeleton.h"
#include "tests/support/model_checks.h"
#include "tests/support/run_program.h"
#include "writers/skeleton_writer.h"

using namespace writer;

namespace {

// One bone, one metre up in its bind pose, carrying a triangle.
const std::vector<BoneSpec> kOneBone = {{"Bone", "", {0, 0, 0}, {0, 1, 0}}};

// Puts tail after a version 4 skeleton model with the given bones and one skinned mesh of three
// identical vertices, indexed 0, 1, 2. Tests pass motions, params or motion references as tail.
Bytes boneModel(const Bytes& tail, const std::vector<BoneSpec>& bones = kOneBone)
{
    const std::vector<SkinnedVertex> vertices(
        3, SkinnedVertex{Vertex{{1, 1, 0}, {1, 0, 0}, 0, 0}, {0}, {1}});
    return skeletonModelV4({ogfSkinnedMeshV4(1, vertices, {0, 1, 2})}, bones, tail);
}

// A definition that sets only the name and leaves every other field at its default.
MotionDefinitionSpec definitionNamed(const std::string& name)
{
    MotionDefinitionSpec definition;
    definition.name = name;
    return definition;
}

// Params for the listed bones (track indices 0, 1, ...) and one definition per name.
Bytes paramsFor(const std::vector<std::string>& bones, const std::vector<std::string>& motions, uint16_t version = 4)
{
    // All bones go into one part named "default", each with its list position as track index. Each
    // definition also gets a mark named "Left" with the pair 0.1, 0.2.
    BonePart part{"default", {}};
    for (uint32_t b = 0; b < bones.size(); ++b)
        part.bones.push_back({bones[b], b});
    std::vector<MotionDefinitionSpec> definitions;
    for (const std::string& name : motions) {
        definitions.push_back(definitionNamed(name));
        definitions.back().marks = {{"Left", {{0.1f, 0.2f}}}};
    }
    return motionParams(version, {part}, definitions);
}

// Flags 2 writes a single rotation key, where flags 0 promises one per frame, as the
// damaged-motion test shows. The placeholder key from rotationKey is then replaced by rotation, so
// only the given quaternion is stored, together with a constant translation.
TrackSpec constantTrack(V3 translation, KeyQuat rotation = {0, 0, 0, 32767})
{
    TrackSpec track;
    track.flags = 2;
    track.rotations = {rotationKey({0, 0, 1}, 0)};
    track.rotations[0] = rotation;
    track.constant = translation;
    return track;
}

// Every motion stores the name "exported"; the names tests look up come from the params.
MotionSpec motionOf(uint32_t frames, std::vector<TrackSpec> tracks)
{
    return MotionSpec{"exported", frames, std::move(tracks), {}};
}

// The posed world transform of bone b.
RigidTransform posedBone(const ModelContainer& model, const char* motionName, double key, uint32_t b = 0)
{
    // Poses every bone at key with the named motion and returns bone b's world transform. at()
    // throws std::out_of_range for a bone index the skeleton lacks.
    const Skeleton& skeleton = *model.skeleton;
    std::vector<RigidTransform> worlds(skeleton.bones.size());
    poseBoneWorlds(skeleton, findMotion(skeleton, motionName), key, worlds.data());
    return worlds.at(b);
}

void expectTranslation(const RigidTransform& t, double x, double y, double z, const std::string& what)
{
    EXPECT_NEAR(t.t[0], x, 1e-5) << what;
    EXPECT_NEAR(t.t[1], y, 1e-5) << what;
    EXPECT_NEAR(t.t[2], z, 1e-5) << what;
}

// Joins the warnings one per line, for failure messages and for substring searches.
std::string allWarnings(const std::vector<std::string>& warnings)
{
    std::string all;
    for (const std::string& warning : warnings)
        all += warning + "\n";
    return all;
}

// True when text occurs anywhere in the joined warnings.
bool anyHas(const std::vector<std::string>& warnings, const std::string& text)
{
    return allWarnings(warnings).find(text) != std::string::npos;
}

TEST(Motions, TranslationKeysDecodeAsKeyTimesScalePlusStart)
{
    struct Case {
        const char* what;
        TrackSpec track;
        double key;
        V3 expected;
    };
    // Flags 2|1 give one rotation key and 8-bit translation keys. Each axis decodes as key × scale
    // + start.
    TrackSpec eightBit;
    eightBit.flags = 2 | 1;
    eightBit.rotations = {rotationKey({0, 0, 1}, 0)};
    // Key 0, (-127, 0, 127), decodes to (-127·0.5/127, 0 + 1, 127/127) = (-0.5, 1, 1). Halfway,
    // the keys average to (0, 32, 0), which gives y = 1 + 2·32/127.
    eightBit.translationKeys = {{-127, 0, 127}, {127, 64, -127}};
    eightBit.scale = {0.5f / 127, 2.0f / 127, 1.0f / 127};
    eightBit.start = {0, 1, 0};
    // The same motion with 16-bit keys, flag 4. Key 1, (32767, 16384, -32767), decodes to (0.5, 1
    // + 2·16384/32767, -1).
    TrackSpec sixteenBit = eightBit;
    sixteenBit.flags = 2 | 1 | 4;
    sixteenBit.translationKeys = {{-32767, 0, 32767}, {32767, 16384, -32767}};
    sixteenBit.scale = {0.5f / 32767, 2.0f / 32767, 1.0f / 32767};
    // Bit 2 without bit 0 means nothing: a constant translation follows.
    TrackSpec wideFlagWithoutKeys = constantTrack({0.25f, 3, 0});
    wideFlagWithoutKeys.flags = 2 | 4;
    TrackSpec floats;
    // Flag 8 with flag 1 stores rotations and translations as plain floats. A quarter of the way
    // from (1,2,3) to (3,2,1) is (1.5, 2, 2.5).
    floats.flags = 8 | 1;
    floats.floatRotations = {{0, 0, 0, 1}, {0, 0, 0, 1}};
    floats.floatTranslations = {{1, 2, 3}, {3, 2, 1}};
    const Case cases[] = {
        {"8-bit, first key", eightBit, 0, {-0.5f, 1, 1}},
        {"8-bit, halfway", eightBit, 0.5, {0, 1 + 2.0f * 32 / 127, 0}},
        {"16-bit, second key", sixteenBit, 1, {0.5f, 1 + 2.0f * 16384 / 32767, -1}},
        {"16-bit flag on a constant translation", wideFlagWithoutKeys, 0.5, {0.25f, 3, 0}},
        {"f32 keys, a quarter on", floats, 0.25, {1.5f, 2, 2.5f}},
    };
    for (const Case& c : cases) {
        // Each case is the only motion, two frames long, embedded with one-bone params that name
        // it "walk".
        const Bytes tail = motionsChunk({motionOf(2, {c.track})}) + paramsFor({"bone"}, {"walk"});
        const LoadResult result = loadBytes(boneModel(tail));
        const ModelContainer& model = loaded(result);
        ASSERT_EQ(model.skeleton->motions.size(), 1u) << c.what << ": " << allWarnings(result.warnings);
        expectTranslation(posedBone(model, "walk", c.key), c.expected.x, c.expected.y, c.expected.z, c.what);
    }
}

TEST(Motions, AConstantTranslationReplacesTheBindPosition)
{
    // The bind pose puts the bone at (0, 1, 0). A constant translation of (0, 0, 2) replaces that
    // position rather than adding to it, at key 3 of 5 as at any key.
    const Bytes tail = motionsChunk({motionOf(5, {constantTrack({0, 0, 2})})}) + paramsFor({"bone"}, {"walk"});
    const ModelHandle model = mustLoad(boneModel(tail));
    expectTranslation(posedBone(*model, "walk", 3), 0, 0, 2, "not 0, 1, 2");
}

TEST(Motions, RotationKeysAreTheInverseAndBlendAlongTheShorterArc)
{
    TrackSpec turning;
    turning.flags = 0;
    // Flags 0 stores one rotation per frame: key 0 has no turn, and key 1 has a quarter turn, π/2,
    // about z.
    turning.rotations = {rotationKey({0, 0, 1}, 0), rotationKey({0, 0, 1}, 1.57079633f)};
    turning.translationKeys = {};
    TrackSpec flipped = turning;
    // The same rotation as the opposite quaternion: the blend must not go the long way round.
    const KeyQuat q = flipped.rotations[1];
    // Negating all four parts describes the same rotation.
    flipped.rotations[1] = KeyQuat{static_cast<int16_t>(-q.x), static_cast<int16_t>(-q.y), static_cast<int16_t>(-q.z),
                                   static_cast<int16_t>(-q.w)};
    TrackSpec constantTurn = constantTrack({0, 1, 0}, rotationKey({0, 0, 1}, 1.57079633f));
    for (const TrackSpec& track : {turning, flipped}) {
        const Bytes tail = motionsChunk({motionOf(2, {track})}) + paramsFor({"bone"}, {"turn"});
        const ModelHandle model = mustLoad(boneModel(tail));
        // Halfway: an eighth of a turn about z takes x to (√½, √½).
        const RigidTransform half = posedBone(*model, "turn", 0.5);
        // r[0][0] and r[1][0] are the x and y of the image of the x axis, both √½ ≈ 0.7071 at an
        // eighth of a turn.
        EXPECT_NEAR(half.r[0][0], std::sqrt(0.5), 1e-4);
        EXPECT_NEAR(half.r[1][0], std::sqrt(0.5), 1e-4);
        const RigidTransform end = posedBone(*model, "turn", 1);
        EXPECT_NEAR(end.r[1][0], 1.0, 1e-4);  // x axis onto +y: a positive quarter turn
        // Past the last key the blend runs towards key 0 again.
        EXPECT_NEAR(posedBone(*model, "turn", 1.5).r[1][0], std::sqrt(0.5), 1e-4);
    }
    // A single constant rotation key holds the quarter turn at every key, here at key 4.5 of 9.
    const ModelHandle model = mustLoad(boneModel(motionsChunk({motionOf(9, {constantTurn})}) + paramsFor({"bone"}, {"t"})));
    EXPECT_NEAR(posedBone(*model, "t", 4.5).r[1][0], 1.0, 1e-4);
}

TEST(Motions, EmbeddedMotionsPairDefinitionsWithMotionsByPosition)
{
    // The names stored in the motions are scrambled; the params' names count.
    std::vector<MotionSpec> motions = {motionOf(3, {constantTrack({1, 0, 0})}), motionOf(4, {constantTrack({2, 0, 0})})};
    // The stored names are ignored; only the order of motions matters.
    motions[0].exportedName = "x#1";
    motions[1].exportedName = "q@@";
    // Params version 3 with definitions "idle" and "Run". The first motion becomes idle, and the
    // second, with 4 frames and x = 2, becomes Run.
    const Bytes tail = motionsChunk(motions) + paramsFor({"bone"}, {"idle", "Run"}, 3);
    const LoadResult result = loadBytes(boneModel(tail));
    const ModelContainer& model = loaded(result);
    const Skeleton& skeleton = *model.skeleton;
    ASSERT_EQ(skeleton.motions.size(), 2u);
    EXPECT_FALSE(skeleton.hasReferences);
    EXPECT_EQ(skeleton.motions[0].name, "idle");
    EXPECT_EQ(skeleton.motions[1].name, "Run");
    EXPECT_EQ(skeleton.motions[1].keyCount, 4u);
    // Embedded motions come from a source whose path is empty.
    EXPECT_EQ(skeleton.sources.at(skeleton.motions[1].source).path, "");
    // Lookup ignores case, so "RUN" and "run" both find "Run".
    EXPECT_EQ(findMotion(skeleton, "RUN"), &skeleton.motions[1]);
    expectTranslation(posedBone(model, "run", 0), 2, 0, 0, "second definition, second motion");
    EXPECT_TRUE(result.warnings.empty()) << allWarnings(result.warnings);
}

TEST(Motions, TracksFollowTheirTrackIndicesAndListedBonesOnly)
{
    // Three bones listed with track indices 5, 131 and 7: the tracks are
    // stored in increasing index, so bone "c" (7) has the second track.
    const std::vector<BoneSpec> bones = {{"a", ""}, {"b", "a"}, {"c", "a"}};
    // Track indices 5, 131 and 7, sorted, are 5, 7, 131, so a takes track 0, c track 1 and b track
    // 2. The indices need not be consecutive.
    const Bytes params = motionParams(4, {{"default", {{"a", 5}, {"b", 131}, {"c", 7}}}}, {definitionNamed("m")});
    MotionSpec motion = motionOf(1, {constantTrack({1, 0, 0}), constantTrack({0, 2, 0}), constantTrack({0, 0, 3}),
                                     constantTrack({9, 9, 9})});  // a fourth track no bone lists: ignored
    const LoadResult result = loadBytes(boneModel(motionsChunk({motion}) + params, bones));
    const ModelContainer& model = loaded(result);
    ASSERT_EQ(model.skeleton->motions.size(), 1u) << allWarnings(result.warnings);
    // With no rotation, a child's world translation adds to its parent's: c is (1,0,0) + (0,2,0)
    // and b is (1,0,0) + (0,0,3).
    expectTranslation(posedBone(model, "m", 0, 0), 1, 0, 0, "a");
    expectTranslation(posedBone(model, "m", 0, 2), 1, 2, 0, "c: second track, under a");
    expectTranslation(posedBone(model, "m", 0, 1), 1, 0, 3, "b: third track, under a");
    // Bone parts each list some bones; the track table is all of them by index.
    const Bytes twoParts = motionParams(3, {{"torso", {{"c", 2}, {"a", 0}}}, {"legs", {{"b", 1}}}}, {definitionNamed("m")});
    // Indices 2, 0 and 1 are spread over two parts. a takes track 0, b track 1 and c track 2,
    // whichever part lists them.
    const ModelHandle parted = mustLoad(boneModel(motionsChunk({motion}) + twoParts, bones));
    expectTranslation(posedBone(*parted, "m", 0, 1), 1, 2, 0, "b: second track");
    expectTranslation(posedBone(*parted, "m", 0, 2), 1, 0, 3, "c: third track");
}

TEST(Motions, DamagedMotionsAreLeftOutAndTheOthersKept)
{
    struct Case {
        const char* what;
        MotionSpec motion;
        const char* warning;
    };
    MotionSpec tooManyKeys = motionOf(50, {constantTrack({0, 0, 0})});
    tooManyKeys.tracks[0].flags = 0;  // 50 rotation keys promised, one written
    // Each bad motion follows a good one. The warnings quote the zero frame count; the track
    // number, the total and the key count; or the chunk's byte count against the tracks needed.
    const Case cases[] = {
        {"no keys", motionOf(0, {constantTrack({0, 0, 0})}), "its frame count is zero"},
        {"keys the chunk cannot hold", tooManyKeys, "track 1 of 1 runs past its chunk with 50 keys"},
        {"no tracks at all", motionOf(3, {}), "its chunk holds 0 bytes, too few for 1 tracks"},
    };
    for (const Case& c : cases) {
        const Bytes tail = motionsChunk({motionOf(2, {constantTrack({1, 0, 0})}), c.motion}) +
                           paramsFor({"bone"}, {"good", "bad"});
        const LoadResult result = loadBytes(boneModel(tail));
        const ModelContainer& model = loaded(result);
        // Only the good motion survives. It keeps the name "good", matched by position, while
        // "bad" is named in the warning.
        ASSERT_EQ(model.skeleton->motions.size(), 1u) << c.what;
        EXPECT_EQ(model.skeleton->motions[0].name, "good") << c.what;
        EXPECT_TRUE(anyHas(result.warnings, std::string("motion \"bad\" is left out: ") + c.warning))
            << c.what << ": " << allWarnings(result.warnings);
    }
}

TEST(Motions, ChecksumsAreNeverChecked)
{
    TrackSpec keyed;
    keyed.flags = 1;
    keyed.rotations = {rotationKey({0, 0, 1}, 0), rotationKey({0, 0, 1}, 0)};
    keyed.translationKeys = {{0, 0, 0}, {127, 0, 0}};
    keyed.scale = {1.0f / 127, 1, 1};
    // The checksums are written wrong, yet the keys still decode with no warning: at key 1, the
    // 8-bit x of 127 times 1/127 gives 1.
    keyed.wrongChecksums = true;
    const LoadResult result = loadBytes(boneModel(motionsChunk({motionOf(2, {keyed})}) + paramsFor({"bone"}, {"m"})));
    const ModelContainer& model = loaded(result);
    EXPECT_TRUE(result.warnings.empty()) << allWarnings(result.warnings);
    expectTranslation(posedBone(model, "m", 1), 1, 0, 0, "keys read all the same");
}

TEST(Motions, AMotionFileLoadsAsAKindOfItsOwn)
{
    // Two bones and two motions, of 30 and 1 frames, in a motion file loaded on its own, without a
    // model.
    Bytes omf = omfFile(paramsFor({"bip01", "bip01_spine"}, {"draw", "idle"}),
                        {motionOf(30, {constantTrack({0, 0, 0}), constantTrack({0, 1, 0})}),
                         motionOf(1, {constantTrack({0, 0, 0}), constantTrack({0, 1, 0})})});
    // Byte 3 is the top byte of the first four-byte chunk id (byte 2 holds bit 23, as the next
    // test shows), so this sets bit 31.
    omf[3] |= 0x80;  // bit 31 on the motions chunk: plain all the same
    const LoadResult result = loadBytes(omf);
    EXPECT_EQ(result.formatTag, kFormatMotionFile);
    const ModelContainer& model = loaded(result);
    EXPECT_EQ(model.meshCount, 0u);
    ASSERT_NE(model.skeleton, nullptr);
    EXPECT_TRUE(model.skeleton->bones.empty());
    // The file's track bones come from its params, in track order, while the skeleton has no bones
    // of its own.
    EXPECT_EQ(model.skeleton->sources.at(0).trackBones, (std::vector<std::string>{"bip01", "bip01_spine"}));
    ASSERT_EQ(model.skeleton->motions.size(), 2u);
    EXPECT_EQ(model.skeleton->motions[0].keyCount, 30u);
    EXPECT_TRUE(result.warnings.empty()) << allWarnings(result.warnings);
}

TEST(Motions, MotionFilesThatCannotBeReadAreRefusedWithAReason)
{
    const Bytes params = paramsFor({"bip01"}, {"draw"});
    const std::vector<MotionSpec> motions = {motionOf(2, {constantTrack({0, 0, 0})})};
    Bytes scrambled = omfFile(params, motions);
    scrambled[2] |= 0x80;  // bit 23 of the first id
    const Bytes motionsChunkOnly = motionsChunk(motions);
    struct Case {
        const char* what;
        Bytes file;
        const char* reason;
    };
    // Four refusals. Bit 23 set reads as a scrambled file. Params version 2 is refused. Params
    // with their first 8 and last 10 bytes dropped, rewrapped as chunk 15, break inside definition
    // 1. A file holding only the motions chunk is refused, naming first id 0x0000000E.
    const Case cases[] = {
        {"scrambled", scrambled, "a scrambled motion file"},
        {"params version 2", omfFile(paramsFor({"bip01"}, {"draw"}, 2), motions), "version 2"},
        {"params cut in a definition",
         motionsChunk(motions) + chunk(15, Bytes(params.begin() + 8, params.end() - 10)), "motion definition 1 of 1"},
        {"no params after the motions", motionsChunkOnly, "first id is 0x0000000E"},
    };
    for (const Case& c : cases) {
        const LoadResult result = loadBytes(c.file);
        EXPECT_FALSE(result.model) << c.what;
        EXPECT_NE(result.failure.find(c.reason), std::string::npos) << c.what << ": " << result.failure;
    }
}

// A game folder with a model and motion files, written under a scratch folder.
struct GameFolder {
    TempDir dir;
    // The model's path under the scratch folder. References resolve against its Meshes folder.
    std::string model() const { return dir.file("GameData/Meshes/actors/npc/npc.ogf"); }
};

// One motion file with one motion per name, each two frames long and holding the bone "bone" at
// (x, 0, 0), so x shows which file a posed motion came from.
Bytes omfFor(const std::vector<std::string>& motionNames, float x)
{
    std::vector<MotionSpec> motions;
    for (size_t m = 0; m < motionNames.size(); ++m)
        motions.push_back(motionOf(2, {constantTrack({x, 0, 0})}));
    return omfFile(paramsFor({"bone"}, motionNames), motions);
}

TEST(Motions, ReferencesResolveUnderTheMeshesFolderWhateverTheCase)
{
    GameFolder game;
    // The names on disk differ in case from the references. Walk_Animation.OMF answers
    // "actors\walk_animation", and a.OMF answers the *.omf pattern.
    writeFile(game.dir.file("GameData/Meshes/actors/Walk_Animation.OMF"), omfFor({"walk"}, 1));
    writeFile(game.dir.file("GameData/Meshes/actors/packs/b.omf"), omfFor({"b"}, 2));
    writeFile(game.dir.file("GameData/Meshes/actors/packs/a.OMF"), omfFor({"a", "walk"}, 3));
    writeFile(game.dir.file("GameData/Meshes/actors/packs/notes.txt"), std::string("not a motion"));
    // Five references: one found, one missing, one pattern, one climbing out of the meshes folder,
    // and one empty.
    writeFile(game.model(), boneModel(countedReferences({"actors\\walk_animation", "actors\\gone", "actors\\packs\\*.omf",
                                                          "..\\..\\outside", ""})));
    LoadResult result = loadModel(game.model().c_str());
    ASSERT_TRUE(result.model) << result.failure;
    const Skeleton& skeleton = *result.model->skeleton;
    ASSERT_EQ(skeleton.references.size(), 5u);
    // Only the three motion files become sources. notes.txt does not match *.omf, and the three
    // failing references add nothing.
    ASSERT_EQ(skeleton.sources.size(), 3u) << allWarnings(result.warnings);
    EXPECT_EQ(skeleton.sources[0].path, game.dir.file("GameData/Meshes/actors/Walk_Animation.OMF"));
    // Pattern matches are listed by name, a before b, and reference 2 points at sources 1 and 2.
    EXPECT_EQ(skeleton.sources[1].path, game.dir.file("GameData/Meshes/actors/packs/a.OMF"));
    EXPECT_EQ(skeleton.sources[2].path, game.dir.file("GameData/Meshes/actors/packs/b.omf"));
    EXPECT_EQ(skeleton.references[2].sources, (std::vector<uint32_t>{1, 2}));
    EXPECT_TRUE(skeleton.references[1].sources.empty());
    EXPECT_TRUE(anyHas(result.warnings, "motion reference \"actors\\gone\" is skipped: no file"));
    EXPECT_TRUE(anyHas(result.warnings, "\"..\\..\\outside\" is skipped: it leads out of the meshes folder"));
    EXPECT_TRUE(anyHas(result.warnings, "motion reference \"\" is skipped: it is empty"));
    // Nothing is read at load; loadMotions reads the files in reference order.
    EXPECT_TRUE(skeleton.motions.empty());
    std::vector<std::string> warnings;
    loadMotions(*result.model, warnings);
    EXPECT_TRUE(warnings.empty()) << allWarnings(warnings);
    // Four motions: walk from the first file, a and walk from a.OMF, then b. The name walk appears
    // twice, and lookup takes the first, at x = 1 rather than 3.
    ASSERT_EQ(skeleton.motions.size(), 4u);
    EXPECT_EQ(skeleton.motions[0].name, "walk");
    EXPECT_EQ(skeleton.motions[1].name, "a");
    EXPECT_EQ(skeleton.motions[2].name, "walk");
    EXPECT_EQ(skeleton.motions[3].name, "b");
    // A name is looked up file by file, first match wins.
    expectTranslation(posedBone(*result.model, "walk", 0), 1, 0, 0, "the first file's walk");
}

TEST(Motions, MotionFilesAreReadOnceWhenFirstNeeded)
{
    GameFolder game;
    const std::string omf = game.dir.file("GameData/Meshes/actors/walk.omf");
    writeFile(omf, omfFor({"walk"}, 1));
    writeFile(game.model(), boneModel(stringReferences("actors\\walk")));
    LoadResult result = loadModel(game.model().c_str());
    ASSERT_TRUE(result.model) << result.failure;
    std::vector<std::string> warnings;
    loadMotions(*result.model, warnings);
    ASSERT_EQ(result.model->skeleton->motions.size(), 1u);
    // Read already: a second call reads nothing, so the file is not missed.
    ::unlink(omf.c_str());
    loadMotions(*result.model, warnings);
    EXPECT_EQ(result.model->skeleton->motions.size(), 1u);
    // The warnings collected over both calls are empty, so the second call did not look for the
    // deleted file.
    EXPECT_TRUE(warnings.empty()) << allWarnings(warnings);
}

TEST(Motions, TheMeshesFolderComesFromAboveTheModelOrFromTheCaller)
{
    TempDir dir;
    writeFile(dir.file("mod/meshes/anims/walk.omf"), omfFor({"walk"}, 1));
    writeFile(dir.file("elsewhere/anims/walk.omf"), omfFor({"walk"}, 2));
    writeFile(dir.file("mod/meshes/npc/npc.ogf"), boneModel(countedReferences({"anims\\walk"})));
    const std::string model = dir.file("mod/meshes/npc/npc.ogf");
    // meshesFolderFor finds the folder named meshes above the model path, and returns an empty
    // string when there is none.
    EXPECT_EQ(meshesFolderFor(model), dir.file("mod/meshes"));
    EXPECT_EQ(meshesFolderFor(dir.file("nowhere/npc.ogf")), "");
    LoadResult nearest = loadModel(model.c_str());
    ASSERT_TRUE(nearest.model);
    EXPECT_EQ(nearest.model->skeleton->sources.at(0).path, dir.file("mod/meshes/anims/walk.omf"));
    LoadOptions options;
    // A meshes folder given in the options replaces the one found above the model, so the same
    // reference finds elsewhere/anims/walk.omf.
    options.meshesFolder = dir.file("elsewhere");
    LoadResult given = loadModel(model.c_str(), options);
    ASSERT_TRUE(given.model);
    EXPECT_EQ(given.model->skeleton->sources.at(0).path, dir.file("elsewhere/anims/walk.omf"));
}

TEST(Motions, AMotionFileThatDoesNotFitTheModelIsSaidSo)
{
    GameFolder game;
    writeFile(game.dir.file("GameData/Meshes/actors/walk.omf"), omfFor({"walk"}, 1));
    // run.omf gets bit 23 of its first id set, like the refused files above. dog.omf animates only
    // a bone named "tail", which the model lacks.
    Bytes scrambled = omfFor({"run"}, 1);
    scrambled[2] |= 0x80;
    writeFile(game.dir.file("GameData/Meshes/actors/run.omf"), scrambled);
    const std::vector<MotionSpec> otherBones = {motionOf(2, {constantTrack({0, 0, 0})})};
    writeFile(game.dir.file("GameData/Meshes/actors/dog.omf"), omfFile(paramsFor({"tail"}, {"wag"}), otherBones));
    writeFile(game.model(), boneModel(countedReferences({"actors\\run", "actors\\dog", "actors\\walk"})));
    LoadResult result = loadModel(game.model().c_str());
    ASSERT_TRUE(result.model);
    std::vector<std::string> warnings;
    loadMotions(*result.model, warnings);
    const Skeleton& skeleton = *result.model->skeleton;
    // run.omf is skipped, so dog's wag becomes motion 0 and walk motion 1. wag is loaded but
    // applies to no bone.
    ASSERT_EQ(skeleton.motions.size(), 2u) << allWarnings(warnings);
    EXPECT_EQ(skeleton.motions[0].name, "wag");
    EXPECT_FALSE(motionApplies(skeleton, skeleton.motions[0]));
    EXPECT_TRUE(motionApplies(skeleton, skeleton.motions[1]));
    EXPECT_TRUE(anyHas(warnings, "run.omf is skipped: a scrambled motion file")) << allWarnings(warnings);
    EXPECT_TRUE(anyHas(warnings, "dog.omf: none of its 1 bones is a bone of the model")) << allWarnings(warnings);
    // A motion that applies to nothing leaves the bind pose.
    expectTranslation(posedBone(*result.model, "wag", 1), 0, 1, 0, "bind pose");
}

}  // namespace

namespace {

// A mod over its base game: each holds a motion file of the same name, and
// some only in one; references resolve in the mod first, then the base, and
// a folder's files are those of both.
TEST(Motions, ReferencesResolveInTheModThenInTheBaseGame)
{
    TempDir dir;
    // Both trees hold anims/zombie.omf. crawl.omf exists only in the base. In packs, the mod has
    // b.omf and the base has a.omf and B.OMF.
    writeFile(dir.file("mod/gamedata/meshes/anims/zombie.omf"), omfFor({"mod_walk"}, 1));
    writeFile(dir.file("base/gamedata/meshes/anims/zombie.omf"), omfFor({"base_walk"}, 2));
    writeFile(dir.file("base/gamedata/meshes/anims/crawl.omf"), omfFor({"crawl"}, 3));
    writeFile(dir.file("mod/gamedata/meshes/packs/b.omf"), omfFor({"b"}, 4));
    writeFile(dir.file("base/gamedata/meshes/packs/a.omf"), omfFor({"a"}, 5));
    writeFile(dir.file("base/gamedata/meshes/packs/B.OMF"), omfFor({"base_b"}, 6));
    const std::string model = dir.file("mod/gamedata/meshes/monsters/zombie.ogf");
    writeFile(model, boneModel(countedReferences({"anims\\zombie", "anims\\crawl", "packs\\*.omf", "anims\\gone"})));
    LoadOptions options;
    // The base gamedata folders are searched after the model's own.
    options.baseGamedata = {dir.file("base/gamedata")};
    LoadResult result = loadModel(model.c_str(), options);
    ASSERT_TRUE(result.model) << result.failure;
    const Skeleton& skeleton = *result.model->skeleton;
    const std::string base = "base game folder " + dir.file("base/gamedata");
    // zombie comes from the mod and crawl from the base. Among the pack files, the mod's b.omf
    // hides the base's B.OMF, with names compared without case, and a.omf comes from the base. A
    // base source's layer names its folder; a mod source's layer is empty.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {dir.file("mod/gamedata/meshes/anims/zombie.omf"), ""},
        {dir.file("base/gamedata/meshes/anims/crawl.omf"), base},
        {dir.file("base/gamedata/meshes/packs/a.omf"), base},
        {dir.file("mod/gamedata/meshes/packs/b.omf"), ""},
    };
    ASSERT_EQ(skeleton.sources.size(), expected.size()) << allWarnings(result.warnings);
    for (size_t s = 0; s < expected.size(); ++s) {
        EXPECT_EQ(skeleton.sources[s].path, expected[s].first);
        EXPECT_EQ(skeleton.sources[s].layer, expected[s].second);
    }
    // A missing reference lists every path tried, the mod's first and then the base's.
    EXPECT_TRUE(anyHas(result.warnings, "\"anims\\gone\" is skipped: no file " +
                                            dir.file("mod/gamedata/meshes/anims/gone.omf") + ", nor " +
                                            dir.file("base/gamedata/meshes/anims/gone.omf")))
        << allWarnings(result.warnings);

    // Alone, the mod misses what only the base holds.
    LoadResult alone = loadModel(model.c_str());
    // Without the base, only the mod's zombie and b are found.
    ASSERT_TRUE(alone.model);
    EXPECT_EQ(alone.model->skeleton->sources.size(), 2u);

    // A backslashed, mixed-case model path finds the same files.
    const InWorkingDirectory inside(dir.path);
    // The backslashed, upper-case relative path still resolves, and the meshes folder comes back
    // in its on-disk spelling.
    EXPECT_EQ(meshesFolderFor("MOD\\GameData\\meshes\\MONSTERS\\Zombie.ogf"), "mod/gamedata/meshes");
    LoadResult typed = loadModel("MOD\\GameData\\meshes\\MONSTERS\\Zombie.ogf", options);
    ASSERT_TRUE(typed.model) << typed.failure;
    EXPECT_EQ(typed.model->skeleton->sources.size(), expected.size()) << allWarnings(typed.warnings);
}

// A motion file whose last bytes are cut off (the params are its last
// chunk) keeps the motions whose params are whole, with a warning that says so.
TEST(Motions, AMotionFileCutShortKeepsTheMotionsWhoseParamsAreWhole)
{
    const std::vector<MotionSpec> motions = {motionOf(2, {constantTrack({1, 0, 0})}),
                                             motionOf(3, {constantTrack({2, 0, 0})}),
                                             motionOf(4, {constantTrack({3, 0, 0})})};
    const Bytes whole = omfFile(paramsFor({"bone"}, {"draw", "idle", "holster"}), motions);
    // Dropping one byte leaves the params chunk, the file's last, short of its declared size.
    const Bytes cut(whole.begin(), whole.end() - 1);
    const LoadResult result = loadBytes(cut);
    ASSERT_TRUE(result.model) << result.failure;
    const Skeleton& skeleton = *result.model->skeleton;
    // Two of the three definitions are whole, so draw and idle (3 frames) are kept and holster is
    // dropped.
    ASSERT_EQ(skeleton.motions.size(), 2u);
    EXPECT_EQ(skeleton.motions[0].name, "draw");
    EXPECT_EQ(skeleton.motions[1].name, "idle");
    EXPECT_EQ(skeleton.motions[1].keyCount, 3u);
    EXPECT_TRUE(anyHas(result.warnings, "the file is cut short inside its motion params (15); the 2 of 3 motions "
                                        "whose params are whole are kept"))
        << allWarnings(result.warnings);

    // Read for a model, the same.
    GameFolder game;
    // The same cut bytes, this time as a referenced file: the same motions are kept, and the
    // warning starts with the file name.
    writeFile(game.dir.file("GameData/Meshes/actors/cut.omf"), cut);
    writeFile(game.model(), boneModel(countedReferences({"actors\\cut"})));
    LoadResult model = loadModel(game.model().c_str());
    ASSERT_TRUE(model.model);
    std::vector<std::string> warnings;
    loadMotions(*model.model, warnings);
    EXPECT_EQ(model.model->skeleton->motions.size(), 2u);
    EXPECT_TRUE(anyHas(warnings, "cut.omf: the file is cut short")) << allWarnings(warnings);

    // Cut inside the motions, before the params: skipped, and said so.
    writeFile(game.dir.file("GameData/Meshes/actors/cut.omf"), Bytes(whole.begin(), whole.begin() + 40));
    // After the rewrite, the file is 40 bytes long and ends inside the motions chunk, id 14,
    // before the params chunk, id 15, so nothing is kept from it.
    LoadResult early = loadModel(game.model().c_str());
    ASSERT_TRUE(early.model);
    warnings.clear();
    loadMotions(*early.model, warnings);
    EXPECT_TRUE(early.model->skeleton->motions.empty());
    EXPECT_TRUE(anyHas(warnings, "cut.omf is skipped: the file is cut short inside its motions chunk (14), before "
                                 "its params chunk (15)"))
        << allWarnings(warnings);
}

}  // namespace
