// The glTF export, read back as a client reads it: tinygltf's loader, the
// skin evaluated by the glTF rules at a motion's key, compared with the
// viewer's own posing; materials, animations, the folder run, and the
// Khronos validator over every kind of export.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <fstream>
#include <sstream>

#include "formats/model_loader.h"
#include "formats/skeleton/motion_references.h"
#include "info/skeleton_report.h"
#include "model/skeleton.h"
#include "tests/gltf/gltf_fixtures.h"
#include "tests/gltf/gltf_readback.h"
#include "tests/gltf/gltf_tools.h"
#include "tests/support/json_value.h"
#include "tests/support/box_model.h"
#include "tests/support/run_program.h"
#include "writers/dds_writer.h"
#include "writers/large_model.h"

namespace {

// Exports models through the program's --gltf option, reads each .glb back with tinygltf and
// checks it the way a glTF client would see it. The central check evaluates the glTF skin at the
// time of a motion key. It compares every vertex with the container's own posing of the same file,
// in the file's axes. Other tests cover materials, texture embedding, animation timing and flags,
// the folder run's totals and progress line, interrupted runs and the validator's report. The
// SkinnedExport suite writes its fixtures and runs one export once, and its tests share that
// output. Tests that need the real game files, the script tool or the validator skip when these
// are absent.
const std::string kRealFiles = MESHLARK_REAL_FILES;
// Only the count of this list is used, in the validator test, as the number of skeleton models
// expected among the real files' exports.
const char* const kRealModels[] = {
    "gamedata/meshes/dynamics/weapons/wpn_grenades/wpn_gd5_hud.ogf",
    "gamedata/meshes/dynamics/weapons/wpn_artefact/wpn_artefact_hud.ogf",
    "gamedata/meshes/dynamics/weapons/wpn_hand/wpn_hand_01.ogf",
};

// The real-file tests run only when expected.json exists under kRealFiles. A zero from stat just
// means the path exists, whatever its kind.
bool realFilesPresent()
{
    struct stat info;
    return ::stat((kRealFiles + "/expected.json").c_str(), &info) == 0;
}

// The model path always comes last, with extra options between the output and the model, e.g.
// {binary, --gltf, out, --no-motions, model}.
ProgramRun exportModel(const std::string& model, const std::string& out, std::vector<std::string> extra = {})
{
    std::vector<std::string> argv = {MESHLARK_INFO_BIN, "--gltf", out};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(model);
    return runProgram(argv, ProgramOptions{"", "", {}, 300});
}

// A failed load is a non-fatal expectation, so the caller goes on with an empty model and its own
// size checks then fail as well.
tinygltf::Model readBack(const std::string& path)
{
    tinygltf::Model model;
    std::string error;
    EXPECT_TRUE(loadGlb(path, model, error)) << path << ": " << error;
    return model;
}

// The container's axes (y negated) to the file's.
Point fileCoordinates(const MeshVertex& v) { return {v.x, -v.y, v.z}; }

// Plain Euclidean distance between two points.
double distance(const Point& a, const Point& b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Motions are loaded only when the model itself loaded. Their warnings join the load's warnings,
// and on failure the model stays null with the reason in failure.
LoadResult loadWithMotions(const std::string& path)
{
    LoadResult loaded = loadModel(path.c_str());
    if (loaded.model)
        loadMotions(*loaded.model, loaded.warnings);
    return loaded;
}

// The seconds at which an animation shows a key position: its extras hold the
// motion's clock and speed.
double secondsOfKey(const tinygltf::Model& gltf, int animation, double key)
{
    // Seconds are key / (keysPerSecond × speed). For example, 30 keys a second at speed 0.5 put
    // key 2 at 2 / 15 ≈ 0.133 s, which is the k / 15 the settle test expects.
    const tinygltf::Value& extras = gltf.animations.at(animation).extras;
    return key / (extras.Get("keysPerSecond").GetNumberAsDouble() * extras.Get("speed").GetNumberAsDouble());
}

// Largest distance between the glTF skin at the motion's key and the
// viewer's posing of the model file at that key (every vertex of every mesh).
double largestPoseError(const std::string& modelPath, const tinygltf::Model& gltf, const std::string& motion,
                        double key)
{
    // Each call loads the file anew, with its motions, because the motion is looked up by name on
    // this model's skeleton and the model is then posed in place.
    LoadResult loaded = loadWithMotions(modelPath);
    EXPECT_TRUE(loaded.model != nullptr) << loaded.failure;
    // INFINITY makes the caller's EXPECT_LT fail along with the expectation above.
    if (!loaded.model)
        return INFINITY;
    ModelContainer& model = *loaded.model;
    const Motion* found = findMotion(*model.skeleton, motion.c_str());
    // animationNamed gives a negative index when the glTF has no animation of that name.
    const int animation = animationNamed(gltf, motion);
    EXPECT_TRUE(found && animation >= 0) << motion;
    if (!found || animation < 0)
        return INFINITY;
    // The container is posed at the key while the glTF is evaluated at the matching time in
    // seconds, so both sides describe the same instant.
    poseModel(model, *found, key);
    const auto skinned = skinnedPositions(gltf, animation, secondsOfKey(gltf, animation, key));
    // The loop bounds use both counts, so a mismatch is reported here without indexing past either
    // side.
    EXPECT_EQ(skinned.size(), model.meshCount);
    double worst = 0;
    // Both sides are brought to the file's axes: the glTF position through unmirrored, the
    // container's vertex by negating y.
    for (uint32_t b = 0; b < model.meshCount && b < skinned.size(); ++b)
        for (uint32_t v = 0; v < model.meshes[b].vertexCount; ++v)
            worst = std::max(worst, distance(unmirrored(skinned[b][v]), fileCoordinates(model.meshes[b].vertices[v])));
    return worst;
}

// Motions are not loaded here. skinnedPositions gets animation -1 at time 0, the evaluation every
// rest comparison uses. A failed load returns INFINITY, so the caller's bound fails.
double largestRestError(const std::string& modelPath, const tinygltf::Model& gltf)
{
    LoadResult loaded = loadModel(modelPath.c_str());
    if (!loaded.model)
        return INFINITY;
    const auto rest = skinnedPositions(gltf, -1, 0);
    double worst = 0;
    for (uint32_t b = 0; b < loaded.model->meshCount && b < rest.size(); ++b)
        for (uint32_t v = 0; v < loaded.model->meshes[b].vertexCount; ++v)
            worst = std::max(worst, distance(unmirrored(rest[b][v]), fileCoordinates(loaded.model->meshes[b].vertices[v])));
    return worst;
}

// Walks the tree depth first and returns only non-folder paths, in readdir's order, which is
// unspecified; callers that compare lists sort first. A folder that cannot be opened, or does not
// exist, yields an empty list, and empty subfolders add nothing.
std::vector<std::string> filesUnder(const std::string& folder)
{
    std::vector<std::string> files;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return files;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = folder + "/" + name;
        struct stat info;
        if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            for (const std::string& inner : filesUnder(path))
                files.push_back(inner);
        } else {
            files.push_back(path);
        }
    }
    ::closedir(dir);
    return files;
}

// Temporary files of an export are recognized by ".part-" anywhere in the path.
bool isPartial(const std::string& path) { return path.find(".part-") != std::string::npos; }

// A skeleton model under gamedata/meshes with its red texture under
// gamedata/textures, a model that takes its motions from a motion file, and
// their exports.
class SkinnedExport : public ::testing::Test {
protected:
    // Runs once for the whole suite, before any of its tests: it writes both models, the motion
    // file the second model refers to and the texture, then exports the first model. Tests read
    // run and exported instead of exporting again.
    static void SetUpTestSuite()
    {
        folder = new TempDir;
        model = folder->file("gamedata/meshes/actors/lark.ogf");
        referencing = folder->file("gamedata/meshes/actors/lark_walks.ogf");
        writeFile(model, skinnedModel());
        writeFile(referencing, referencingModel());
        writeFile(folder->file("gamedata/meshes/anims/extra.omf"), referencedMotionFile());
        // Red above, blue below: the PNG keeps the DDS file's top row first,
        // as glTF's texture coordinates (like the engine's) start at the top.
        dds::Image picture = dds::solidImage(8, 8, {230, 20, 10, 255});
        // Pixels 32 to 63 of the 8×8 image are rows 4 to 7, so the bottom half turns blue.
        for (size_t p = 32; p < 64; ++p)
            picture.pixels[p] = {10, 20, 230, 255};
        // DXT1 compresses colors lossily, which is why the pixel checks later allow a margin of
        // 12.
        writeFile(folder->file("gamedata/textures/act/skin.dds"), dds::ddsFile(picture, dds::Compression::Dxt1));
        ::mkdir(folder->file("out").c_str(), 0755);
        exported = folder->file("out/lark.glb");
        // The run is kept for WritesTheFileAndSaysSo to check its exit code and output.
        run = new ProgramRun(exportModel(model, exported));
    }
    static void TearDownTestSuite()
    {
        delete run;
        delete folder;
    }
    // Shared by every test of the suite, created in SetUpTestSuite and freed in TearDownTestSuite.
    static TempDir* folder;
    static std::string model, referencing, exported;
    static ProgramRun* run;
};
TempDir* SkinnedExport::folder = nullptr;
std::string SkinnedExport::model, SkinnedExport::referencing, SkinnedExport::exported;
ProgramRun* SkinnedExport::run = nullptr;

// The exact stdout line reports the three motions of the skinned model and no missing texture. The
// out folder must hold no leftover temporary file.
TEST_F(SkinnedExport, WritesTheFileAndSaysSo)
{
    EXPECT_EQ(run->exitCode, 0) << run->err;
    EXPECT_EQ(run->out, "written: " + exported + " (3 motions, 0 textures missing)\n");
    for (const std::string& file : filesUnder(folder->file("out")))
        EXPECT_FALSE(isPartial(file)) << file;
}

// Fractional keys such as 2.5 and 1.25 fall between stored keys, so glTF's linear interpolation
// must agree with the viewer's between keys as well as on them.
TEST_F(SkinnedExport, EveryMotionAtEveryKeyPosesAsTheViewerPosesIt)
{
    const tinygltf::Model gltf = readBack(exported);
    ASSERT_EQ(gltf.animations.size(), 3u);
    const struct {
        const char* motion;
        std::vector<double> keys;
    } cases[] = {{"wave", {0, 1, 2, 2.5, 3, 4}}, {"settle", {0, 1, 1.25, 2}}, {"still", {0}}};
    for (const auto& c : cases)
        for (double key : c.keys)
            EXPECT_LT(largestPoseError(model, gltf, c.motion, key), 1e-4) << c.motion << " at key " << key;
}

// Rest positions must match the stored vertices. At least 99% of each mesh's triangles must wind
// counter-clockwise against their normals, with one glTF mesh per skinned vertex layout.
TEST_F(SkinnedExport, RestPoseIsTheStoredModelAndTrianglesFaceTheirNormals)
{
    const tinygltf::Model gltf = readBack(exported);
    EXPECT_LT(largestRestError(model, gltf), 1e-4);
    ASSERT_EQ(gltf.meshes.size(), kSkinnedLayouts.size());
    for (size_t m = 0; m < gltf.meshes.size(); ++m)
        EXPECT_GE(counterClockwiseShare(gltf, static_cast<int>(m)), 0.99) << "mesh " << m;
}

// Joints must come in the bone order root, spine, arm, head, and the spine joint must parent two
// nodes.
TEST_F(SkinnedExport, SkinHasANodePerBoneAndWeightsSumToOne)
{
    const tinygltf::Model gltf = readBack(exported);
    ASSERT_EQ(gltf.skins.size(), 1u);
    const std::vector<std::string> names = {"root", "spine", "arm", "head"};
    ASSERT_EQ(gltf.skins[0].joints.size(), names.size());
    for (size_t j = 0; j < names.size(); ++j)
        EXPECT_EQ(gltf.nodes[gltf.skins[0].joints[j]].name, names[j]);
    EXPECT_EQ(gltf.nodes[gltf.skins[0].joints[1]].children.size(), 2u) << "spine holds arm and head";
    for (size_t m = 0; m < gltf.meshes.size(); ++m) {
        const tinygltf::Primitive& primitive = gltf.meshes[m].primitives[0];
        const std::vector<double> joints = accessorValues(gltf, primitive.attributes.at("JOINTS_0"));
        const std::vector<double> weights = accessorValues(gltf, primitive.attributes.at("WEIGHTS_0"));
        // Each vertex has four joint entries and four weight entries. Two entries that both carry
        // weight must name different joints, and the four weights must sum to 1 within 1e-6.
        for (size_t v = 0; v < weights.size() / 4; ++v) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) {
                sum += weights[v * 4 + k];
                for (int other = 0; other < k; ++other) {
                    if (weights[v * 4 + k] > 0 && weights[v * 4 + other] > 0) {
                        EXPECT_NE(joints[v * 4 + k], joints[v * 4 + other]) << "mesh " << m << " vertex " << v;
                    }
                }
            }
            EXPECT_NEAR(sum, 1.0, 1e-6) << "mesh " << m << " vertex " << v;
        }
    }
    // The two-link mesh's vertex 1 names bone 2 twice: one link, all its weight.
    const std::vector<double> weights = accessorValues(gltf, gltf.meshes[1].primitives[0].attributes.at("WEIGHTS_0"));
    const std::vector<double> joints = accessorValues(gltf, gltf.meshes[1].primitives[0].attributes.at("JOINTS_0"));
    // Vertex 1's four entries start at index 4. Its first entry must hold bone 2 with all the
    // weight, and the second must hold none.
    EXPECT_EQ(joints[4], 2);
    EXPECT_DOUBLE_EQ(weights[4], 1.0);
    EXPECT_DOUBLE_EQ(weights[5], 0.0);
}

// The settle motion must keep its flags as extras: no loop, stop at end, speed 0.5. It has three
// keys, so its sampler input holds three times.
TEST_F(SkinnedExport, AnimationsSampleEachKeyAtTheMotionsClockAndKeepItsFlags)
{
    const tinygltf::Model gltf = readBack(exported);
    const int settle = animationNamed(gltf, "settle");
    ASSERT_GE(settle, 0);
    const tinygltf::Animation& animation = gltf.animations[settle];
    EXPECT_FALSE(animation.extras.Get("loop").Get<bool>());
    EXPECT_TRUE(animation.extras.Get("stopAtEnd").Get<bool>());
    EXPECT_DOUBLE_EQ(animation.extras.Get("speed").GetNumberAsDouble(), 0.5);
    const std::vector<double> times = accessorValues(gltf, animation.samplers.at(0).input);
    ASSERT_EQ(times.size(), 3u);
    for (size_t k = 0; k < times.size(); ++k)
        EXPECT_NEAR(times[k], k / 15.0, 1e-6) << "30 keys a second at half speed";
    for (const tinygltf::AnimationSampler& sampler : animation.samplers)
        EXPECT_EQ(sampler.interpolation, "LINEAR");
    EXPECT_TRUE(gltf.animations[animationNamed(gltf, "wave")].extras.Get("loop").Get<bool>());
    // Every bone has a track, so every bone gets both channels.
    EXPECT_EQ(animation.channels.size(), 8u);
}

// The six meshes share one texture, so exactly one image must be embedded. The first pixel is the
// red top row and the last pixel the blue bottom row, each within the DXT1 margin.
TEST_F(SkinnedExport, TextureIsEmbeddedAsPngAndMaterialKeepsTheEnginesNames)
{
    const tinygltf::Model gltf = readBack(exported);
    ASSERT_EQ(gltf.images.size(), 1u) << "six meshes, one texture, one image";
    const tinygltf::Image& image = gltf.images[0];
    EXPECT_EQ(image.mimeType, "image/png");
    ASSERT_EQ(image.width, 8);
    ASSERT_EQ(image.component, 4);
    EXPECT_NEAR(image.image[0], 230, 12);
    EXPECT_NEAR(image.image[1], 20, 12);
    EXPECT_NEAR(image.image[2], 10, 12);
    // last is the start of the final pixel's four RGBA bytes, so last + 2 is its blue channel.
    const size_t last = image.image.size() - 4;
    EXPECT_NEAR(image.image[last], 10, 12);
    EXPECT_NEAR(image.image[last + 2], 230, 12);
    ASSERT_EQ(gltf.materials.size(), 1u);
    const tinygltf::Material& material = gltf.materials[0];
    // The material must use image 0 as its base color, be neither metallic nor glossy, and keep
    // the engine's shader and texture names as extras.
    EXPECT_EQ(material.pbrMetallicRoughness.baseColorTexture.index, 0);
    EXPECT_EQ(material.pbrMetallicRoughness.metallicFactor, 0);
    EXPECT_EQ(material.pbrMetallicRoughness.roughnessFactor, 1);
    EXPECT_EQ(material.alphaMode, "OPAQUE");
    EXPECT_EQ(material.extras.Get("shader").Get<std::string>(), "models\\model");
    EXPECT_EQ(material.extras.Get("texture").Get<std::string>(), "act\\skin");
}

// The referencing model has no motions of its own and takes one from the motion file. Four keys
// with the last at 3 / 60 s mean that motion runs at 60 keys a second once speed is applied.
TEST_F(SkinnedExport, MotionsFromAMotionFileExportAtTheirOwnSpeed)
{
    const std::string out = folder->file("out/lark_walks.glb");
    const ProgramRun walks = exportModel(referencing, out);
    ASSERT_EQ(walks.exitCode, 0) << walks.err;
    const tinygltf::Model gltf = readBack(out);
    ASSERT_EQ(gltf.animations.size(), 1u);
    EXPECT_EQ(gltf.animations[0].name, "extra_walk");
    const std::vector<double> times = accessorValues(gltf, gltf.animations[0].samplers.at(0).input);
    ASSERT_EQ(times.size(), 4u);
    EXPECT_NEAR(times[3], 3 / 60.0, 1e-6);
    // Key 1.5 lies between stored keys, so interpolation is compared here too.
    for (double key : {0.0, 1.5, 3.0})
        EXPECT_LT(largestPoseError(referencing, gltf, "extra_walk", key), 1e-4) << key;
}

// With --no-motions the export must still succeed and keep the skin, while writing no animation.
TEST_F(SkinnedExport, NoMotionsLeavesAnimationsOutButKeepsTheSkin)
{
    const std::string out = folder->file("out/lark_still.glb");
    const ProgramRun still = exportModel(model, out, {"--no-motions"});
    ASSERT_EQ(still.exitCode, 0) << still.err;
    const tinygltf::Model gltf = readBack(out);
    EXPECT_TRUE(gltf.animations.empty());
    EXPECT_EQ(gltf.skins.size(), 1u);
}

// The odd skeleton has two roots and vertex links past its bone list. The skin gets one extra
// joint, so rest and every sampled key of sway must still match the viewer.
TEST(GltfExport, TwoRootsAndLinksPastTheBoneListPoseAsInTheViewer)
{
    TempDir folder;
    const std::string model = folder.file("odd.ogf");
    writeFile(model, oddSkeletonModel());
    const ProgramRun run = exportModel(model, folder.file("odd.glb"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const tinygltf::Model gltf = readBack(folder.file("odd.glb"));
    ASSERT_EQ(gltf.skins.size(), 1u);
    EXPECT_EQ(gltf.skins[0].joints.size(), 3u) << "two bones and the joint that never moves";
    EXPECT_LT(largestRestError(model, gltf), 1e-4);
    for (double key : {0.0, 1.0, 1.5, 2.0})
        EXPECT_LT(largestPoseError(model, gltf, "sway", key), 1e-4) << key;
}

// The first fixture's texture is not next to it, so the export still succeeds but warns on stderr.
// The material falls back to a 0.5 grey base color with no texture (index -1) and takes the
// texture's name.
TEST(GltfExport, MissingTextureGivesAGreyMaterialNamedAfterItAndAWarning)
{
    TempDir folder;
    const std::string model = folder.file("gamedata/meshes/box.ogf");
    writeFile(model, staticModelsOfEveryKind()[0].bytes);
    const ProgramRun run = exportModel(model, folder.file("box.glb"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("warning: texture ston\\wall: not found"), std::string::npos) << run.err;
    const tinygltf::Model gltf = readBack(folder.file("box.glb"));
    ASSERT_EQ(gltf.materials.size(), 1u);
    EXPECT_EQ(gltf.materials[0].name, "ston\\wall");
    EXPECT_EQ(gltf.materials[0].pbrMetallicRoughness.baseColorTexture.index, -1);
    EXPECT_EQ(gltf.materials[0].pbrMetallicRoughness.baseColorFactor, (std::vector<double>{0.5, 0.5, 0.5, 1}));
    EXPECT_TRUE(gltf.skins.empty()) << "a rigid model has no skin";
}

// The alpha mode follows the viewer's material type: blended and additive
// shaders blend, alpha-tested ones mask (glTF's alpha test), solid ones are opaque.
TEST(GltfExport, AlphaModeFollowsTheViewersMaterialType)
{
    // Each case becomes one box with its own shader and texture, and material m must belong to
    // mesh m. Index 4, the alpha-tested case, must also carry glTF's cutoff of 0.5.
    const struct {
        const char* shader;
        const char* texture;
        const char* alphaMode;
    } cases[] = {
        {"default", "ston\\wall", "OPAQUE"},          {"models\\model", "act\\skin", "OPAQUE"},
        {"models\\window", "ston\\glass", "BLEND"},  {"effects\\lightplanes", "fx\\glow", "BLEND"},
        {"models\\model2", "ston\\fence", "MASK"},   {"anything", "terrain\\ground", "OPAQUE"},
    };
    std::vector<writer::OgfMesh> meshes;
    float x = 0;
    for (const auto& c : cases) {
        // Boxes sit 2 units apart along x, each 1 unit wide, so no two overlap.
        writer::OgfMesh mesh = boxMesh({x, 0, 0}, {x + 1, 1, 1}, c.texture);
        mesh.shader = c.shader;
        meshes.push_back(mesh);
        x += 2;
    }
    TempDir folder;
    writeFile(folder.file("shaders.ogf"), boxModel(meshes));
    ASSERT_EQ(exportModel(folder.file("shaders.ogf"), folder.file("shaders.glb")).exitCode, 0);
    const tinygltf::Model gltf = readBack(folder.file("shaders.glb"));
    ASSERT_EQ(gltf.materials.size(), std::size(cases));
    for (size_t m = 0; m < std::size(cases); ++m) {
        EXPECT_EQ(gltf.materials[m].alphaMode, cases[m].alphaMode) << cases[m].shader;
        EXPECT_EQ(gltf.materials[m].extras.Get("shader").Get<std::string>(), cases[m].shader);
        EXPECT_EQ(gltf.meshes[m].primitives[0].material, static_cast<int>(m));
    }
    // Index 4 is the models\model2 case, the only one expected to be MASK.
    EXPECT_EQ(gltf.materials[4].alphaCutoff, 0.5);
}

// The game's files name things in Windows-1251; glTF's JSON is UTF-8.
TEST(GltfExport, NamesInTheGamesCodePageBecomeUtf8)
{
    TempDir folder;
    writer::OgfMesh wall = boxMesh({0, 0, 0}, {1, 1, 1}, "ston\\\xF1\xF2\xE5\xED\xE0");  // стена
    writeFile(folder.file("wall.ogf"), boxModel({wall}));
    const ProgramRun run = exportModel(folder.file("wall.ogf"), folder.file("wall.glb"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The material name and the texture extra must both hold the converted UTF-8 string, not the
    // raw bytes.
    const tinygltf::Model gltf = readBack(folder.file("wall.glb"));
    ASSERT_EQ(gltf.materials.size(), 1u);
    EXPECT_EQ(gltf.materials[0].name, "ston\\\u0441\u0442\u0435\u043D\u0430");
    EXPECT_EQ(gltf.materials[0].extras.Get("texture").Get<std::string>(), gltf.materials[0].name);
}

// Every static fixture kind is exported into one folder. The rest tolerance here is 1e-6, tighter
// than the skinned tests' 1e-4.
TEST(GltfExport, StaticModelsOfEveryKindFaceTheirNormals)
{
    TempDir folder;
    for (const KindFixture& fixture : staticModelsOfEveryKind()) {
        SCOPED_TRACE(fixture.name);
        writeFile(folder.file(fixture.name), fixture.bytes);
        const std::string out = folder.file(fixture.name + ".glb");
        const ProgramRun run = exportModel(folder.file(fixture.name), out);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const tinygltf::Model gltf = readBack(out);
        ASSERT_FALSE(gltf.meshes.empty());
        for (size_t m = 0; m < gltf.meshes.size(); ++m)
            EXPECT_GE(counterClockwiseShare(gltf, static_cast<int>(m)), 0.99);
        EXPECT_LT(largestRestError(folder.file(fixture.name), gltf), 1e-6);
    }
}

// A model that cannot be read gives exit code 1 and names its file on stderr. An output path in a
// missing folder also gives 1, with "cannot write" and the path.
TEST(GltfExport, FailuresWriteNothingAndSayWhy)
{
    TempDir folder;
    writeFile(folder.file("broken.ogf"), Bytes{1, 2, 3});
    const ProgramRun broken = exportModel(folder.file("broken.ogf"), folder.file("broken.glb"));
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_NE(broken.err.find("broken.ogf: "), std::string::npos);
    writeFile(folder.file("box.ogf"), staticModelsOfEveryKind()[0].bytes);
    const ProgramRun unwritable = exportModel(folder.file("box.ogf"), folder.file("no/such/folder/box.glb"));
    EXPECT_EQ(unwritable.exitCode, 1);
    EXPECT_NE(unwritable.err.find("cannot write " + folder.file("no/such/folder/box.glb")), std::string::npos)
        << unwritable.err;
    // Neither failure may leave a .glb or temporary file beside the two input models.
    EXPECT_EQ(filesUnder(folder.path).size(), 2u) << "nothing but the two models";
    // An output with no model to export is a usage error and gives exit code 2, distinct from the
    // 1 of a failed export.
    EXPECT_EQ(runProgram({MESHLARK_INFO_BIN, "--gltf", folder.file("x.glb")}).exitCode, 2);
}

// A folder with models in subfolders and a broken one: each written to its
// relative path, the broken one named with its reason, totals at the end.
TEST(GltfFolderExport, WritesEveryModelToItsRelativePathWithTotals)
{
    // Four models sit under in, one of them broken. The run exits 1 because one model failed, yet
    // still writes the other three.
    TempDir folder;
    writeFile(folder.file("in/gamedata/meshes/a/lark.ogf"), skinnedModel());
    writeFile(folder.file("in/gamedata/meshes/a/lark_again.ogf"), skinnedModel());
    writeFile(folder.file("in/gamedata/meshes/b/box.object"), staticModelsOfEveryKind()[5].bytes);
    writeFile(folder.file("in/gamedata/meshes/b/broken.ogf"), Bytes{9, 0, 0, 0, 200, 0, 0, 0});
    writeFile(folder.file("in/gamedata/textures/act/skin.dds"),
              dds::ddsFile(dds::solidImage(8, 8, {0, 200, 0, 255}), dds::Compression::Dxt1));
    const ProgramRun run = exportModel(folder.file("in"), folder.file("out"));
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.out.find(folder.file("in/gamedata/meshes/b/broken.ogf") + ": "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("models: 4, written 3, failed 1\n"), std::string::npos) << run.out;
    // Six motions are the three of each of the two copies of the skinned model.
    EXPECT_NE(run.out.find("motions written: 6\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("textures missing: 1 "), std::string::npos) << run.out;
    // Both skinned copies use the same texture, which must be encoded once for the whole run.
    EXPECT_NE(run.out.find("textures encoded: 1\n"), std::string::npos) << "one texture, encoded once: " << run.out;
    // Here stderr is a pipe to the test, so no carriage-return progress line may appear.
    EXPECT_EQ(run.err.find("\r"), std::string::npos) << "no progress line when standard error is no terminal";
    std::vector<std::string> written = filesUnder(folder.file("out"));
    // Sorted because filesUnder keeps readdir's unspecified order. Outputs mirror the input's
    // relative folders, and box.object becomes box.glb.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{folder.file("out/gamedata/meshes/a/lark.glb"),
                                                 folder.file("out/gamedata/meshes/a/lark_again.glb"),
                                                 folder.file("out/gamedata/meshes/b/box.glb")}));
}

// On a terminal the run shows a line that updates with the file it is at,
// and clears it at the end, before the totals.
TEST(GltfFolderExport, ShowsProgressOnATerminal)
{
    // script runs the command under a pseudo terminal. -q keeps it quiet, -e returns the command's
    // exit code, -c gives the command, and /dev/null discards the typescript.
    const std::string script = "/usr/bin/script";
    if (::access(script.c_str(), X_OK) != 0)
        GTEST_SKIP() << "script (util-linux) gives the run a terminal and is not installed";
    TempDir folder;
    for (int i = 0; i < 3; ++i)
        writeFile(folder.file("in/m" + std::to_string(i) + ".ogf"), staticModelsOfEveryKind()[0].bytes);
    // 2>&1 sends the program's stderr, where the progress line goes, into the output that script
    // captures.
    const std::string command = std::string(MESHLARK_INFO_BIN) + " --gltf " + folder.file("out") + " " +
                                folder.file("in") + " 2>&1";
    const ProgramRun run = runProgram({script, "-qec", command, "/dev/null"});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    // "\r\033[K" returns to the line start and erases to its end (an ANSI escape), then the count
    // "2/3" and the current file follow.
    EXPECT_NE(run.out.find("\r\033[K2/3 "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("m2.ogf"), std::string::npos) << run.out;
    // The totals begin with the same erase sequence, so the last progress line is cleared before
    // them.
    EXPECT_NE(run.out.find("\r\033[Kmodels: 3, written 3, failed 0"), std::string::npos) << run.out;
}

// Interrupted while it writes, the run leaves whole files and no partial one.
TEST(GltfFolderExport, InterruptedRunLeavesNoPartialFile)
{
    // Sixty copies of the skinned model give the run enough work to be interrupted mid-way.
    // Interrupting after 30, 80 and 150 ms lands at different points, each run into its own output
    // folder.
    TempDir folder;
    const Bytes model = skinnedModel();
    for (int i = 0; i < 60; ++i)
        writeFile(folder.file("in/m" + std::to_string(i) + ".ogf"), model);
    for (int delayMs : {30, 80, 150}) {
        const std::string out = folder.file("out" + std::to_string(delayMs));
        const int pid = startProgram({MESHLARK_INFO_BIN, "--gltf", out, folder.file("in")}, {}, folder.file("o.txt"),
                                     folder.file("e.txt"));
        ASSERT_GT(pid, 0);
        ::usleep(delayMs * 1000);
        ::kill(pid, SIGINT);
        waitProgram(pid, 60);
        // Whatever the run left must be whole: no temporary file, and every file loads as a .glb.
        for (const std::string& file : filesUnder(out)) {
            EXPECT_FALSE(isPartial(file)) << file;
            tinygltf::Model gltf;
            std::string error;
            EXPECT_TRUE(loadGlb(file, gltf, error)) << file << ": " << error;
        }
    }
}

// A model big enough that its file takes a moment to write, interrupted
// while the file is being written (as soon as its temporary file shows):
// nothing is left, neither the temporary file nor a cut-short .glb.
TEST(GltfExport, InterruptedWhileWritingLeavesNoFile)
{
    // One model large enough that writing its single file takes long enough to be caught in the
    // middle.
    TempDir folder;
    writer::LargeModelShape shape;
    shape.children = 100;  // 1,000,000 vertices, a .glb of about 42 MB
    ASSERT_TRUE(writer::writeLargeModel(folder.file("big.ogf"), shape));
    ::mkdir(folder.file("out").c_str(), 0755);
    const std::string out = folder.file("out/big.glb");
    const int pid = startProgram({MESHLARK_INFO_BIN, "--gltf", out, folder.file("big.ogf")}, {}, folder.file("o.txt"),
                                 folder.file("e.txt"));
    ASSERT_GT(pid, 0);
    bool caught = false;
    // The folder is listed up to 60000 times with 200 µs sleeps, about 12 s of sleeping at most.
    // SIGINT goes out as soon as a temporary file shows.
    for (int polls = 0; polls < 60000 && !caught; ++polls) {
        for (const std::string& file : filesUnder(folder.file("out")))
            caught = caught || isPartial(file);
        // After the kill, caught ends the loop. If the finished .glb shows first, the loop breaks
        // and the check on caught below fails.
        if (caught)
            ::kill(pid, SIGINT);
        else if (::access(out.c_str(), F_OK) == 0)
            break;  // written whole before the temporary file was seen
        else
            ::usleep(200);
    }
    EXPECT_EQ(waitProgram(pid, 60), -1) << "ended by the interrupt";
    ASSERT_TRUE(caught) << "the temporary file was never seen; the export was too quick to interrupt";
    // After the interrupt, the out folder must be empty: the temporary file is gone and no
    // shortened .glb was renamed into place.
    EXPECT_EQ(filesUnder(folder.file("out")), std::vector<std::string>{}) << "nothing left behind";
}

// The real models: the nine poses of expected.json, the rest pose, the winding.
TEST(GltfRealFiles, PosesMatchTheIndependentFiguresAndTheViewer)
{
    // expected.json lists each real model with its bone and motion counts and its poses. Each pose
    // gives a motion, a key and the first vertices of every mesh at that key.
    if (!realFilesPresent())
        GTEST_SKIP() << "no real files at " << kRealFiles;
    TempDir folder;
    const JsonValue expected = readJsonFile(kRealFiles + "/expected.json");
    for (const JsonValue& entry : expected["models"].items) {
        const std::string path = kRealFiles + "/" + entry["model"].text;
        SCOPED_TRACE(path);
        const std::string out = folder.file("model.glb");
        const ProgramRun run = exportModel(path, out);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const tinygltf::Model gltf = readBack(out);
        // Each real model is exported to the same model.glb, overwriting the previous one.
        EXPECT_EQ(gltf.skins.at(0).joints.size(), static_cast<size_t>(entry["bones"].number));
        EXPECT_EQ(gltf.animations.size(), static_cast<size_t>(entry["motions"].number));
        EXPECT_LT(largestRestError(path, gltf), 1e-4);
        for (size_t m = 0; m < gltf.meshes.size(); ++m)
            EXPECT_GE(counterClockwiseShare(gltf, static_cast<int>(m)), 0.99) << "mesh " << m;
        for (const JsonValue& pose : entry["poses"].items) {
            const std::string motion = pose["motion"].text;
            const double key = pose["key"].number;
            SCOPED_TRACE(motion + " at key " + std::to_string(key));
            const int animation = animationNamed(gltf, motion);
            ASSERT_GE(animation, 0);
            const auto skinned = skinnedPositions(gltf, animation, secondsOfKey(gltf, animation, key));
            const JsonValue& meshes = pose["firstVertices"];
            ASSERT_EQ(meshes.size(), skinned.size());
            // Only the vertices listed for each mesh are compared with the file's figures. The
            // full viewer comparison follows below.
            for (size_t b = 0; b < meshes.size(); ++b)
                for (size_t v = 0; v < meshes[b].size(); ++v) {
                    const Point figure = {meshes[b][v][0].number, meshes[b][v][1].number, meshes[b][v][2].number};
                    EXPECT_LT(distance(unmirrored(skinned[b][v]), figure), 1e-4) << "mesh " << b << " vertex " << v;
                }
            EXPECT_LT(largestPoseError(path, gltf, motion, key), 1e-4);
        }
    }
}

// The Khronos validator over the real models and a fixture of every file
// kind, vertex layout and motion kind: no errors.
TEST(GltfValidator, EveryExportIsValid)
{
    // An empty string means the validator can be run. Otherwise the string is the reason, used as
    // the skip message.
    const std::string validator = validatorCommandProblem();
    if (!validator.empty())
        GTEST_SKIP() << validator;
    TempDir folder;
    ::mkdir(folder.file("out").c_str(), 0755);
    std::vector<std::string> exports;
    // The path is recorded even when the export failed, so the validator also reports the missing
    // file.
    const auto add = [&](const std::string& model, const std::string& name) {
        const std::string out = folder.file("out/" + name + ".glb");
        const ProgramRun run = exportModel(model, out);
        EXPECT_EQ(run.exitCode, 0) << model << ": " << run.err;
        exports.push_back(out);
    };
    for (const KindFixture& fixture : staticModelsOfEveryKind()) {
        writeFile(folder.file("in/" + fixture.name), fixture.bytes);
        add(folder.file("in/" + fixture.name), fixture.name);
    }
    // The lark and walks exports run only after the texture and motion file below exist, so both
    // are picked up.
    writeFile(folder.file("in/gamedata/meshes/lark.ogf"), skinnedModel());
    writeFile(folder.file("in/odd.ogf"), oddSkeletonModel());
    add(folder.file("in/odd.ogf"), "odd");
    writeFile(folder.file("in/damaged.ogf"), damagedNumbersModel());
    add(folder.file("in/damaged.ogf"), "damaged");
    writeFile(folder.file("in/gamedata/meshes/walks.ogf"), referencingModel());
    writeFile(folder.file("in/gamedata/meshes/anims/extra.omf"), referencedMotionFile());
    writeFile(folder.file("in/gamedata/textures/act/skin.dds"),
              dds::ddsFile(dds::solidImage(8, 8, {20, 20, 200, 128}), dds::Compression::Dxt5));
    add(folder.file("in/gamedata/meshes/lark.ogf"), "lark");
    add(folder.file("in/gamedata/meshes/walks.ogf"), "walks");
    if (realFilesPresent()) {
        // Every model of the real files, through the folder run.
        const ProgramRun run = exportModel(kRealFiles, folder.file("real"));
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        size_t real = 0;
        for (const std::string& file : filesUnder(folder.file("real")))
            if (file.size() > 4 && file.compare(file.size() - 4, 4, ".glb") == 0)
                exports.push_back(file), ++real;
        EXPECT_EQ(real, std::size(kRealModels) + 3) << "three skeleton models and three editor files";
    }
    // Every export is validated in one run, and each report line containing " errors 0 " counts as
    // one valid file. The count must equal the number of exports, and the report is printed for
    // reading.
    const ProgramRun report = runValidator(exports);
    EXPECT_EQ(report.exitCode, 0) << report.out << report.err;
    std::istringstream lines(report.out);
    std::string line;
    size_t files = 0;
    while (std::getline(lines, line))
        if (line.find(" errors 0 ") != std::string::npos)
            ++files;
    EXPECT_EQ(files, exports.size()) << report.out;
    std::cout << report.out;
}

}  // namespace
