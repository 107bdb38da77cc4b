// OGF mesh reader: vertex layouts, index windows, texture sharing, view centre.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/support/model_checks.h"

using namespace writer;

namespace {

// Three vertices with different positions, normals and u/v, so a record read from the wrong offset
// or in the wrong order fails expectVertex. kSecond's 5.5 and 0.125 are not whole numbers, so a
// read that truncates would fail too.
const Vertex kFirst{{1, 2, 3}, {0, 1, 0}, 0.25f, 0.75f};
const Vertex kSecond{{-4, 5.5f, 6}, {1, 0, 0}, 0.5f, 0.125f};
const Vertex kThird{{7, -8, 9}, {0, 0, -1}, 1, 0};

// Builds a one-triangle mesh with indices 0, 2, 1, a box from (0,0,0) to (2,2,2) and radius 1.5.
// Tests change the texture, shader or layout here, or edit the returned copy for other boxes and
// indices.
OgfMesh triangle(const std::string& texture = "ston\\ston_wall", const std::string& shader = "default",
                 uint32_t layout = 0x112)
{
    return OgfMesh{texture, shader, layout, {kFirst, kSecond, kThird}, {0, 2, 1}, {0, 0, 0}, {2, 2, 2}, 1.5f};
}

// A version 4 model: a root header with the given box and radius 3.0, then a children chunk with
// id 9 holding the meshes. The default box has its centre at (1, 2, 3).
Bytes modelV4(const std::vector<Bytes>& children, V3 boxMin = {0, 0, 0}, V3 boxMax = {2, 4, 6})
{
    return ogfHeaderV4(boxMin, boxMax, 3.0f) + writer::children(9, children);
}

// A version 3 model uses id 17 for its children chunk, and its header carries no box, so the view
// centre comes from the meshes.
Bytes modelV3(const std::vector<Bytes>& children) { return ogfHeaderV3() + writer::children(17, children); }

// Checks record k against the vertex that was written: x, z, u and v unchanged, and y of both
// position and normal negated. Each failure names the vertex index, so a shifted read shows which
// record went wrong.
void expectVertex(const MeshRecord& record, uint32_t k, const Vertex& expected)
{
    const MeshVertex& v = record.vertices[k];
    EXPECT_EQ(v.x, expected.position.x) << "vertex " << k;
    EXPECT_EQ(v.y, -expected.position.y) << "vertex " << k;
    EXPECT_EQ(v.z, expected.position.z) << "vertex " << k;
    EXPECT_EQ(v.u, expected.u) << "vertex " << k;
    EXPECT_EQ(v.v, expected.v) << "vertex " << k;
    EXPECT_EQ(record.normals[k].x, expected.normal.x) << "normal " << k;
    EXPECT_EQ(record.normals[k].y, -expected.normal.y) << "normal " << k;
    EXPECT_EQ(record.normals[k].z, expected.normal.z) << "normal " << k;
}

// One parameterised case: the file version, a vertex layout id, and the byte size one vertex
// record is expected to take under that layout.
struct LayoutCase {
    bool version4;
    uint32_t layout;
    uint32_t stride;
};

class VertexLayouts : public testing::TestWithParam<LayoutCase> {};

// Every supported layout: the chunk holds 8 + stride x N bytes and the reader
// finds position, normal and u/v of each record; y is negated.
TEST_P(VertexLayouts, ReadsEveryRecordAtItsStride)
{
    const LayoutCase c = GetParam();
    const OgfMesh mesh = triangle("t", "s", c.layout);
    const Bytes vertexChunk = c.version4 ? ogfVerticesV4(c.layout, mesh.vertices)
                                         : ogfVerticesV3(c.layout, mesh.vertices);
    // The helper's chunk is 16 bytes plus three records, for example 16 + 3 × 32 = 112 for layout
    // 0x112. A wrong stride on the writing side fails here, before the reader is involved.
    ASSERT_EQ(vertexChunk.size(), 8 + 8 + 3 * size_t{c.stride});

    const LoadResult result = loadBytes(c.version4 ? modelV4({ogfMeshV4(mesh)}) : modelV3({ogfMeshV3(mesh)}));
    const ModelContainer& model = loaded(result);
    ASSERT_EQ(model.meshCount, 1u);
    const MeshRecord& record = model.meshes[0];
    ASSERT_EQ(record.vertexCount, 3u);
    expectVertex(record, 0, kFirst);
    expectVertex(record, 1, kSecond);
    expectVertex(record, 2, kThird);
    ASSERT_EQ(record.indexCount, 3u);
    EXPECT_EQ(record.indices[0], 0);
    EXPECT_EQ(record.indices[1], 2);  // triangle order as in the file
    EXPECT_EQ(record.indices[2], 1);
    // A supported layout must load with no warning at all, unlike the layouts in the next test.
    EXPECT_TRUE(result.warnings.empty());
}

// Several layout ids share a stride. Ids 1 and 0x12071980 take 60 bytes in version 4 but 36 in
// version 3, and 0x112 takes 32 in both.
INSTANTIATE_TEST_SUITE_P(OgfLayouts, VertexLayouts,
                         testing::Values(LayoutCase{true, 1, 60}, LayoutCase{true, 0x12071980, 60},
                                         LayoutCase{true, 2, 64}, LayoutCase{true, 0x240E3300, 64},
                                         LayoutCase{true, 3, 70}, LayoutCase{true, 4, 76},
                                         LayoutCase{true, 0x112, 32}, LayoutCase{false, 1, 36},
                                         LayoutCase{false, 0x12071980, 36},
                                         LayoutCase{false, 0x240E3300, 64},
                                         LayoutCase{false, 0x112, 32}));

// A real 3-link vertex record, written byte by byte: three u16 bone ids, then
// position, normal, tangent, binormal, two weights and u/v.
TEST(OgfReader, ThreeLinkVertexIsSeventyBytes)
{
    // 3 × 2 bytes of bone ids + 4 × 12 bytes of vectors + 4 × 4 bytes of floats = 6 + 48 + 16 =
    // 70. The last two floats, 0.125 and 0.0625, are the u/v the reader must find; 0.5 and 0.25
    // before them must not be taken for u/v.
    Bytes record = u16(1) + u16(2) + u16(3) + vec3({1, 2, 3}) + vec3({0, 1, 0}) + vec3({1, 0, 0}) +
                   vec3({0, 0, 1}) + f32(0.5f) + f32(0.25f) + f32(0.125f) + f32(0.0625f);
    ASSERT_EQ(record.size(), 70u);
    // The vertex chunk is written by hand with id 3, layout 3 and a count of 2, then an index
    // chunk. Everything sits at the top level, with no children chunk.
    const Bytes file = ogfHeaderV4({0, 0, 0}, {1, 1, 1}, 1) + ogfTexture("t", "s") +
                       chunk(3, u32(3) + u32(2) + record + record) + ogfIndicesV4({0, 1, 1});
    const ModelHandle model = mustLoad(file);
    ASSERT_EQ(model->meshCount, 1u);
    for (uint32_t k = 0; k < 2; ++k)
        expectVertex(model->meshes[0], k, Vertex{{1, 2, 3}, {0, 1, 0}, 0.125f, 0.0625f});
}

TEST(OgfReader, UnsupportedLayoutLeavesTheMeshOutWithAWarning)
{
    struct Case {
        bool version4;
        uint32_t layout;
    };
    // Version 3 refuses layouts 2, 3 and 4, which version 4 reads, and version 4 refuses 5 and
    // 0x36154C80. The good mesh after each bad one checks that reading goes on past the refused
    // mesh.
    for (const Case c : {Case{false, 2}, Case{false, 3}, Case{false, 4}, Case{true, 5}, Case{true, 0x36154C80}}) {
        const OgfMesh bad = triangle("bad", "s", c.layout);
        const OgfMesh good = triangle("good", "s");
        const Bytes file = c.version4 ? modelV4({ogfMeshV4(bad), ogfMeshV4(good)})
                                      : modelV3({ogfMeshV3(bad), ogfMeshV3(good)});
        const LoadResult result = loadBytes(file);
        const ModelContainer& model = loaded(result);
        // The refused mesh still takes a record slot, left empty, so the good mesh stays at index
        // 1 and the totals count only its three indices.
        ASSERT_EQ(model.meshCount, 2u) << c.layout;
        EXPECT_EQ(model.meshes[0].vertexCount, 0u);
        EXPECT_EQ(model.meshes[0].indexCount, 0u);
        EXPECT_EQ(model.meshes[1].vertexCount, 3u);
        EXPECT_EQ(model.totalIndices, 3u);
        ASSERT_EQ(result.warnings.size(), 1u);
        // The single warning names the mesh by its position in the file.
        EXPECT_NE(result.warnings[0].find("mesh 0"), std::string::npos) << result.warnings[0];
        expectInvariants(model);
    }
}

// Returns n indices cycling 0, 1, 2, so every index stays inside the three vertices however long
// the array is. For n = 30 that is ten triangles.
std::vector<uint16_t> countingIndices(uint16_t n)
{
    std::vector<uint16_t> indices;
    for (uint16_t i = 0; i < n; ++i)
        indices.push_back(static_cast<uint16_t>(i % 3));
    return indices;
}

TEST(OgfReader, IndexWindowMovesTheFirstWindowToTheFront)
{
    OgfMesh mesh = triangle();
    mesh.indices.clear();
    // Sixty indices, each within the three vertices, so a window can cover either half of the
    // array.
    for (uint16_t i = 0; i < 60; ++i)
        mesh.indices.push_back(static_cast<uint16_t>((i * 7) % 3));
    // Two extra entries after the first: the chunk is consumed whole and the
    // next chunk is still read (a second texture chunk opening record 1).
    const Bytes child = ogfMeshV4(mesh) + ogfIndexWindow(30, 10, 2) + ogfTexture("next", "s");
    // The window starts at index 30 and the record keeps 30 indices, exactly the second half of
    // the 60.
    const ModelHandle model = mustLoad(modelV4({child}));
    // The second record is the one opened by the trailing texture chunk, and it holds no geometry.
    ASSERT_EQ(model->meshCount, 2u);
    const MeshRecord& record = model->meshes[0];
    ASSERT_EQ(record.indexCount, 30u);
    for (uint32_t i = 0; i < 30; ++i)
        EXPECT_EQ(record.indices[i], mesh.indices[30 + i]) << i;
}

TEST(OgfReader, IndexWindowOutsideTheIndicesFailsTheLoad)
{
    struct Case {
        const char* what;
        Bytes tail;
    };
    OgfMesh mesh = triangle();
    // Thirty indices make ten triangles, the bound each window below is measured against.
    mesh.indices = countingIndices(30);
    // (-3, 1) starts before the array; (31, 0) starts past its last index, 29; (27, 2) needs 27 +
    // 2 × 3 = 33 of the 30 indices. The two hand-built chunks carry 16 zero bytes and then either
    // an entry count of 0, or a count of 3 with room for only one 8-byte entry.
    const Case cases[] = {
        {"negative first index", ogfIndexWindow(-3, 1)},
        {"first index past the end", ogfIndexWindow(31, 0)},
        {"too many triangles", ogfIndexWindow(27, 2)},
        {"no entries", chunk(6, zeros(16) + u32(0))},
        {"entries the chunk cannot hold", chunk(6, zeros(16) + u32(3) + i32(0) + u16(1) + u16(0))},
    };
    for (const Case& c : cases) {
        const LoadResult result = loadBytes(modelV4({ogfMeshV4(mesh) + c.tail}));
        // Every bad window fails the whole load, not just that mesh, and the failure text names
        // the index window.
        EXPECT_FALSE(result.model) << c.what;
        EXPECT_NE(result.failure.find("index window"), std::string::npos) << c.what << ": " << result.failure;
    }
    // A window over exactly the whole array is fine.
    EXPECT_TRUE(loadBytes(modelV4({ogfMeshV4(mesh) + ogfIndexWindow(0, 10)})).model);
}

TEST(OgfReader, TextureEntriesAreSharedByEqualTextureAndShader)
{
    struct Case {
        const char* texture2;
        const char* shader2;
        uint32_t textureCount;
        uint32_t secondIndex;
    };
    // Meshes 0 and 2 always use the same pair, so they share entry 0. Mesh 1 either matches that
    // pair and shares entry 0 as well, or gets entry 1 when its texture or shader differs in any
    // way, letter case included.
    const Case cases[] = {
        {"ston\\ston_wall", "default", 1, 0},
        {"ston\\ston_wall", "models\\model", 2, 1},
        {"Ston\\ston_wall", "default", 2, 1},  // names compare case-sensitively
        {"ston\\other", "default", 2, 1},
    };
    for (const Case& c : cases) {
        const Bytes file = modelV4({ogfMeshV4(triangle("ston\\ston_wall", "default")),
                                    ogfMeshV4(triangle(c.texture2, c.shader2)),
                                    ogfMeshV4(triangle("ston\\ston_wall", "default"))});
        const ModelHandle model = mustLoad(file);
        ASSERT_EQ(model->meshCount, 3u);
        EXPECT_EQ(model->textureCount, c.textureCount) << c.texture2 << " " << c.shader2;
        EXPECT_EQ(model->meshes[0].textureIndex, 0u);
        EXPECT_EQ(model->meshes[1].textureIndex, c.secondIndex);
        EXPECT_EQ(model->meshes[2].textureIndex, 0u);
        // Whichever entry mesh 1 ends up with, that entry stores mesh 1's own names.
        EXPECT_STREQ(model->textures[c.secondIndex].textureName, c.texture2);
        EXPECT_STREQ(model->textures[c.secondIndex].shaderName, c.shader2);
    }
}

TEST(OgfReader, VersionFourViewCentreComesFromTheRootHeaderOnly)
{
    OgfMesh child = triangle();
    child.boxMin = {10, 10, 10};
    child.boxMax = {20, 30, 40};
    // The root box (1,2,3)–(3,6,9) has its centre at (2,4,6); the child's box
    // (10,10,10)–(20,30,40) has its centre at (15,20,25). Only the root's centre, with y negated,
    // becomes the view centre.
    const ModelHandle model = mustLoad(modelV4({ogfMeshV4(child)}, {1, 2, 3}, {3, 6, 9}));
    EXPECT_EQ(model->viewCentre.x, 2.0f);
    EXPECT_EQ(model->viewCentre.y, -4.0f);
    EXPECT_EQ(model->viewCentre.z, 6.0f);
    // The child's header fills its own record: bounds as read, centre with y negated, radius as read.
    const MeshRecord& record = model->meshes[0];
    EXPECT_EQ(record.boundsMin.y, 10.0f);
    EXPECT_EQ(record.boundsMax.z, 40.0f);
    EXPECT_EQ(record.centre.x, 15.0f);
    EXPECT_EQ(record.centre.y, -20.0f);
    EXPECT_EQ(record.centre.z, 25.0f);
    EXPECT_EQ(record.radius, 1.5f);
}

TEST(OgfReader, VersionThreeViewCentreSkipsBoxesCentredAtXZero)
{
    OgfMesh first = triangle();
    first.boxMin = {-1, 0, 0};
    first.boxMax = {1, 2, 2};  // centre x is 0.0
    OgfMesh second = triangle();
    second.boxMin = {2, 2, 2};
    second.boxMax = {4, 6, 8};
    OgfMesh third = triangle();
    third.boxMin = {10, 10, 10};
    third.boxMax = {12, 12, 12};
    // The box centres are (0,1,1), (3,4,5) and (11,11,11). The first has x exactly 0.0 and is
    // passed over. The second's centre, with y negated, becomes the view centre, and the third
    // does not replace it.
    const ModelHandle model = mustLoad(modelV3({ogfMeshV3(first), ogfMeshV3(second), ogfMeshV3(third)}));
    EXPECT_EQ(model->viewCentre.x, 3.0f);
    EXPECT_EQ(model->viewCentre.y, -4.0f);
    EXPECT_EQ(model->viewCentre.z, 5.0f);
    const MeshRecord& record = model->meshes[1];
    EXPECT_EQ(record.centre.y, -4.0f);
    // The record's radius is half the box diagonal. The second box spans (2,4,6), so the radius is
    // √(4+16+36)/2 = √56/2 ≈ 3.74, compared with float tolerance because it is not exact.
    EXPECT_FLOAT_EQ(record.radius, 0.5f * std::sqrt(4.0f + 16.0f + 36.0f));
}

TEST(OgfReader, ChunksTheVersionDoesNotKnowAreSkipped)
{
    const Bytes plainV4 = ogfMeshV4(triangle());
    const Bytes plainV3 = ogfMeshV3(triangle());
    // Filler chunks with ids 0, 5, 9 and 31 and arbitrary bodies. The reader must step over them
    // by their sizes without changing the mesh.
    const Bytes noise = chunk(0, zeros(5)) + chunk(5, u32(99)) + chunk(9, zeros(12)) + chunk(31, cstr("x"));
    // Besides the filler, the version 4 child gets chunks 7 and 8. Vertices and indices must still
    // come out identical to the plain child's.
    const Bytes noisyV4 = ogfHeaderV4({0, 0, 0}, {2, 2, 2}, 1.5f) + noise + ogfTexture("ston\\ston_wall", "default") +
                          chunk(7, u32(1) + u32(1)) + chunk(8, u32(99)) +
                          ogfVerticesV4(0x112, triangle().vertices) + noise + ogfIndicesV4({0, 2, 1});
    // In version 3, ids 3 and 4 (version 4's vertices and indices) mean nothing.
    const Bytes noisyV3 = ogfHeaderV3() + noise + ogfTexture("ston\\ston_wall", "default") +
                          chunk(3, u32(1) + u32(1000)) + chunk(4, u32(1000)) + ogfBoxV3({0, 0, 0}, {2, 2, 2}) +
                          ogfVerticesV3(0x112, triangle().vertices) + ogfIndicesV3({0, 2, 1});
    // Each pair holds the same mesh, plain and with extra chunks. In version 3, chunks 3 and 4
    // carry counts of 1000 in four-byte bodies, which the oversize tests further down show would
    // fail the load if those chunks were read as vertex or index data.
    for (const auto& pair : {std::make_pair(modelV4({plainV4}), modelV4({noisyV4})),
                             std::make_pair(modelV3({plainV3}), modelV3({noisyV3}))}) {
        const LoadResult plain = loadBytes(pair.first);
        const LoadResult noisy = loadBytes(pair.second);
        const ModelContainer& a = loaded(plain);
        const ModelContainer& b = loaded(noisy);
        ASSERT_EQ(b.meshCount, 1u);
        ASSERT_EQ(a.meshes[0].vertexCount, b.meshes[0].vertexCount);
        // Vertices are compared byte for byte, so any change in rounding or in the sign of zero
        // shows. The 6 bytes are the three u16 indices.
        EXPECT_EQ(0, std::memcmp(a.meshes[0].vertices, b.meshes[0].vertices, 3 * sizeof(MeshVertex)));
        ASSERT_EQ(b.meshes[0].indexCount, 3u);
        EXPECT_EQ(0, std::memcmp(a.meshes[0].indices, b.meshes[0].indices, 6));
        EXPECT_EQ(a.textureCount, b.textureCount);
    }
}

// Two loads of the same geometry: every record, texture entry and the view centre alike.
void expectSameModel(const ModelContainer& a, const ModelContainer& b, const char* what)
{
    EXPECT_EQ(a.formatTag, b.formatTag) << what;
    // The view centre is compared as raw bytes, so -0.0 and 0.0 count as different here.
    EXPECT_EQ(0, std::memcmp(&a.viewCentre, &b.viewCentre, sizeof(Vec3))) << what;
    ASSERT_EQ(a.meshCount, b.meshCount) << what;
    ASSERT_EQ(a.textureCount, b.textureCount) << what;
    for (uint32_t t = 0; t < a.textureCount; ++t)
        EXPECT_STREQ(a.textures[t].textureName, b.textures[t].textureName) << what;
    for (uint32_t m = 0; m < a.meshCount; ++m) {
        const MeshRecord& x = a.meshes[m];
        const MeshRecord& y = b.meshes[m];
        ASSERT_EQ(x.vertexCount, y.vertexCount) << what << ", mesh " << m;
        ASSERT_EQ(x.indexCount, y.indexCount) << what << ", mesh " << m;
        // The counts were asserted equal just above, so both buffers are compared over the same
        // length.
        EXPECT_EQ(0, std::memcmp(x.vertices, y.vertices, x.vertexCount * sizeof(MeshVertex))) << what;
        EXPECT_EQ(0, std::memcmp(x.normals, y.normals, x.vertexCount * sizeof(Vec3))) << what;
        EXPECT_EQ(0, std::memcmp(x.indices, y.indices, x.indexCount * sizeof(uint16_t))) << what;
        EXPECT_EQ(x.textureIndex, y.textureIndex) << what;
    }
}

// Tools set bit 31 on the ids of plain OGF chunks: on the first chunk, on a
// children chunk, on a child's number and on a mesh's own chunks. Every id
// is read with bit 31 cleared, at every level and in every OGF kind, and the
// file loads as the same file without it.
TEST(OgfReader, ChunkIdsWithBitThirtyOneAreReadAsTheirPlainIds)
{
    const OgfMesh mesh = triangle();
    // Each case builds a plain file and the same bytes with bit 31 set on chosen ids. The marked
    // load must match the plain one in every record, texture, centre and warning.
    const Bytes headerV4 = ogfHeaderV4({0, 0, 0}, {2, 4, 6}, 3.0f);
    const Bytes childV4 = ogfMeshV4(mesh);
    // The marked child carries six indices and a window over one triangle from index 0.
    // windowedChildV4 below is its plain twin, so both end with three indices.
    const Bytes markedChildV4 = withHighBit(ogfHeaderV4(mesh.boxMin, mesh.boxMax, mesh.radius)) +
                                withHighBit(ogfTexture(mesh.texture, mesh.shader)) +
                                withHighBit(ogfVerticesV4(mesh.layout, mesh.vertices)) +
                                withHighBit(ogfIndicesV4({0, 2, 1, 0, 1, 2})) + withHighBit(ogfIndexWindow(0, 1));
    const Bytes windowedChildV4 = ogfHeaderV4(mesh.boxMin, mesh.boxMax, mesh.radius) +
                                  ogfTexture(mesh.texture, mesh.shader) +
                                  ogfVerticesV4(mesh.layout, mesh.vertices) + ogfIndicesV4({0, 2, 1, 0, 1, 2}) +
                                  ogfIndexWindow(0, 1);
    const Bytes childV3 = ogfMeshV3(mesh);
    const Bytes markedChildV3 = withHighBit(ogfHeaderV3()) + withHighBit(ogfTexture(mesh.texture, mesh.shader)) +
                                withHighBit(ogfBoxV3(mesh.boxMin, mesh.boxMax)) +
                                withHighBit(ogfVerticesV3(mesh.layout, mesh.vertices)) +
                                withHighBit(ogfIndicesV3(mesh.indices));
    // A child with no header chunk, for files whose top level is just the children chunk, or a
    // 64-byte header of zeros and then the children chunk.
    const Bytes fixedChild = ogfTexture("wood", "default") + ogfVerticesV4(0x112, mesh.vertices) +
                             ogfIndicesV4(mesh.indices);
    const Bytes markedFixedChild = withHighBit(ogfTexture("wood", "default")) +
                                   withHighBit(ogfVerticesV4(0x112, mesh.vertices)) +
                                   withHighBit(ogfIndicesV4(mesh.indices));
    struct Case {
        const char* what;
        Bytes plain;
        Bytes marked;
    };
    // chunk(0x80000000u, …) and chunk(0x80000001u, …) set bit 31 on child numbers 0 and 1
    // themselves, separately from the chunks inside them.
    const Case cases[] = {
        {"version 4, first chunk", headerV4 + children(9, {childV4}), withHighBit(headerV4) + children(9, {childV4})},
        {"version 4, children chunk", headerV4 + children(9, {childV4, childV4}),
         headerV4 + withHighBit(children(9, {childV4, childV4}))},
        {"version 4, a mesh's own chunks and its number",
         headerV4 + children(9, {childV4, windowedChildV4}),
         headerV4 + chunk(9, chunk(0x80000000u, childV4) + chunk(0x80000001u, markedChildV4))},
        {"version 3, every chunk", ogfHeaderV3() + children(17, {childV3}),
         withHighBit(ogfHeaderV3()) + withHighBit(chunk(17, chunk(0x80000000u, markedChildV3)))},
        {"fixed layout after a header chunk", chunk(1, zeros(64)) + children(9, {fixedChild}),
         withHighBit(chunk(1, zeros(64))) + withHighBit(children(9, {markedFixedChild}))},
        {"fixed layout, children chunk first", children(9, {fixedChild}),
         withHighBit(children(9, {markedFixedChild}))},
    };
    for (const Case& c : cases) {
        const LoadResult plain = loadBytes(c.plain);
        const LoadResult marked = loadBytes(c.marked);
        ASSERT_TRUE(marked.model) << c.what << ": " << marked.failure;
        // Confirms the plain file really yields geometry, so two empty models cannot pass a case
        // by matching each other.
        EXPECT_GT(loaded(plain).totalIndices, 0u) << c.what;
        expectSameModel(loaded(plain), loaded(marked), c.what);
        // The warnings must be identical too, so a marked id may not add even a notice.
        EXPECT_EQ(plain.warnings, marked.warnings) << c.what;
    }
}

TEST(OgfReader, ChildSequenceBrokenByAGapHandsTheChildOverWithItsHeader)
{
    // Children 0, 1, 3: the child with id 3 is not a mesh in sequence. It is
    // handed over as a one-chunk range, where id 3 means nothing to version 3
    // (and id 5 nothing to version 4), so it is skipped.
    const Bytes meshV3 = ogfMeshV3(triangle());
    // Children numbered 0, 1 and 3 give only two meshes.
    const Bytes v3 = ogfHeaderV3() + chunk(17, chunk(0, meshV3) + chunk(1, meshV3) + chunk(3, meshV3));
    EXPECT_EQ(mustLoad(v3)->meshCount, 2u);
    const Bytes meshV4 = ogfMeshV4(triangle());
    // Children 0, 1, 5 and 2 give three meshes: 0 and 1, plus one record opened from child 2 after
    // the break.
    const Bytes v4 = ogfHeaderV4({0, 0, 0}, {1, 1, 1}, 1) +
                     chunk(9, chunk(0, meshV4) + chunk(1, meshV4) + chunk(5, meshV4) + chunk(2, meshV4));
    // After the break, child 2 is a one-chunk range too: a texture chunk whose
    // data starts with the child's header bytes.
    const ModelHandle model = mustLoad(v4);
    EXPECT_EQ(model->meshCount, 3u);
}

TEST(OgfReader, NestedChildrenChunkContinuesTheCount)
{
    const Bytes mesh = ogfMeshV4(triangle());
    // The inner children chunk holds children 1 and 2 between outer children 0 and 3. The
    // numbering runs on across the nesting, and all four meshes are counted.
    const Bytes v4 = ogfHeaderV4({0, 0, 0}, {1, 1, 1}, 1) +
                     chunk(9, chunk(0, mesh) + chunk(9, chunk(1, mesh) + chunk(2, mesh)) + chunk(3, mesh));
    EXPECT_EQ(mustLoad(v4)->meshCount, 4u);
}

// A single-mesh model: header, texture, vertices and indices at the top level,
// each reaching the reader in a call of its own, all landing in one record.
TEST(OgfReader, SingleMeshHandedOverOneChunkPerCall)
{
    const OgfMesh mesh = triangle("wood\\plank", "models\\model");
    // The box (-2,0,4)–(2,10,8) has its centre at (0,5,6). Layout 4 is one of the version 4
    // layouts in the table above, at 76 bytes per vertex.
    const Bytes file = ogfHeaderV4({-2, 0, 4}, {2, 10, 8}, 7.5f) + ogfTexture(mesh.texture, mesh.shader) +
                       ogfVerticesV4(4, mesh.vertices) + ogfIndicesV4(mesh.indices);
    const ModelHandle model = mustLoad(file);
    ASSERT_EQ(model->meshCount, 1u);
    const MeshRecord& record = model->meshes[0];
    EXPECT_EQ(record.boundsMin.x, -2.0f);
    EXPECT_EQ(record.boundsMax.y, 10.0f);
    // The centre's y is negated like the vertices' y, so 5 becomes -5.
    EXPECT_EQ(record.centre.y, -5.0f);
    EXPECT_EQ(record.radius, 7.5f);
    EXPECT_EQ(record.textureIndex, 0u);
    EXPECT_STREQ(model->textures[0].textureName, "wood\\plank");
    ASSERT_EQ(record.vertexCount, 3u);
    expectVertex(record, 1, kSecond);
    EXPECT_EQ(record.indexCount, 3u);
    // The one top-level header also gives the view centre, the same (0, -5, 6) as the record's
    // centre.
    EXPECT_EQ(model->viewCentre.x, 0.0f);
    EXPECT_EQ(model->viewCentre.y, -5.0f);
    EXPECT_EQ(model->viewCentre.z, 6.0f);
    EXPECT_EQ(model->totalIndices, 3u);
}

TEST(OgfReader, GeometryBeforeAnyTextureChunkIsSkipped)
{
    const OgfMesh mesh = triangle();
    // Version 3: a box before the first texture still sets the view centre.
    const Bytes v3 = ogfHeaderV3() + ogfBoxV3({2, 2, 2}, {4, 4, 4}) + ogfVerticesV3(0x112, mesh.vertices) +
                     ogfIndicesV3({0, 1, 2});
    // The box centre (3,3,3) still becomes the view centre (3,-3,3), but vertices and indices with
    // no texture chunk before them open no record.
    const ModelHandle model3 = mustLoad(v3);
    EXPECT_EQ(model3->meshCount, 0u);
    EXPECT_EQ(model3->viewCentre.x, 3.0f);
    EXPECT_EQ(model3->viewCentre.y, -3.0f);
    // Version 4 geometry with no texture chunk, even with an index window after it, leaves no
    // record and no indices.
    const Bytes v4 = ogfHeaderV4({0, 0, 0}, {1, 1, 1}, 1) + ogfVerticesV4(0x112, mesh.vertices) +
                     ogfIndicesV4({0, 1, 2}) + ogfIndexWindow(0, 1);
    const ModelHandle model4 = mustLoad(v4);
    EXPECT_EQ(model4->meshCount, 0u);
    EXPECT_EQ(model4->totalIndices, 0u);
}

TEST(OgfReader, ChunkDeclaringMoreThanItsContentIsConsumedByItsSize)
{
    // Padding after the two names, and after the index data: the walk stays in step.
    const OgfMesh mesh = triangle();
    // The texture chunk has 7 zero bytes after its two names, and the index chunk has 3 bytes
    // after its three indices. The reader moves on by each declared size, so it passes the padding
    // and the last texture chunk still opens record 1.
    const Bytes child = ogfHeaderV4({0, 0, 0}, {1, 1, 1}, 1) +
                        chunk(2, cstr("a") + cstr("b") + zeros(7)) + ogfVerticesV4(0x112, mesh.vertices) +
                        chunk(4, u32(3) + u16(0) + u16(1) + u16(2) + zeros(3)) + ogfTexture("c", "d");
    const ModelHandle model = mustLoad(modelV4({child}));
    ASSERT_EQ(model->meshCount, 2u);
    EXPECT_EQ(model->meshes[0].indexCount, 3u);
    // textures[0] is "a", from the padded chunk, so "c" gets entry 1.
    EXPECT_STREQ(model->textures[1].textureName, "c");
}

TEST(OgfReader, ContentLongerThanItsChunkFailsWithTheOffset)
{
    struct Case {
        const char* what;
        Bytes chunkBytes;
        const char* reason;
    };
    // Each chunk claims more content than it has: 4 vertices of 32 bytes with room for 3; 4
    // indices in 6 bytes; a count of 0xFFFFFFFF in 6 bytes; one name where two are needed; a name
    // with no terminating zero; and a 40-byte header, shorter than the 64-byte header used
    // elsewhere.
    const Case cases[] = {
        {"vertex count past the chunk", chunk(3, u32(0x112) + u32(4) + zeros(3 * 32)), "vertex chunk"},
        {"index count past the chunk", chunk(4, u32(4) + zeros(6)), "index chunk"},
        {"huge index count", chunk(4, u32(0xFFFFFFFF) + zeros(6)), "index chunk"},
        {"one name only", chunk(2, cstr("lonely")), "texture chunk"},
        {"name without its zero", chunk(2, cstr("a") + Bytes{'b', 'c'}), "texture chunk"},
        {"short header", chunk(1, zeros(40)), "header chunk"},
    };
    for (const Case& c : cases) {
        // The bad chunk starts right after this header and texture, so head.size() is its offset,
        // and the failure must quote that number.
        const Bytes head = ogfHeaderV4({0, 0, 0}, {1, 1, 1}, 1) + ogfTexture("t", "s");
        const LoadResult result = loadBytes(head + c.chunkBytes);
        EXPECT_FALSE(result.model) << c.what;
        EXPECT_NE(result.failure.find(c.reason), std::string::npos) << c.what << ": " << result.failure;
        EXPECT_NE(result.failure.find("at byte " + std::to_string(head.size())), std::string::npos)
            << c.what << ": " << result.failure;
    }
}

TEST(OgfReader, CapacityLimitsFailTheLoadNamingTheLimit)
{
    // 30,001 meshes that are nothing but a texture chunk each.
    std::vector<Bytes> meshes(kMaxMeshRecords + 1, ogfTexture("t", "s"));
    // One more child than kMaxMeshRecords, each one a bare texture chunk that opens its own
    // record. The load fails, and the failure text must carry the limit.
    const LoadResult many = loadBytes(modelV4(meshes));
    EXPECT_FALSE(many.model);
    EXPECT_NE(many.failure.find("30000"), std::string::npos) << many.failure;

    std::vector<Bytes> textures;
    // One more distinct name than kMaxTextureEntries. Names must differ because equal pairs share
    // an entry and would never reach the limit.
    for (uint32_t i = 0; i <= kMaxTextureEntries; ++i)
        textures.push_back(ogfTexture("t" + std::to_string(i), "s"));
    const LoadResult distinct = loadBytes(modelV4(textures));
    EXPECT_FALSE(distinct.model);
    EXPECT_NE(distinct.failure.find("500"), std::string::npos) << distinct.failure;

    // Removing the last name leaves exactly kMaxTextureEntries entries, which must still load.
    textures.pop_back();
    const ModelHandle full = mustLoad(modelV4(textures));
    EXPECT_EQ(full->textureCount, kMaxTextureEntries);
}

}  // namespace
