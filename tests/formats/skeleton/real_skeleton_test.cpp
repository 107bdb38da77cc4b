// Real skinned models and their motions (../shared/realfiles beside the
// project): bone and motion counts, and poses against figures computed
// independently from the format notes' maths. Skipped when the folder is absent.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "formats/model_loader.h"
#include "formats/skeleton/motion_references.h"
#include "model/posing.h"
#include "model/skeleton.h"
#include "tests/support/json_value.h"
#include "tests/support/run_program.h"

namespace {

// The folder path comes from the MESHLARK_REAL_FILES build definition, and every test reads
// expected.json beneath it to learn which models to open and what to expect of them.
const std::string kRealFiles = MESHLARK_REAL_FILES;

// Presence is judged by expected.json alone. A folder holding models but no expected.json counts
// as absent. One holding expected.json but missing a model it lists fails rather than skips.
bool realFilesPresent()
{
    struct stat info;
    return ::stat((kRealFiles + "/expected.json").c_str(), &info) == 0;
}

// This is a macro rather than a function because GTEST_SKIP returns from the test body that uses
// it, so it must come first in each test, before anything is loaded.
#define SKIP_WITHOUT_REAL_FILES()                                            \
    if (!realFilesPresent())                                                 \
        GTEST_SKIP() << "no real files in " << kRealFiles

// A model loaded with its motions read.
struct RealModel {
    // Failure text and load warnings come from loadModel; motion warnings are kept apart in the
    // next field so each list can be checked on its own.
    LoadResult result;
    std::vector<std::string> motionWarnings;
};

// Opens a model by its path relative to the real-files folder, then reads its motions only when
// loading succeeded. A failed load leaves motionWarnings empty and the reason in result.failure.
RealModel loadReal(const std::string& relative)
{
    RealModel real{loadModel((kRealFiles + "/" + relative).c_str()), {}};
    if (real.result.model)
        loadMotions(*real.result.model, real.motionWarnings);
    return real;
}

// Positions of a record skinned with the matrices, in the file's coordinates.
std::vector<Vec3> skinnedInFileAxes(const ModelContainer& model, uint32_t record, const BoneMatrix* matrices)
{
    // Skins every vertex of one mesh record with the given matrices, discards the normals, and
    // negates y on each position.
    const uint32_t count = model.meshes[record].vertexCount;
    std::vector<Vec3> positions(count), normals(count);
    skinMeshRecord(model, record, matrices, positions.data(), normals.data());
    // The loader keeps positions with y mirrored (the bind-pose test compares posed y against
    // -stored.y). Negating brings them back to the file's axes, which expected.json uses; a
    // skinned y of -2 becomes 2.
    for (Vec3& p : positions)
        p.y = -p.y;
    return positions;
}

TEST(RealSkeletons, BoneAndMotionCountsAreTheExpectedOnes)
{
    SKIP_WITHOUT_REAL_FILES();
    const JsonValue expected = readJsonFile(kRealFiles + "/expected.json");
    for (const JsonValue& entry : expected["models"].items) {
        const std::string name = entry["model"].text;
        const RealModel real = loadReal(name);
        ASSERT_TRUE(real.result.model) << name << ": " << real.result.failure;
        const Skeleton* skeleton = real.result.model->skeleton;
        ASSERT_NE(skeleton, nullptr) << name;
        EXPECT_EQ(skeleton->bones.size(), entry["bones"].number) << name;
        EXPECT_EQ(skeleton->rootCount, entry["rootBones"].number) << name;
        EXPECT_EQ(skeleton->motions.size(), entry["motions"].number) << name;
        // The streamed message is evaluated only when the expectation fails, so front() is reached
        // only when the list is not empty.
        EXPECT_TRUE(real.result.warnings.empty()) << name << ": " << real.result.warnings.front();
        EXPECT_TRUE(real.motionWarnings.empty()) << name << ": " << real.motionWarnings.front();
        // Every motion file the model names resolved, and its motions say where they came from.
        size_t files = 0;
        // Null entries in motionFiles are not counted, so the resolved source count must equal the
        // non-null entries. A skeleton without references must match a count of zero.
        for (const JsonValue& file : entry["motionFiles"].items)
            files += !file.isNull();
        EXPECT_EQ(skeleton->hasReferences ? skeleton->sources.size() : 0u, files) << name;
        for (const Motion& motion : skeleton->motions)
            EXPECT_TRUE(motionApplies(*skeleton, motion)) << name << ": " << motion.name;
    }
}

TEST(RealSkeletons, PosesMatchTheIndependentFiguresWithinAMillimetre)
{
    SKIP_WITHOUT_REAL_FILES();
    const JsonValue expected = readJsonFile(kRealFiles + "/expected.json");
    size_t poses = 0;
    for (const JsonValue& entry : expected["models"].items) {
        const std::string name = entry["model"].text;
        const RealModel real = loadReal(name);
        ASSERT_TRUE(real.result.model) << name;
        const ModelContainer& model = *real.result.model;
        const Skeleton& skeleton = *model.skeleton;
        // Both buffers are sized once per model and reused for every pose. The matrix count comes
        // from boneMatrixCount, not from the bone count.
        std::vector<RigidTransform> worlds(skeleton.bones.size());
        std::vector<BoneMatrix> matrices(boneMatrixCount(skeleton));
        for (const JsonValue& pose : entry["poses"].items) {
            const Motion* motion = findMotion(skeleton, pose["motion"].text.c_str());
            ASSERT_NE(motion, nullptr) << name << ": " << pose["motion"].text;
            EXPECT_EQ(motion->keyCount, pose["keys"].number) << motion->name;
            // Fills the bone worlds for the motion at the given key, then the skinning matrices
            // derived from them, both in the buffers above.
            poseSkinningMatrices(skeleton, motion, pose["key"].number, worlds.data(), matrices.data());
            const JsonValue& meshes = pose["firstVertices"];
            // expected.json must give one vertex list per mesh, even when a list is empty.
            ASSERT_EQ(meshes.size(), model.meshCount) << name;
            for (uint32_t m = 0; m < model.meshCount; ++m) {
                const std::vector<Vec3> posed = skinnedInFileAxes(model, m, matrices.data());
                // Only the leading vertices listed in expected.json are checked; the rest of each
                // posed mesh goes unchecked.
                for (size_t v = 0; v < meshes[m].size(); ++v) {
                    const JsonValue& want = meshes[m][v];
                    const float distance = std::hypot(posed[v].x - want[0].number, posed[v].y - want[1].number,
                                                      posed[v].z - want[2].number);
                    // With positions in metres, 0.001 is the millimetre the test name speaks of.
                    EXPECT_LT(distance, 0.001f) << name << " " << motion->name << " key " << pose["key"].number
                                                << " mesh " << m << " vertex " << v;
                }
            }
            ++poses;
        }
    }
    // The nine poses are counted across all models, so a pose entry dropped from expected.json, or
    // an empty poses list, fails here.
    EXPECT_EQ(poses, 9u);
}

TEST(RealSkeletons, InfoPosesTheSameWayInTheFilesAxes)
{
    SKIP_WITHOUT_REAL_FILES();
    const JsonValue expected = readJsonFile(kRealFiles + "/expected.json");
    for (const JsonValue& entry : expected["models"].items) {
        for (const JsonValue& pose : entry["poses"].items) {
            char key[32];
            // %.17g prints the double key with enough digits to round-trip, so the program gets
            // exactly the key that was read; 12 prints as "12" and 0.5 as "0.5".
            std::snprintf(key, sizeof key, "%.17g", pose["key"].number);
            const ProgramRun run = runProgram({MESHLARK_INFO_BIN, "--json", "--pose", pose["motion"].text, key,
                                               kRealFiles + "/" + entry["model"].text});
            ASSERT_EQ(run.exitCode, 0) << run.err;
            JsonValue json;
            std::string error;
            ASSERT_TRUE(parseJson(run.out, json, error)) << error;
            const JsonValue& meshes = pose["firstVertices"];
            for (size_t m = 0; m < meshes.size(); ++m)
                for (size_t v = 0; v < meshes[m].size(); ++v) {
                    const JsonValue& got = json["meshes"][m]["vertices"][v];
                    const JsonValue& want = meshes[m][v];
                    EXPECT_LT(std::hypot(got[0].number - want[0].number, got[1].number - want[1].number,
                                         got[2].number - want[2].number), 0.001)
                        << entry["model"].text << " " << pose["motion"].text << " mesh " << m << " vertex " << v;
                }
        }
    }
}

// meshlark-info's JSON is in the file's coordinates throughout: each mesh's
// bounds hold every vertex printed, and each bone's bind position (model
// space, from the file's bones) lies among the vertices it carries, not
// among their mirror images.
TEST(RealSkeletons, InfoJsonHoldsVerticesBoundsAndBonesInTheSameAxes)
{
    SKIP_WITHOUT_REAL_FILES();
    const JsonValue expected = readJsonFile(kRealFiles + "/expected.json");
    for (const JsonValue& entry : expected["models"].items) {
        const std::string path = kRealFiles + "/" + entry["model"].text;
        const ProgramRun run = runProgram({MESHLARK_INFO_BIN, "--json", path});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        JsonValue json;
        std::string error;
        ASSERT_TRUE(parseJson(run.out, json, error)) << error;
        // The program must state that its output is in file coordinates; the checks below test
        // that claim.
        EXPECT_EQ(json["coordinates"].text, "file");
        const RealModel real = loadReal(entry["model"].text);
        ASSERT_TRUE(real.result.model);
        const Skeleton& skeleton = *real.result.model->skeleton;
        // Both sums add, over all vertices, the distance from each vertex to its first bone's bind
        // position. The first uses y as printed, the second uses y negated. When the printed axes
        // are right, vertices sit nearer their own bones, so the first sum is the smaller.
        double printed = 0, mirrored = 0;
        for (size_t m = 0; m < json["meshes"].size(); ++m) {
            const JsonValue& mesh = json["meshes"][m];
            for (size_t v = 0; v < mesh["vertices"].size(); ++v) {
                const JsonValue& vertex = mesh["vertices"][v];
                for (size_t axis = 0; axis < 3; ++axis) {
                    // The 1e-6 slack lets a vertex lying on a bound pass after its text round
                    // trip.
                    EXPECT_GE(vertex[axis].number, mesh["boundsMin"][axis].number - 1e-6) << path << " " << m << " " << v;
                    EXPECT_LE(vertex[axis].number, mesh["boundsMax"][axis].number + 1e-6) << path << " " << m << " " << v;
                }
                // The first bone the vertex is linked to, in model space.
                const VertexLinks& links = skeleton.meshLinks.at(m);
                // An unskinned mesh still has its bounds checked above; only the bone comparison
                // is skipped.
                if (links.linksPerVertex == 0)
                    continue;
                // Links are stored linksPerVertex to a vertex, so vertex v's first link is at v *
                // linksPerVertex; with two links, vertex 3 starts at index 6. at() throws if the
                // program printed more vertices than the links cover.
                const uint16_t bone = links.bones.at(v * links.linksPerVertex);
                // A link naming a bone past the list has no bind position to compare against.
                if (bone >= skeleton.bones.size())
                    continue;
                const double* t = skeleton.bones[bone].bindWorld.t;
                printed += std::hypot(vertex[0].number - t[0], vertex[1].number - t[1], vertex[2].number - t[2]);
                mirrored += std::hypot(vertex[0].number - t[0], -vertex[1].number - t[1], vertex[2].number - t[2]);
            }
        }
        EXPECT_LT(printed, mirrored) << path;
    }
}

// Skinning with null matrices must hand back the stored positions and normals untouched. memcmp
// compares bits, so a sign change on zero or any rounding fails.
TEST(RealSkeletons, TheRestPoseGivesTheStoredPositionsBitForBit)
{
    SKIP_WITHOUT_REAL_FILES();
    const JsonValue expected = readJsonFile(kRealFiles + "/expected.json");
    for (const JsonValue& entry : expected["models"].items) {
        const RealModel real = loadReal(entry["model"].text);
        ASSERT_TRUE(real.result.model);
        const ModelContainer& model = *real.result.model;
        for (uint32_t m = 0; m < model.meshCount; ++m) {
            const MeshRecord& record = model.meshes[m];
            std::vector<Vec3> positions(record.vertexCount), normals(record.vertexCount);
            skinMeshRecord(model, m, nullptr, positions.data(), normals.data());
            for (uint32_t v = 0; v < record.vertexCount; ++v) {
                ASSERT_EQ(std::memcmp(&positions[v], &record.vertices[v], sizeof(Vec3)), 0) << m << " " << v;
                ASSERT_EQ(std::memcmp(&normals[v], &record.normals[v], sizeof(Vec3)), 0) << m << " " << v;
            }
        }
    }
}

// With no motion at key 0 the bones take their bind pose, so skinning should undo itself. Float
// rounding through the matrices is allowed up to 1e-5, and y is compared negated because
// skinnedInFileAxes flipped it.
TEST(RealSkeletons, TheBindPoseSkinsBackToTheStoredPositions)
{
    SKIP_WITHOUT_REAL_FILES();
    const JsonValue expected = readJsonFile(kRealFiles + "/expected.json");
    for (const JsonValue& entry : expected["models"].items) {
        const RealModel real = loadReal(entry["model"].text);
        ASSERT_TRUE(real.result.model);
        const ModelContainer& model = *real.result.model;
        const Skeleton& skeleton = *model.skeleton;
        std::vector<RigidTransform> worlds(skeleton.bones.size());
        std::vector<BoneMatrix> matrices(boneMatrixCount(skeleton));
        poseSkinningMatrices(skeleton, nullptr, 0, worlds.data(), matrices.data());
        for (uint32_t m = 0; m < model.meshCount; ++m) {
            const std::vector<Vec3> posed = skinnedInFileAxes(model, m, matrices.data());
            for (uint32_t v = 0; v < model.meshes[m].vertexCount; ++v) {
                const MeshVertex& stored = model.meshes[m].vertices[v];
                EXPECT_NEAR(posed[v].x, stored.x, 1e-5f);
                EXPECT_NEAR(posed[v].y, -stored.y, 1e-5f);
                EXPECT_NEAR(posed[v].z, stored.z, 1e-5f);
            }
        }
    }
}

}  // namespace
