// Fixed-layout OGF files: 32-byte vertex records whatever the layout id,
// texture entries never shared, normals from the triangles, and the walk.
#include <gtest/gtest.h>

#include "tests/support/model_checks.h"

using namespace writer;

namespace {

// File positions chosen so that the container (y negated) holds (0, 0, 0),
// (1, 0, 0), (0, 1, 0); the stored normals point anywhere but there.
const std::vector<Vertex> kTriangle = {{{0, 0, 0}, {0.5f, 0.5f, 0.5f}, 0.5f, 0.25f},
                                       {{1, 0, 0}, {1, 0, 0}, 1, 0},
                                       {{0, -1, 0}, {0, 1, 0}, 0, 1}};

// A vertex chunk of 32-byte records (position, stored normal, u, v) under any layout id.
Bytes fixedVertices(uint32_t layout, const std::vector<Vertex>& vertices)
{
    Bytes data = u32(layout) + u32(static_cast<uint32_t>(vertices.size()));
    for (const Vertex& vertex : vertices)
        data += vec3(vertex.position) + vec3(vertex.normal) + f32(vertex.u) + f32(vertex.v);
    return chunk(3, data);
}

Bytes fixedMesh(const std::string& texture, uint32_t layout = 0x112,
                const std::vector<Vertex>& vertices = kTriangle, const std::vector<uint16_t>& indices = {0, 1, 2})
{
    return ogfTexture(texture, "models\\model") + fixedVertices(layout, vertices) + ogfIndicesV4(indices);
}

// First chunk a 64-byte header chunk: the walk starts behind it and behind the
// header of the children chunk.
Bytes withHeader(const std::vector<Bytes>& meshes) { return chunk(1, zeros(64)) + children(9, meshes); }

// First chunk the children chunk: the walk starts inside it.
Bytes childrenFirst(const std::vector<Bytes>& meshes) { return children(9, meshes); }

TEST(FixedLayout, EveryLayoutIdIsReadAsThirtyTwoByteRecords)
{
    for (uint32_t layout : {0x112u, 1u, 0x12071980u, 0xDEADu}) {
        const LoadResult result = loadBytes(withHeader({fixedMesh("wood", layout)}));
        const ModelContainer& model = loaded(result);
        ASSERT_EQ(model.meshCount, 1u) << layout;
        const MeshRecord& record = model.meshes[0];
        ASSERT_EQ(record.vertexCount, 3u) << layout;
        const MeshVertex& first = record.vertices[0];
        EXPECT_EQ(first.x, 0.0f);
        EXPECT_EQ(record.vertices[2].y, 1.0f) << "y negated";
        EXPECT_EQ(first.u, 0.5f);
        EXPECT_EQ(first.v, 0.25f);
        EXPECT_EQ(record.vertices[1].u, 1.0f);
        // The stored normals have no effect: every corner gets the triangle's.
        for (uint32_t k = 0; k < 3; ++k) {
            EXPECT_EQ(record.normals[k].x, 0.0f) << layout;
            EXPECT_EQ(record.normals[k].y, 0.0f) << layout;
            EXPECT_EQ(record.normals[k].z, -1.0f) << layout;
        }
        expectInvariants(model);
    }
}

TEST(FixedLayout, FormatTagIsTheFirstChunkId)
{
    EXPECT_EQ(mustLoad(withHeader({fixedMesh("a")}))->formatTag, kFormatFixedLayoutHeader);
    EXPECT_EQ(mustLoad(childrenFirst({fixedMesh("a")}))->formatTag, kFormatFixedLayoutChildren);
}

TEST(FixedLayout, EveryMeshGetsATextureEntryOfItsOwn)
{
    for (const Bytes& file : {withHeader({fixedMesh("same"), fixedMesh("same"), fixedMesh("other")}),
                              childrenFirst({fixedMesh("same"), fixedMesh("same"), fixedMesh("other")})}) {
        const ModelHandle model = mustLoad(file);
        ASSERT_EQ(model->meshCount, 3u);
        ASSERT_EQ(model->textureCount, 3u);
        for (uint32_t b = 0; b < 3; ++b)
            EXPECT_EQ(model->meshes[b].textureIndex, b);
        EXPECT_STREQ(model->textures[1].textureName, "same");
        EXPECT_STREQ(model->textures[1].shaderName, "models\\model");
        EXPECT_EQ(model->totalIndices, 9u);
    }
}

TEST(FixedLayout, SetsNoBoundsAndLeavesTheViewCentreAtZero)
{
    const ModelHandle model = mustLoad(withHeader({fixedMesh("a"), fixedMesh("b")}));
    for (uint32_t b = 0; b < model->meshCount; ++b) {
        EXPECT_EQ(model->meshes[b].boundsMax.x, 0.0f);
        EXPECT_EQ(model->meshes[b].centre.y, 0.0f);
        EXPECT_EQ(model->meshes[b].radius, 0.0f);
    }
    EXPECT_EQ(model->viewCentre.x, 0.0f);
    EXPECT_EQ(model->viewCentre.y, 0.0f);
    EXPECT_EQ(model->viewCentre.z, 0.0f);
}

TEST(FixedLayout, OtherChunksInsideAMeshArePassedOver)
{
    const Bytes mesh = ogfTexture("wood", "s") + chunk(1, zeros(64)) + chunk(6, zeros(28)) +
                       fixedVertices(0x112, kTriangle) + chunk(77, cstr("x")) + ogfIndicesV4({0, 2, 1});
    const ModelHandle model = mustLoad(childrenFirst({mesh}));
    ASSERT_EQ(model->meshCount, 1u);
    EXPECT_EQ(model->meshes[0].vertexCount, 3u);
    ASSERT_EQ(model->meshes[0].indexCount, 3u);
    EXPECT_EQ(model->meshes[0].indices[1], 2);
}

// After a mesh, a chunk of 64 bytes is passed over with the 16 bytes behind it;
// a chunk of any other size is the next mesh.
TEST(FixedLayout, ChunkOfSixtyFourBytesAfterAMeshIsPassedOverWithSixteenMore)
{
    const Bytes file = chunk(9, chunk(0, fixedMesh("first")) + chunk(1, zeros(64)) + Bytes(16, 0xEE) +
                                    chunk(5, fixedMesh("second")) + chunk(6, fixedMesh("third")));
    const ModelHandle model = mustLoad(file);
    ASSERT_EQ(model->meshCount, 3u);
    EXPECT_STREQ(model->textures[1].textureName, "second");
    EXPECT_STREQ(model->textures[2].textureName, "third");
}

// Every chunk the walk lands on is a mesh: one that runs past the end of the
// file fails the load. The walk ends quietly where the file ends behind a
// whole chunk, and with a warning at a damaged tail (a chunk header cut off,
// or a passed-over chunk cut short) when a mesh came before it.
TEST(FixedLayout, WalkEndsAtTheFileEndOrADamagedTailAndFailsOnAMeshThatRunsPastIt)
{
    const Bytes whole = childrenFirst({fixedMesh("a"), fixedMesh("b")});
    const Bytes header = chunk(1, zeros(64));
    struct Case {
        const char* what;
        Bytes file;
        uint32_t meshes;
        std::string warning;  // the first warning, or "" for none
    };
    const Case cases[] = {
        {"a passed-over 64-byte chunk ends the file", whole + header, 2, ""},
        {"the header chunk alone", header, 0, "the file holds no triangles to draw"},
        {"a chunk header cut off", whole + Bytes{2, 0, 0}, 2,
         "ignored 3 bytes from byte " + std::to_string(whole.size()) + " to the end: the file ends 3 bytes into a chunk header"},
        {"a passed-over 64-byte chunk cut short", whole + Bytes(header.begin(), header.end() - 10), 2,
         "ignored 62 bytes from byte " + std::to_string(whole.size()) + " to the end: chunk 0x1 declares 64 bytes but only 54 remain"},
        {"the headers behind a passed-over chunk cut off", whole + header + zeros(12), 2,
         "ignored 12 bytes from byte " + std::to_string(whole.size() + 72) + " to the end: the file ends 12 bytes"},
    };
    for (const Case& c : cases) {
        const LoadResult result = loadBytes(c.file);
        EXPECT_EQ(loaded(result).meshCount, c.meshes) << c.what;
        if (c.warning.empty()) {
            EXPECT_TRUE(result.warnings.empty()) << c.what;
        } else {
            ASSERT_FALSE(result.warnings.empty()) << c.what;
            EXPECT_EQ(result.warnings[0].rfind(c.warning, 0), 0u) << c.what << ": " << result.warnings[0];
        }
    }

    const LoadResult cut = loadBytes(Bytes(whole.begin(), whole.end() - 3));
    EXPECT_FALSE(cut.model);
    EXPECT_NE(cut.failure.find("runs past the end of the file"), std::string::npos) << cut.failure;
    const LoadResult noMesh = loadBytes(header + zeros(5));
    EXPECT_FALSE(noMesh.model);
    EXPECT_NE(noMesh.failure.find("no mesh comes before it"), std::string::npos) << noMesh.failure;
}

TEST(FixedLayout, MoreMeshesThanTheTextureTableHoldsFailTheLoad)
{
    std::vector<Bytes> meshes(kMaxTextureEntries + 1, ogfTexture("t", "s"));
    const LoadResult result = loadBytes(childrenFirst(meshes));
    EXPECT_FALSE(result.model);
    EXPECT_NE(result.failure.find("more than 500 textures"), std::string::npos) << result.failure;
    meshes.pop_back();
    EXPECT_EQ(mustLoad(childrenFirst(meshes))->textureCount, kMaxTextureEntries);
}

TEST(FixedLayout, VertexCountPastTheChunkFails)
{
    const Bytes vertices = chunk(3, u32(0x112) + u32(4) + zeros(3 * 32));
    const LoadResult result = loadBytes(childrenFirst({ogfTexture("t", "s") + vertices}));
    EXPECT_FALSE(result.model);
    EXPECT_NE(result.failure.find("promises 4 vertices"), std::string::npos) << result.failure;
}

}  // namespace
