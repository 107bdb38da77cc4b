// Skinned object files: bone records (current, version 1, the older list),
// parents by name, the rest pose, vertex weights through the vertex
// references over several maps, motion references and own motions, and the
// odd cases of real files.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "formats/editor_motion/editor_motion_files.h"
#include "formats/model_loader.h"
#include "model/posing.h"
#include "model/skeleton.h"
#include "tests/support/model_checks.h"
#include "tests/support/run_program.h"
#include "writers/editor_motion_writer.h"
#include "writers/lzhuf_writer.h"
#include "writers/object_writer.h"

using namespace writer;

namespace {

// Two triangles: positions 0-2 on the root's side, 3-5 up the arm. Each
// corner has a reference of its own: the texture pair, then the weights.
ObjectMesh weightedMesh(const std::vector<std::vector<MapPair>>& weightPairs, const std::vector<VertexMap>& weightMaps)
{
    ObjectMesh mesh = objectMeshOfCorners({0, 0, 0}, {1, 2, 1},
                                          {{"skin",
                                            {{{0, 0, 0}, 0, 0},
                                             {{1, 0, 0}, 1, 0},
                                             {{0, 0, 1}, 0, 1},
                                             {{0, 2, 0}, 0, 0},
                                             {{1, 2, 0}, 1, 0},
                                             {{0, 2, 1}, 0, 1}}}});
    for (size_t r = 0; r < mesh.references.size() && r < weightPairs.size(); ++r)
        for (const MapPair& pair : weightPairs[r])
            mesh.references[r].push_back(pair);
    mesh.maps.insert(mesh.maps.end(), weightMaps.begin(), weightMaps.end());
    return mesh;
}

const std::vector<ObjectBone> kBones = {
    {"Root", "", "root", {0, 0, 0}, {0, 0, 0}, 2},
    {"arm", "root", "Arm", {0, 2, 0}, {0.5f, 0, 0}, 2},
};

Bytes skinnedObject(const ObjectMesh& mesh, const std::vector<ObjectBone>& bones, const Bytes& more = {})
{
    return objectFileWith({objectMesh(mesh)}, objectSurfaces(0x907, {{"skin", "models\\model", "skin"}}),
                          objectBones(bones) + more);
}

// Maps 1 (root) and 2 (arm): every corner fully on root but for the upper
// triangle, split 0.25 / 0.75 over both maps.
ObjectMesh splitMesh()
{
    std::vector<std::vector<MapPair>> pairs(6);
    for (uint32_t c = 0; c < 3; ++c)
        pairs[c] = {{1, 0}};
    for (uint32_t c = 3; c < 6; ++c)
        pairs[c] = {{1, 1}, {2, 0}};
    return weightedMesh(pairs, {weightMap("root", {1.0f, 0.25f}), weightMap("Arm", {0.75f})});
}

// Compressed objects, the older vertex maps chunk (0x1011) and discontiguous
// weight maps give the same bones and links.
TEST(ObjectSkeleton, CompressedAndOlderMapsKeepTheirSkeleton)
{
    ObjectMesh older = splitMesh();
    older.mapsChunk = 0x1011;
    ObjectMesh discontiguous = splitMesh();
    for (VertexMap& map : discontiguous.maps)
        map.discontinuous = map.type == 1;
    for (const Bytes& file : {compressedObjectFile(skinnedObject(splitMesh(), kBones)), skinnedObject(older, kBones),
                              skinnedObject(discontiguous, kBones)}) {
        const ModelHandle model = mustLoad(file);
        ASSERT_TRUE(model->skeleton);
        EXPECT_EQ(2u, model->skeleton->bones.size());
        ASSERT_EQ(1u, model->skeleton->meshLinks.size());
        EXPECT_EQ(2u, model->skeleton->meshLinks[0].linksPerVertex);
    }
}

TEST(ObjectSkeleton, BonesParentsAndRestPose)
{
    const ModelHandle model = mustLoad(skinnedObject(splitMesh(), kBones));
    ASSERT_TRUE(model->skeleton);
    const Skeleton& skeleton = *model->skeleton;
    ASSERT_EQ(2u, skeleton.bones.size());
    EXPECT_EQ("root", skeleton.bones[0].name);  // lower-cased as the editor does
    EXPECT_EQ(-1, skeleton.bones[0].parent);
    EXPECT_EQ(0, skeleton.bones[1].parent);
    EXPECT_EQ(1u, skeleton.rootCount);
    EXPECT_FLOAT_EQ(0.5f, skeleton.bones[1].bindRotation.x);
    EXPECT_NEAR(2, skeleton.bones[1].bindWorld.t[1], 1e-9);
    EXPECT_FALSE(skeleton.hasReferences);
}

// Version 1 stores the first two angles exchanged; the older list (0x913) too.
TEST(ObjectSkeleton, OlderBoneRecordsExchangeTheirFirstAngles)
{
    std::vector<ObjectBone> old = kBones;
    old[1].version = 1;
    old[1].angles = {0, 0.5f, 0};
    for (const Bytes& file : {skinnedObject(splitMesh(), old),
                              objectFileWith({objectMesh(splitMesh())},
                                             objectSurfaces(0x907, {{"skin", "models\\model", "skin"}}),
                                             objectOlderBones({kBones[0], {"arm", "root", "Arm", {0, 2, 0}, {0, 0.5f, 0}, 2}}))}) {
        const ModelHandle model = mustLoad(file);
        ASSERT_TRUE(model->skeleton);
        EXPECT_FLOAT_EQ(0.5f, model->skeleton->bones[1].bindRotation.x);
        EXPECT_FLOAT_EQ(0, model->skeleton->bones[1].bindRotation.y);
    }
}

// Weights reach vertices through their references, over several maps; a
// pose moves them by their bones' shares; the rest pose gives them back.
TEST(ObjectSkeleton, WeightsOverSeveralMapsBlendThePose)
{
    const ModelHandle model = mustLoad(skinnedObject(splitMesh(), kBones));
    const Skeleton& skeleton = *model->skeleton;
    ASSERT_EQ(1u, skeleton.meshLinks.size());
    const VertexLinks& links = skeleton.meshLinks[0];
    ASSERT_EQ(2u, links.linksPerVertex);
    const MeshRecord& record = model->meshes[0];
    ASSERT_EQ(6u, record.vertexCount);
    for (uint32_t v = 0; v < record.vertexCount; ++v) {
        const bool upper = record.vertices[v].y < -1;  // container axes: y negated
        if (upper) {
            EXPECT_EQ(1, links.bones[v * 2]);
            EXPECT_FLOAT_EQ(0.75f, links.weights[v * 2]);
            EXPECT_EQ(0, links.bones[v * 2 + 1]);
            EXPECT_FLOAT_EQ(0.25f, links.weights[v * 2 + 1]);
        } else {
            EXPECT_EQ(0, links.bones[v * 2]);
            EXPECT_FLOAT_EQ(1, links.weights[v * 2]);
        }
    }
    // An editor motion moving the arm 1 up: upper vertices rise by 0.75.
    EditorMotion lift = editorMotion("lift", 0, {constantTrack("root", {0, 0, 0}, {0, 0, 0}),
                                                constantTrack("arm", {0, 3, 0}, {0.5f, 0, 0})});
    TempDir dir;
    writeFile(dir.file("lift.skl"), sklFile(lift));
    std::vector<std::string> warnings;
    ASSERT_TRUE(addEditorMotionFile(*model, dir.file("lift.skl"), false, warnings));
    const Motion* motion = findMotion(*model->skeleton, "lift");
    ASSERT_TRUE(motion);
    std::vector<RigidTransform> worlds(2);
    std::vector<BoneMatrix> matrices(boneMatrixCount(skeleton));
    std::vector<Vec3> positions(6), normals(6);
    for (const bool posed : {false, true}) {
        poseSkinningMatrices(skeleton, posed ? motion : nullptr, 0, worlds.data(), matrices.data());
        skinMeshRecord(*model, 0, matrices.data(), positions.data(), normals.data());
        for (uint32_t v = 0; v < 6; ++v) {
            const bool upper = record.vertices[v].y < -1;
            EXPECT_NEAR(record.vertices[v].y - (posed && upper ? 0.75f : 0), positions[v].y, 1e-5) << v;
            EXPECT_NEAR(record.vertices[v].x, positions[v].x, 1e-5) << v;
        }
    }
}

// More than four weights: the four largest, renormalised. A map naming no
// bone is left out; a corner without weight keeps its place and is counted.
TEST(ObjectSkeleton, OddWeights)
{
    std::vector<ObjectBone> bones = kBones;
    for (const char* name : {"a", "b", "c"})
        bones.push_back({name, "root", "", {0, 0, 0}, {0, 0, 0}, 2});
    std::vector<std::vector<MapPair>> pairs(6);
    pairs[0] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}};  // 0.1 root, 0.2 arm, 0.3 a, 0.15 b, 0.25 c
    pairs[1] = {{6, 0}};                                  // a map no bone has
    pairs[2] = {{1, 1}};                                  // a stored zero weight
    for (uint32_t c = 3; c < 6; ++c)
        pairs[c] = {{1, 2}};
    const ObjectMesh mesh = weightedMesh(
        pairs, {weightMap("root", {0.1f, 0, 1}), weightMap("Arm", {0.2f}), weightMap("a", {0.3f}),
                weightMap("b", {0.15f}), weightMap("c", {0.25f}), weightMap("nobody", {1})});
    const LoadResult loaded = loadBytes(skinnedObject(mesh, bones));
    ASSERT_TRUE(loaded.model) << loaded.failure;
    bool warnedMap = false, warnedUnweighted = false;
    for (const std::string& warning : loaded.warnings) {
        warnedMap = warnedMap || warning.find("\"nobody\" names no bone") != std::string::npos;
        warnedUnweighted = warnedUnweighted || warning.find("2 vertices have no weight") != std::string::npos;
    }
    EXPECT_TRUE(warnedMap);
    EXPECT_TRUE(warnedUnweighted);
    const VertexLinks& links = loaded.model->skeleton->meshLinks[0];
    ASSERT_EQ(4u, links.linksPerVertex);
    EXPECT_EQ(2u, links.verticesPastBones);
    // The record's first vertex is corner 0: a 0.3, c 0.25, arm 0.2, b 0.15 over their sum 0.9.
    const uint16_t expectBones[4] = {2, 4, 1, 3};
    const float expectWeights[4] = {0.3f / 0.9f, 0.25f / 0.9f, 0.2f / 0.9f, 0.15f / 0.9f};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(expectBones[k], links.bones[k]);
        EXPECT_NEAR(expectWeights[k], links.weights[k], 1e-6);
    }
    // Corners 1 and 2 link to the identity (index = bone count).
    EXPECT_EQ(5, links.bones[4]);
    EXPECT_EQ(5, links.bones[8]);
}

// Corners at one place with one texture pair merge into one vertex, unless
// their weights differ: then each keeps its own bones. A weight of a map that
// names no bone is dropped, the rest renormalised, and the vertex counted.
TEST(ObjectSkeleton, EqualCornersWithOtherWeightsStayApart)
{
    const std::vector<CornerVertex> corners = {{{0, 0, 0}, 0, 0}, {{1, 0, 0}, 1, 0}, {{0, 0, 1}, 0, 1},
                                               {{0, 0, 0}, 0, 0}, {{1, 2, 0}, 1, 0}, {{0, 2, 1}, 0, 1}};
    for (const bool sameWeights : {true, false}) {
        ObjectMesh mesh = objectMeshOfCorners({0, 0, 0}, {1, 2, 1}, {{"skin", corners}});
        for (uint32_t c = 0; c < 6; ++c)
            mesh.references[c].push_back(MapPair{c < 3 || sameWeights ? 1u : 2u, 0});
        mesh.references[1].push_back(MapPair{3, 0});  // half on a map no bone has
        mesh.maps.push_back(weightMap("root", {0.5f}));
        mesh.maps.push_back(weightMap("Arm", {1}));
        mesh.maps.push_back(weightMap("gone", {0.5f}));
        const LoadResult loaded = loadBytes(skinnedObject(mesh, kBones));
        ASSERT_TRUE(loaded.model) << loaded.failure;
        EXPECT_EQ(sameWeights ? 5u : 6u, loaded.model->meshes[0].vertexCount);
        const VertexLinks& links = loaded.model->skeleton->meshLinks[0];
        EXPECT_EQ(1u, links.verticesPastBones);
        for (uint32_t v = 0; v < loaded.model->meshes[0].vertexCount; ++v)
            EXPECT_FLOAT_EQ(1, links.weights[v * links.linksPerVertex]) << v;
    }
}

// Editor motions on an object: a bone without a track keeps its rest pose,
// with a warning; a motion whose offsets do not fit the bones' lengths (made
// for another model with the same bone names) is played as stored, with a
// warning; a file of another model's bones is passed over in the folder scan.
TEST(ObjectSkeleton, EditorMotionsOfOtherBonesAndRigs)
{
    std::vector<ObjectBone> bones = kBones;
    bones.push_back({"hand", "arm", "", {0, 1, 0}, {0, 0, 0}, 2});
    TempDir dir;
    const std::string model = dir.file("arm.object");
    writeFile(model, skinnedObject(splitMesh(), bones));
    const auto tracks = [](float scale) {
        return std::vector<EditorTrack>{constantTrack("root", {0, 0, 0}, {0, 0, 0}),
                                        constantTrack("arm", {0, 2 * scale, 0}, {0, 0, 0}),
                                        constantTrack("hand", {0, 1 * scale, 0}, {0, 0, 0})};
    };
    EditorMotion partial = editorMotion("partial", 3, {tracks(1)[0], tracks(1)[1]});
    writeFile(dir.file("fits.skls"), sklsFile({editorMotion("fits", 3, tracks(1)), partial}));
    writeFile(dir.file("small.skl"), sklFile(editorMotion("Action", 3, tracks(0.62f))));
    writeFile(dir.file("other.skls"), sklsFile({editorMotion("other", 3, {constantTrack("bip01", {0, 0, 0}, {0, 0, 0})})}));

    LoadResult loaded = loadModel(model.c_str());
    ASSERT_TRUE(loaded.model) << loaded.failure;
    std::vector<std::string> warnings;
    addEditorMotions(*loaded.model, model, {}, warnings);
    const Skeleton& skeleton = *loaded.model->skeleton;
    ASSERT_EQ(3u, skeleton.motions.size());  // fits, partial, small; other names none of the bones
    EXPECT_EQ("fits", skeleton.motions[0].name);
    EXPECT_EQ("small", skeleton.motions[2].name);
    ASSERT_EQ(2u, warnings.size());
    EXPECT_NE(std::string::npos, warnings[0].find("\"partial\" has no track for 1 of the model's bones (hand)"))
        << warnings[0];
    EXPECT_NE(std::string::npos, warnings[1].find("made for another model")) << warnings[1];

    // Given by name, the file of other bones is added all the same, with a word.
    warnings.clear();
    EXPECT_TRUE(addEditorMotionFile(*loaded.model, dir.file("other.skls"), false, warnings));
    ASSERT_FALSE(warnings.empty());
    EXPECT_NE(std::string::npos, warnings[0].find("no track names a bone")) << warnings[0];
}

// References: the comma list (0x924) or the counted list (0x926); an object
// without them keeps its own motions (0x916); the placement is warned about.
TEST(ObjectSkeleton, MotionReferencesAndOwnMotions)
{
    const ModelHandle withReferences = mustLoad(skinnedObject(
        splitMesh(), kBones, objectMotionReferences("dynamics\\wpn_a_anim,dynamics\\wpn_b_anim")));
    ASSERT_TRUE(withReferences->skeleton->hasReferences);
    ASSERT_EQ(2u, withReferences->skeleton->references.size());
    EXPECT_EQ("dynamics\\wpn_b_anim", withReferences->skeleton->references[1].stored);

    const ModelHandle counted =
        mustLoad(skinnedObject(splitMesh(), kBones, objectCountedMotionReferences({"one", "two", "three"})));
    EXPECT_EQ(3u, counted->skeleton->references.size());

    const EditorMotion own = editorMotion("Idle", 4, {constantTrack("arm", {0, 2, 0}, {0, 0, 0})});
    const LoadResult loaded =
        loadBytes(skinnedObject(splitMesh(), kBones, objectOwnMotions({own}) + objectPlacement({1, 0, 0}, {0, 0, 0})));
    ASSERT_TRUE(loaded.model) << loaded.failure;
    ASSERT_EQ(1u, loaded.model->skeleton->motions.size());
    EXPECT_EQ("idle", loaded.model->skeleton->motions[0].name);
    EXPECT_EQ(5u, loaded.model->skeleton->motions[0].keyCount);
    bool placement = false;
    for (const std::string& warning : loaded.warnings)
        placement = placement || warning.find("placement") != std::string::npos;
    EXPECT_TRUE(placement);
}

// Damaged bone chunks: the model loads, in its rest pose, with a warning.
TEST(ObjectSkeleton, DamagedBonesLeaveTheModelUnskinned)
{
    Bytes bones = objectBones(kBones);
    const std::vector<Bytes> damaged = {
        Bytes(bones.begin(), bones.end() - 20),  // the chunk ends inside a bone
        chunk(0x921, chunk(0, chunk(0x01, u16(2)) + chunk(0x02, Bytes{'x'}))),  // an unterminated name
        chunk(0x913, u32(0xFFFFFFFF)),  // a count beyond the bytes
    };
    for (const Bytes& chunkBytes : damaged) {
        const Bytes file = objectFileWith({objectMesh(splitMesh())},
                                          objectSurfaces(0x907, {{"skin", "models\\model", "skin"}}), chunkBytes);
        const LoadResult loaded = loadBytes(file);
        ASSERT_TRUE(loaded.model) << loaded.failure;
        EXPECT_FALSE(loaded.model->skeleton && !loaded.model->skeleton->bones.empty());
        EXPECT_FALSE(loaded.warnings.empty());
    }
    // Every cut of a skinned object loads or fails with a reason.
    const Bytes whole = skinnedObject(splitMesh(), kBones, objectMotionReferences("a,b"));
    for (size_t size = 8; size < whole.size(); size += 3) {
        Bytes cut(whole.begin(), whole.begin() + static_cast<long>(size));
        loadBytes(cut);
    }
}

}  // namespace
