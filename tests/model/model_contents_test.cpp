// Moving a loaded model into the container a viewer shows, which may hold
// another model already.
#include <gtest/gtest.h>

#include "model/skeleton.h"
#include "tests/support/model_checks.h"
#include "writers/skeleton_writer.h"

using namespace writer;

namespace {

OgfMesh triangle(const std::string& texture, float x)
{
    return OgfMesh{texture, "default", 0x112,
                   {{{x, 0, 0}, {0, 0, -1}, 0, 0}, {{x, 1, 0}, {0, 0, -1}, 0, 1}, {{x + 1, 0, 0}, {0, 0, -1}, 1, 0}},
                   {0, 1, 2}, {x, 0, 0}, {x + 1, 1, 0}, 1};
}

Bytes modelOf(const std::vector<OgfMesh>& meshes, V3 centre)
{
    std::vector<Bytes> children;
    for (const OgfMesh& mesh : meshes)
        children.push_back(ogfMeshV4(mesh));
    return ogfHeaderV4({centre.x - 1, centre.y - 1, centre.z - 1}, {centre.x + 1, centre.y + 1, centre.z + 1}, 1) +
           writer::children(9, children);
}

TEST(ModelContents, MoveIntoAFilledContainerReplacesItsModelAndEmptiesTheSource)
{
    ModelHandle shown = mustLoad(modelOf({triangle("a\\one", 0), triangle("a\\two", 2), triangle("a\\three", 4)},
                                         {1, 2, 3}));
    ModelHandle next = mustLoad(modelOf({triangle("b\\only", 7)}, {5, 6, 7}));
    const MeshVertex* vertices = next->meshes[0].vertices;
    const char* textureName = next->textures[0].textureName;

    moveModelContents(*next, *shown);

    // The shown container holds the second model, its very blocks, and
    // nothing of the first: records past the new count are cleared.
    expectInvariants(*shown);
    EXPECT_EQ(shown->meshCount, 1u);
    EXPECT_EQ(shown->textureCount, 1u);
    EXPECT_EQ(shown->totalIndices, 3u);
    EXPECT_EQ(shown->formatTag, kFormatOgfV4);
    EXPECT_FLOAT_EQ(shown->viewCentre.x, 5);
    EXPECT_FLOAT_EQ(shown->viewCentre.y, -6);
    EXPECT_FLOAT_EQ(shown->viewCentre.z, 7);
    EXPECT_EQ(shown->meshes[0].vertices, vertices);
    EXPECT_STREQ(shown->textures[0].textureName, "b\\only");
    EXPECT_EQ(shown->textures[0].textureName, textureName);
    for (uint32_t b = 1; b < 3; ++b) {
        EXPECT_EQ(shown->meshes[b].vertexCount, 0u) << b;
        EXPECT_EQ(shown->meshes[b].vertices, nullptr) << b;
        EXPECT_EQ(shown->meshes[b].indices, nullptr) << b;
    }
    EXPECT_EQ(shown->textures[1].textureName, nullptr);

    // The source owns nothing any more: releasing both frees every block
    // once (the sanitizer build would see a double free or a leak).
    EXPECT_EQ(next->meshCount, 0u);
    EXPECT_EQ(next->textureCount, 0u);
    EXPECT_EQ(next->totalIndices, 0u);
    EXPECT_EQ(next->formatTag, 0u);
    EXPECT_EQ(next->meshes[0].vertices, nullptr);
    EXPECT_EQ(next->textures[0].textureName, nullptr);
}

// A skeleton model's bones go with it, and the skeleton of the model shown
// before is released (the sanitizer build would see a leak or a double free).
TEST(ModelContents, TheSkeletonMovesWithItsModel)
{
    const std::vector<BoneSpec> bones = {{"root", "", {0, 0, 0}, {0, 0, 0}}, {"arm", "root", {0, 0, 0}, {0, 1, 0}}};
    const SkinnedVertex vertex{Vertex{{0, 1, 0}, {1, 0, 0}, 0, 0}, {1}, {1}};
    const Bytes skinned = skeletonModelV4({ogfSkinnedMeshV4(1, {vertex, vertex, vertex}, {0, 1, 2})}, bones);
    ModelHandle shown = mustLoad(skinned);
    ModelHandle next = mustLoad(skinned);
    const Skeleton* skeleton = next->skeleton;
    ASSERT_NE(skeleton, nullptr);
    moveModelContents(*next, *shown);
    EXPECT_EQ(shown->skeleton, skeleton);
    EXPECT_EQ(shown->skeleton->bones.size(), 2u);
    EXPECT_EQ(next->skeleton, nullptr);

    moveModelContents(*mustLoad(modelOf({triangle("a\\one", 0)}, {1, 2, 3})), *shown);
    EXPECT_EQ(shown->skeleton, nullptr);
}

TEST(ModelContents, MoveOfAnEmptyModelEmptiesTheContainer)
{
    ModelHandle shown = mustLoad(modelOf({triangle("a\\one", 0)}, {1, 2, 3}));
    ModelHandle empty = createModelContainer();
    moveModelContents(*empty, *shown);
    EXPECT_EQ(shown->meshCount, 0u);
    EXPECT_EQ(shown->textureCount, 0u);
    EXPECT_EQ(shown->meshes[0].vertices, nullptr);
    EXPECT_FLOAT_EQ(shown->viewCentre.x, 0);

    // Onto itself: nothing changes.
    ModelHandle same = mustLoad(modelOf({triangle("a\\one", 0)}, {1, 2, 3}));
    moveModelContents(*same, *same);
    EXPECT_EQ(same->meshCount, 1u);
    EXPECT_NE(same->meshes[0].vertices, nullptr);
}

}  // namespace
