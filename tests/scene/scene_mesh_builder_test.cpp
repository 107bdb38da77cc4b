// Scene mesh builder: one engine buffer per mesh record, vertices converted,
// indices kept, and a second build that refills, adds and releases buffers.
#include <gtest/gtest.h>

#include "scene/scene_mesh_builder.h"
#include "tests/support/model_checks.h"
#include "tests/support/null_scene.h"

using namespace writer;
using irr::scene::IMeshBuffer;
using irr::video::S3DVertex;

namespace {

// Wraps geometry in a mesh record whose other fields are fixed, so each test varies only its
// vertices and indices.
OgfMesh meshOf(std::vector<Vertex> vertices, std::vector<uint16_t> indices)
{
    return OgfMesh{"t", "s", 0x112, std::move(vertices), std::move(indices), {0, 0, 0}, {1, 1, 1}, 1};
}

OgfMesh triangleAt(float x, float y, float z)
{
    const std::vector<Vertex> corners = {
        {{x, y, z}, {0, 1, 0}, 0, 0}, {{x + 1, y, z}, {0, 1, 0}, 1, 0}, {{x, y + 1, z}, {0, 1, 0}, 0, 1}};
    // The corners span (x, y, z) to (x + 1, y + 1, z). Indices 0, 2, 1 reverse the listed corner
    // order.
    return meshOf(corners, {0, 2, 1});
}

// A version-4 file of the meshes, loaded the way the viewer loads it.
ModelHandle modelOf(const std::vector<OgfMesh>& meshes)
{
    std::vector<Bytes> childData;
    for (const OgfMesh& mesh : meshes)
        childData.push_back(ogfMeshV4(mesh));
    // One header, then one children chunk (id 9) holding every mesh. mustLoad runs the viewer's
    // loader on these bytes.
    return mustLoad(ogfHeaderV4({0, 0, 0}, {1, 1, 1}, 1) + children(9, childData));
}

std::vector<irr::u16> indicesOf(const IMeshBuffer& buffer)
{
    return std::vector<irr::u16>(buffer.getIndices(), buffer.getIndices() + buffer.getIndexCount());
}

// Casts to S3DVertex, which is right only for buffers of type EVT_STANDARD, the type the first
// test checks.
const S3DVertex& vertexOf(const IMeshBuffer& buffer, irr::u32 k)
{
    return static_cast<const S3DVertex*>(buffer.getVertices())[k];
}

void expectBox(const irr::core::aabbox3df& box, irr::core::vector3df min, irr::core::vector3df max)
{
    EXPECT_EQ(box.MinEdge, min);
    EXPECT_EQ(box.MaxEdge, max);
}

TEST(SceneMeshBuilder, ConvertsEveryVertexAndKeepsTheIndexOrder)
{
    // In the file: position (1, -2, 3), normal (0, -1, 0). The container holds
    // y negated; the engine gets the file's y back.
    const ModelHandle model = modelOf({meshOf({{{1, -2, 3}, {0, -1, 0}, 0.25f, 0.5f},
                                               {{-4, 5, 6}, {0.6f, 0, 0.8f}, 1.5f, -2},
                                               {{7, 8, -9}, {0, 0, -1}, 0, 1}},
                                              {0, 2, 1, 1, 2, 0})});
    // Confirms the loader negated y in the container. Without that, the builder's flip back to -2
    // would not be seen.
    ASSERT_EQ(model->meshes[0].vertices[0].y, 2.0f);
    SceneMeshBuilder builder;
    builder.build(*model);

    ASSERT_EQ(builder.mesh->getMeshBufferCount(), 1u);
    const IMeshBuffer& buffer = *builder.mesh->getMeshBuffer(0);
    EXPECT_EQ(buffer.getVertexType(), irr::video::EVT_STANDARD);
    EXPECT_EQ(buffer.getIndexType(), irr::video::EIT_16BIT);
    ASSERT_EQ(buffer.getVertexCount(), 3u);
    const S3DVertex& first = vertexOf(buffer, 0);
    EXPECT_EQ(first.Pos, irr::core::vector3df(1, -2, 3));
    EXPECT_EQ(first.Normal, irr::core::vector3df(0, -1, 0));
    // Every vertex gets opaque white, since the file carries no colour.
    EXPECT_EQ(first.Color, irr::video::SColor(0xFFFFFFFF));
    EXPECT_EQ(first.TCoords, irr::core::vector2df(0.25f, 0.5f));
    // No re-normalising, no flip of v.
    EXPECT_EQ(vertexOf(buffer, 1).Normal, irr::core::vector3df(0.6f, 0, 0.8f));
    EXPECT_EQ(vertexOf(buffer, 1).TCoords, irr::core::vector2df(1.5f, -2));
    EXPECT_EQ(vertexOf(buffer, 2).Color, irr::video::SColor(0xFFFFFFFF));
    // The index order, including the second triangle's reversed corners, is copied unchanged.
    EXPECT_EQ(indicesOf(buffer), (std::vector<irr::u16>{0, 2, 1, 1, 2, 0}));

    // The box comes from engine-space positions. x spans 1, -4, 7; y spans -2, 5, 8 (so -2, not
    // the stored 2); z spans 3, 6, -9.
    expectBox(buffer.getBoundingBox(), {-4, -2, -9}, {7, 8, 6});
    expectBox(builder.mesh->getBoundingBox(), {-4, -2, -9}, {7, 8, 6});
    // Geometry only: the engine's default material.
    EXPECT_EQ(buffer.getMaterial(), irr::video::SMaterial());
}

// The middle record is empty but still gets a buffer, so buffer k always matches mesh record k.
TEST(SceneMeshBuilder, AnEmptyRecordKeepsItsBufferNumber)
{
    const ModelHandle model = modelOf({triangleAt(10, 10, 10), meshOf({}, {}), triangleAt(20, 20, 20)});
    ASSERT_EQ(model->meshCount, 3u);
    SceneMeshBuilder builder;
    builder.build(*model);

    ASSERT_EQ(builder.mesh->getMeshBufferCount(), 3u);
    const IMeshBuffer& empty = *builder.mesh->getMeshBuffer(1);
    EXPECT_EQ(empty.getVertexCount(), 0u);
    EXPECT_EQ(empty.getIndexCount(), 0u);
    expectBox(empty.getBoundingBox(), {0, 0, 0}, {0, 0, 0});
    EXPECT_EQ(vertexOf(*builder.mesh->getMeshBuffer(2), 0).Pos, irr::core::vector3df(20, 20, 20));
    // The empty buffer's point at the origin belongs to the mesh's box.
    expectBox(builder.mesh->getBoundingBox(), {0, 0, 0}, {21, 21, 20});
}

TEST(SceneMeshBuilder, NoRecordsMakeNoBuffers)
{
    const ModelHandle model = createModelContainer();
    SceneMeshBuilder builder;
    builder.build(*model);
    EXPECT_EQ(builder.mesh->getMeshBufferCount(), 0u);
    // With no buffers, the mesh box stays the single point at the origin.
    expectBox(builder.mesh->getBoundingBox(), {0, 0, 0}, {0, 0, 0});
}

TEST(SceneMeshBuilder, RebuildingRefillsAddsAndReleasesBuffers)
{
    SceneMeshBuilder builder;
    builder.build(*modelOf({triangleAt(1, 1, 1), triangleAt(2, 2, 2), triangleAt(3, 3, 3)}));
    ASSERT_EQ(builder.mesh->getMeshBufferCount(), 3u);
    IMeshBuffer* first = builder.mesh->getMeshBuffer(0);
    IMeshBuffer* third = builder.mesh->getMeshBuffer(2);
    // A material flag set on the buffer shows whether a later build reuses the same buffer object
    // or replaces it.
    first->getMaterial().Wireframe = true;
    third->grab();  // kept alive to see that the mesh let it go

    const std::vector<Vertex> higher = {
        {{5, 6, 7}, {0, 1, 0}, 0, 0}, {{8, 6, 7}, {0, 1, 0}, 0, 0}, {{5, 9, 7}, {0, 1, 0}, 0, 0}};
    builder.build(*modelOf({meshOf(higher, {0, 1, 2})}));
    // The first buffer is refilled in place and keeps its material. The buffers beyond the new
    // count are released.
    ASSERT_EQ(builder.mesh->getMeshBufferCount(), 1u);
    EXPECT_EQ(builder.mesh->getMeshBuffer(0), first);
    EXPECT_TRUE(first->getMaterial().Wireframe);
    EXPECT_EQ(vertexOf(*first, 0).Pos, irr::core::vector3df(5, 6, 7));
    EXPECT_EQ(indicesOf(*first), (std::vector<irr::u16>{0, 1, 2}));
    expectBox(builder.mesh->getBoundingBox(), {5, 6, 7}, {8, 9, 7});
    // Only the test's own grab remains, so the mesh dropped its reference to the third buffer.
    EXPECT_EQ(third->getReferenceCount(), 1);
    third->drop();

    builder.build(*modelOf({triangleAt(1, 1, 1), triangleAt(4, 4, 4)}));
    ASSERT_EQ(builder.mesh->getMeshBufferCount(), 2u);
    EXPECT_EQ(builder.mesh->getMeshBuffer(0), first);
    EXPECT_EQ(vertexOf(*builder.mesh->getMeshBuffer(1), 0).Pos, irr::core::vector3df(4, 4, 4));
    // The second buffer is new, held once by the mesh alone.
    EXPECT_EQ(builder.mesh->getMeshBuffer(1)->getReferenceCount(), 1);
}

TEST(SceneMeshBuilder, KeepsEveryVertexBeyondWhatIndicesReach)
{
    // Vertices past kMaxIndexableVertices cannot be reached by 16-bit indices. The builder still
    // copies every one of them, and the box covers them.
    const uint32_t count = kMaxIndexableVertices + 100;
    std::vector<Vertex> vertices(count, Vertex{{0, 0, 0}, {0, 1, 0}, 0, 0});
    vertices.back().position = {1, 2, 3};
    const ModelHandle model = modelOf({meshOf(vertices, {0, 1, 2})});
    SceneMeshBuilder builder;
    builder.build(*model);

    ASSERT_EQ(builder.mesh->getMeshBufferCount(), 1u);
    const IMeshBuffer& buffer = *builder.mesh->getMeshBuffer(0);
    ASSERT_EQ(buffer.getVertexCount(), count);
    EXPECT_EQ(vertexOf(buffer, count - 1).Pos, irr::core::vector3df(1, 2, 3));
    expectBox(buffer.getBoundingBox(), {0, 0, 0}, {1, 2, 3});
}

}  // namespace
