// The skeleton reader on written fixtures: bones and bind pose, the bone
// links of every skinned layout, both kinds of motion references, embedded
// motions, and the odd and damaged things real files hold.
#include <gtest/gtest.h>

#include <cmath>

#include "formats/skeleton/motion_references.h"
#include "model/posing.h"
#include "model/skeleton.h"
#include "tests/support/model_checks.h"
#include "writers/skeleton_writer.h"

using namespace writer;

namespace {

// A quarter turn in radians, given as a float literal so comparisons with stored float rotations
// can be exact.
const float kQuarterTurn = 1.57079633f;

// root at the origin; arm one metre up; hand one more metre up, turned a
// quarter about z.
const std::vector<BoneSpec> kArm = {
    {"root", "", {0, 0, 0}, {0, 0, 0}},
    {"arm", "root", {0, 0, 0}, {0, 1, 0}},
    {"hand", "arm", {0, 0, kQuarterTurn}, {0, 1, 0}},
};

// Builds one skinned vertex with normal +x and texture coordinates 0.5, linked to the given bones
// and weights. The default position, two metres up on y, is the bind position of kArm's hand.
SkinnedVertex vertexOn(std::vector<uint16_t> bones, std::vector<float> weights, V3 position = {0, 2, 0})
{
    return SkinnedVertex{Vertex{position, {1, 0, 0}, 0.5f, 0.5f}, std::move(bones), std::move(weights)};
}

// Wraps three vertices as one triangle, indices 0 1 2, in a version 4 skinned mesh of the given
// layout.
Bytes oneTriangleMesh(uint32_t layout, const std::vector<SkinnedVertex>& vertices)
{
    return ogfSkinnedMeshV4(layout, vertices, {0, 1, 2});
}

// Links each of the three vertices wholly to one of bones 0, 1 and 2 using layout 1. The tail is
// appended after the bone data; the reference tests pass their chunks through it.
Bytes armModel(const Bytes& tail = {}, const std::vector<BoneSpec>& bones = kArm)
{
    const std::vector<SkinnedVertex> vertices = {vertexOn({0}, {1}), vertexOn({1}, {1}), vertexOn({2}, {1})};
    return skeletonModelV4({oneTriangleMesh(1, vertices)}, bones, tail);
}

// Matches by substring, so tests can look for a fragment of a warning without its full wording.
bool anyWarningHas(const LoadResult& result, const std::string& text)
{
    for (const std::string& warning : result.warnings)
        if (warning.find(text) != std::string::npos)
            return true;
    return false;
}

std::string allWarnings(const LoadResult& result)
{
    std::string all;
    for (const std::string& warning : result.warnings)
        all += warning + "\n";
    return all;
}

TEST(SkeletonReader, BonesFindTheirParentsByNameAndGetTheBindPose)
{
    std::vector<BoneSpec> bones = kArm;
    // A lower-case "arm" bone must still be found from the upper-case name.
    bones[2].parent = "ARM";  // parents are found whatever the case
    const LoadResult result = loadBytes(armModel({}, bones));
    const ModelContainer& model = loaded(result);
    ASSERT_NE(model.skeleton, nullptr);
    const Skeleton& skeleton = *model.skeleton;
    ASSERT_EQ(skeleton.bones.size(), 3u);
    EXPECT_EQ(skeleton.bones[0].parent, -1);
    EXPECT_EQ(skeleton.bones[1].parent, 0);
    EXPECT_EQ(skeleton.bones[2].parent, 1);
    EXPECT_EQ(skeleton.rootCount, 1u);
    // The stored bind rotation is kept exactly, so float equality holds.
    EXPECT_EQ(skeleton.bones[2].bindRotation.z, kQuarterTurn);
    EXPECT_EQ(skeleton.bones[2].bindPosition.y, 1.0f);
    // The hand sits two metres up; its x axis points along +y in model space.
    EXPECT_NEAR(skeleton.bones[2].bindWorld.t[1], 2.0, 1e-12);
    // Row y, column x of a quarter turn about z is sin 90 degrees = 1, meaning the hand's x axis
    // maps to model +y.
    EXPECT_NEAR(skeleton.bones[2].bindWorld.r[1][0], 1.0, 1e-7);
    EXPECT_TRUE(result.warnings.empty()) << allWarnings(result);
}

TEST(SkeletonReader, ModelsWithoutABoneListGetNoSkeleton)
{
    const std::vector<SkinnedVertex> vertices = {vertexOn({0}, {1}), vertexOn({0}, {1}), vertexOn({0}, {1})};
    // The vertices are skinned but no bone names chunk follows, so no skeleton may be built.
    const Bytes skinnedNoBones = ogfHeaderV4({0, 0, 0}, {1, 1, 1}, 1) + children(9, {oneTriangleMesh(1, vertices)});
    EXPECT_EQ(mustLoad(skinnedNoBones)->skeleton, nullptr);
    // The 0x112 vertex format gives a plain mesh with no bone links at all.
    const OgfMesh plain{"t", "s", 0x112, {{{0, 0, 0}, {0, 0, 1}, 0, 0}}, {}, {0, 0, 0}, {1, 1, 1}, 1};
    EXPECT_EQ(mustLoad(ogfHeaderV4({0, 0, 0}, {1, 1, 1}, 1) + children(9, {ogfMeshV4(plain)}))->skeleton, nullptr);
}

TEST(SkeletonReader, VertexLinksOfEveryLayoutKeepTheStoredWeights)
{
    struct Case {
        const char* what;
        bool version4;
        uint32_t layout;
        SkinnedVertex vertex;
        std::vector<uint16_t> bones;
        std::vector<float> weights;
    };
    SkinnedVertex wideBone = vertexOn({0}, {1});
    // With bits above 16 set, the link is expected to read as 0xFFFF, a bone past any list.
    wideBone.oneLinkBone = 0x10002;  // high bits set: no bone of any list
    // Each case gives a layout code and the links expected back. The two-link layout stores one
    // weight and reads the first as 1 minus it: 0.6 gives 0.4 and 0.6. Four links store three
    // weights and derive the fourth as 1 - 0.5 - 0.26 - 0.25 = -0.01, kept as it is.
    const Case cases[] = {
        {"one link", true, 1, vertexOn({2}, {1}), {2}, {1}},
        {"one link, old code", true, 0x12071980, vertexOn({1}, {1}), {1}, {1}},
        {"one link, bone past 16 bits", true, 1, wideBone, {0xFFFF}, {1}},
        {"two links: stored is the second's", true, 2, vertexOn({0, 2}, {0.25f, 0.75f}), {0, 2}, {0.25f, 0.75f}},
        {"two links, old code", true, 0x240E3300, vertexOn({1, 0}, {0.5f, 0.5f}), {1, 0}, {0.5f, 0.5f}},
        {"two links on one bone", true, 2, vertexOn({1, 1}, {0, 0.6f}), {1, 1}, {1.0f - 0.6f, 0.6f}},
        {"three links", true, 3, vertexOn({0, 1, 2}, {0.5f, 0.25f, 0.25f}), {0, 1, 2}, {0.5f, 0.25f, 0.25f}},
        {"four links summing to 1.01", true, 4, vertexOn({0, 1, 2, 2}, {0.5f, 0.26f, 0.25f, 0}), {0, 1, 2, 2},
         {0.5f, 0.26f, 0.25f, 1.0f - 0.5f - 0.26f - 0.25f}},
        {"version 3, 36-byte records", false, 0x12071980, vertexOn({1}, {1}), {1}, {1}},
    };
    for (const Case& c : cases) {
        // Three copies of the vertex, so the third vertex's links are checked below.
        const std::vector<SkinnedVertex> vertices(3, c.vertex);
        // Built for every case but used only by the version 3 file, whose meshes sit in chunk 17.
        const Bytes meshV3 = ogfHeaderV3() + ogfTexture("t", "s") + ogfSkinnedVertices(false, c.layout, vertices) +
                             ogfIndicesV3({0, 1, 2});
        const Bytes file = c.version4 ? skeletonModelV4({oneTriangleMesh(c.layout, vertices)}, kArm)
                                      : ogfHeaderV3() + children(17, {meshV3}) + boneNames(kArm) + ikData(kArm, 1, true);
        const LoadResult result = loadBytes(file);
        const ModelContainer& model = loaded(result);
        ASSERT_NE(model.skeleton, nullptr) << c.what;
        ASSERT_EQ(model.skeleton->meshLinks.size(), 1u) << c.what;
        const VertexLinks& links = model.skeleton->meshLinks[0];
        ASSERT_EQ(links.linksPerVertex, c.bones.size()) << c.what;
        for (size_t k = 0; k < c.bones.size(); ++k) {
            // The index 2 * linksPerVertex + k reaches the third vertex; with two links per
            // vertex, its second link is at 5.
            EXPECT_EQ(links.bones[2 * c.bones.size() + k], c.bones[k]) << c.what << " link " << k;
            EXPECT_EQ(links.weights[2 * c.bones.size() + k], c.weights[k]) << c.what << " link " << k;
        }
        // The positions are those of the vertex record, whatever the layout.
        EXPECT_EQ(model.meshes[0].vertices[2].y, -2.0f) << c.what;
        // Version 3 keeps its bind pose in chunk 25, without version and friction.
        EXPECT_EQ(model.skeleton->bones[2].bindRotation.z, kQuarterTurn) << c.what;
    }
}

TEST(SkeletonReader, TheIkRecordVersionOnlySaysWhetherFrictionIsThere)
{
    // Tools write 6 to 252 into the first record; any value above 0 means
    // friction follows, and the bind pose comes after it.
    for (uint32_t version : {1u, 6u, 252u}) {
        // The file has no meshes, so the bind pose is read from the IK chunk alone.
        const Bytes file = ogfHeaderV4({0, 0, 0}, {1, 1, 1}, 1) + boneNames(kArm) + ikData(kArm, version);
        const ModelHandle model = mustLoad(file);
        ASSERT_NE(model->skeleton, nullptr);
        EXPECT_EQ(model->skeleton->bones[2].bindRotation.z, kQuarterTurn) << version;
        EXPECT_EQ(model->skeleton->bones[0].bindPosition.y, 0.0f) << version;
    }
}

TEST(SkeletonReader, AnIkChunkDeclaringTooManyBytesStillGivesEveryBindPose)
{
    const Bytes ik = ikData(kArm);
    // Drops the 8-byte chunk header (id and size) to keep only the IK body.
    const Bytes ikBody(ik.begin() + 8, ik.end());
    // Real files keep their meshes before the IK data.
    const std::vector<SkinnedVertex> vertices(3, vertexOn({1}, {1}));
    const Bytes head = ogfHeaderV4({0, 0, 0}, {1, 1, 1}, 1) + children(9, {oneTriangleMesh(1, vertices)}) +
                       boneNames(kArm);
    struct Case {
        const char* what;
        Bytes file;
        size_t warnings;  // the user data the IK chunk swallowed is left out, and said so
    };
    // Each chunk declares 9 bytes more than its body. With nothing after it, the declared size
    // runs past the file's end and no warning is given. With a chunk after it, the 8-byte header
    // of chunk 17 and one byte of its text are swallowed, and the one warning reports the lost
    // user data.
    const Case cases[] = {
        {"running past the end of the file", head + chunkDeclaring(16, static_cast<uint32_t>(ikBody.size()) + 9, ikBody), 0},
        {"swallowing the next chunk's header",
         head + chunkDeclaring(16, static_cast<uint32_t>(ikBody.size()) + 9, ikBody) + chunk(17, cstr("[user]\r\n")), 1},
    };
    for (const Case& c : cases) {
        const LoadResult result = loadBytes(c.file);
        const ModelContainer& model = loaded(result);
        ASSERT_NE(model.skeleton, nullptr) << c.what;
        EXPECT_EQ(result.warnings.size(), c.warnings) << c.what << ": " << testing::PrintToString(result.warnings);
        for (size_t b = 0; b < kArm.size(); ++b) {
            EXPECT_TRUE(model.skeleton->bones[b].hasBindPose) << c.what << " bone " << b;
            EXPECT_EQ(model.skeleton->bones[b].bindPosition.y, kArm[b].bindPosition.y) << c.what << " bone " << b;
        }
    }
}

TEST(SkeletonReader, StringReferencesAreCountedAsTheGameCountsThem)
{
    struct Case {
        std::string list;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {"actors\\walk", {"actors\\walk"}},
        {"a,b", {"a", "b"}},
        {"a,", {"a"}},                      // a trailing comma adds nothing
        {"a,b,", {"a", "b"}},
        {" a , \tb\r\n", {"a", "b"}},      // spaces and control bytes around items go
        {"a,,b", {"a", ""}},                // a doubled comma ends the count
        {",a", {"", "a"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        const Bytes data = cstr(c.list);
        // The reader spans the whole buffer from offset 0, so every byte cstr wrote is seen.
        const ByteReader reader{data.data(), 0, data.size()};
        EXPECT_EQ(readStringReferences(reader), c.items) << "\"" << c.list << "\"";
    }
}

TEST(SkeletonReader, BothReferenceKindsAreKeptAsStored)
{
    struct Case {
        const char* what;
        Bytes tail;
        std::vector<std::string> stored;
    };
    Bytes highBit = stringReferences("actors\\walk,actors\\run");
    highBit[3] |= 0x80;  // bit 31 of the id: a plain chunk all the same
    const Case cases[] = {
        {"string", stringReferences("actors\\walk,actors\\run"), {"actors\\walk", "actors\\run"}},
        {"string, bit 31 set", highBit, {"actors\\walk", "actors\\run"}},
        {"counted", countedReferences({"actors\\walk", "actors\\run", "dynamics\\x"}),
         {"actors\\walk", "actors\\run", "dynamics\\x"}},
        {"string before counted", stringReferences("a") + countedReferences({"b"}), {"a"}},
    };
    for (const Case& c : cases) {
        const ModelHandle model = mustLoad(armModel(c.tail));
        ASSERT_NE(model->skeleton, nullptr) << c.what;
        EXPECT_TRUE(model->skeleton->hasReferences) << c.what;
        std::vector<std::string> stored;
        for (const MotionReference& reference : model->skeleton->references)
            stored.push_back(reference.stored);
        EXPECT_EQ(stored, c.stored) << c.what;
    }
}

TEST(SkeletonReader, ACountedChunkShorterThanItsStringsKeepsTheReferencesBeforeTheDamage)
{
    // Four references are counted; the chunk ends inside the fourth, and the
    // text after the chunk reads as a chunk of 1.67 GB, which ends the scan.
    const Bytes strings = cstr("a\\one") + cstr("a\\two") + cstr("a\\three") + cstr("a\\the_fourth_one");
    // The count promises four references, but the chunk written below declares 9 bytes fewer than
    // it holds.
    const Bytes data = u32(4) + strings;
    // The bytes cut off by the short declared size run on into the following bytes, which are read
    // as the next chunk's header. Its size ends the scan, so nothing after it is read.
    const Bytes tail = chunkDeclaring(24, static_cast<uint32_t>(data.size()) - 9, data) + Bytes{'a', 'l', 'k', 'e'} +
                       u32(0x63A8F0B0) + cstr("rest of the text");
    const LoadResult result = loadBytes(armModel() + tail);
    const ModelContainer& model = loaded(result);
    ASSERT_NE(model.skeleton, nullptr);
    ASSERT_EQ(model.skeleton->references.size(), 3u);
    EXPECT_EQ(model.skeleton->references[2].stored, "a\\three");
    // The warning names the damaged reference and the count, here the fourth of four.
    EXPECT_TRUE(anyWarningHas(result, "reference 4 of 4")) << allWarnings(result);
}

TEST(SkeletonReader, RootsAndLoopsInTheBoneListArePosedFromModelSpace)
{
    struct Case {
        const char* what;
        std::vector<BoneSpec> bones;
        uint32_t roots;
        const char* warning;
    };
    // In the loop case, b and c name each other as parent. The expected two roots are a plus one
    // bone cut loose from the loop. A bone that is its own parent becomes the only root.
    const Case cases[] = {
        {"two roots", {{"a", ""}, {"b", ""}, {"c", "b"}}, 2, "2 root bones"},
        {"parent not in the list", {{"a", ""}, {"b", "gone"}, {"c", "b"}}, 2, "\"gone\" is not in the bone list"},
        {"parents in a loop", {{"a", ""}, {"b", "c"}, {"c", "b"}}, 2, "lead back to it"},
        {"its own parent", {{"a", "a"}}, 1, "lead back to it"},
    };
    for (const Case& c : cases) {
        // The file has no meshes; only the bone names and IK data are read.
        const LoadResult result = loadBytes(ogfHeaderV4({0, 0, 0}, {1, 1, 1}, 1) + boneNames(c.bones) + ikData(c.bones));
        const ModelContainer& model = loaded(result);
        ASSERT_NE(model.skeleton, nullptr) << c.what;
        EXPECT_EQ(model.skeleton->rootCount, c.roots) << c.what;
        EXPECT_TRUE(anyWarningHas(result, c.warning)) << c.what << ": " << allWarnings(result);
        // Every bone is placed once, after its parent.
        std::vector<int> placedAt(c.bones.size(), -1);
        for (size_t i = 0; i < model.skeleton->parentsFirst.size(); ++i)
            placedAt[model.skeleton->parentsFirst[i]] = static_cast<int>(i);
        for (size_t b = 0; b < c.bones.size(); ++b) {
            ASSERT_GE(placedAt[b], 0) << c.what << " bone " << b;
            const int32_t parent = model.skeleton->bones[b].parent;
            if (parent >= 0) {
                EXPECT_LT(placedAt[parent], placedAt[b]) << c.what << " bone " << b;
            }
        }
    }
}

TEST(SkeletonReader, AVertexNamingABonePastTheListKeepsThatLinkAtRest)
{
    // Vertex 0 is half on root, half on bone 7, and sits at x 1. Vertex 1 stays in the list.
    // Vertex 2 names bone 9 twice. That gives the two vertices past the three bones.
    const std::vector<SkinnedVertex> vertices = {vertexOn({0, 7}, {0.5f, 0.5f}, {1, 0, 0}),
                                                 vertexOn({0, 1}, {0.5f, 0.5f}), vertexOn({9, 9}, {0.5f, 0.5f})};
    const LoadResult result = loadBytes(skeletonModelV4({oneTriangleMesh(2, vertices)}, kArm));
    const ModelContainer& model = loaded(result);
    ASSERT_NE(model.skeleton, nullptr);
    EXPECT_EQ(model.skeleton->meshLinks[0].verticesPastBones, 2u);
    EXPECT_TRUE(anyWarningHas(result, "mesh 0: 2 vertices name bones past the 3 bones")) << allWarnings(result);
    // Any pose: the links past the list follow no bone, the root link follows the root.
    const Skeleton& skeleton = *model.skeleton;
    std::vector<RigidTransform> worlds(skeleton.bones.size());
    std::vector<BoneMatrix> matrices(boneMatrixCount(skeleton));
    // Starts from the bind pose, then moves only the root's world before deriving the matrices.
    poseBoneWorlds(skeleton, nullptr, 0, worlds.data());
    worlds[0].t[2] = 2;  // the root moved two metres along z
    skinningMatrices(skeleton, worlds.data(), matrices.data());
    std::vector<Vec3> positions(3), normals(3);
    skinMeshRecord(model, 0, matrices.data(), positions.data(), normals.data());
    // Positions here are not flipped, and neither x nor z is mirrored, so the root's two metres
    // along z show up directly.
    EXPECT_FLOAT_EQ(positions[0].x, 1.0f);
    EXPECT_FLOAT_EQ(positions[0].z, 1.0f);  // half the root's move
    EXPECT_FLOAT_EQ(positions[2].z, 0.0f);  // no bone of the list
}

TEST(SkeletonReader, ADamagedBoneListLeavesTheModelWithoutBones)
{
    struct Case {
        const char* what;
        Bytes chunk13;
    };
    // The cases are built from the valid list: a chunk with no body, a count of zero, a huge count
    // put in place of the real 4-byte count after the 8-byte header, and a body cut 20 bytes short
    // inside its last bone. Each must leave the model without a skeleton and give a warning
    // mentioning the bone list.
    const Bytes whole = boneNames(kArm);
    const Case cases[] = {
        {"no count", chunk(13, {})},
        {"no bones", chunk(13, u32(0))},
        {"a huge count", chunk(13, u32(0xFFFFFFF0) + Bytes(whole.begin() + 12, whole.end()))},
        {"cut inside a bone", chunk(13, Bytes(whole.begin() + 8, whole.end() - 20))},
    };
    for (const Case& c : cases) {
        const LoadResult result = loadBytes(ogfHeaderV4({0, 0, 0}, {1, 1, 1}, 1) + c.chunk13 + ikData(kArm));
        const ModelContainer& model = loaded(result);
        EXPECT_EQ(model.skeleton, nullptr) << c.what;
        EXPECT_TRUE(anyWarningHas(result, "bone list")) << c.what << ": " << allWarnings(result);
    }
}

}  // namespace
