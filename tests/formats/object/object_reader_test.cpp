// Object files: records per surface, merged vertices, vertex maps, surfaces
// and texture entries, the view centre, and every way a file is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/support/model_checks.h"
#include "writers/lzhuf_writer.h"
#include "writers/object_writer.h"

using namespace writer;

namespace {

// File positions chosen so that the container (y negated) holds (0, 0, 0),
// (1, 0, 0), (0, 1, 0): the normal pass gives (0, 0, -1).
const std::vector<CornerVertex> kTriangle = {{{0, 0, 0}, 0, 0}, {{1, 0, 0}, 1, 0}, {{0, -1, 0}, 0, 1}};

// Takes the corners by value, so the caller's list is left as it was; moving every x by dx gives a
// copy that shares no position with the original, so the loader cannot merge the two into one
// vertex.
std::vector<CornerVertex> shifted(std::vector<CornerVertex> corners, float dx)
{
    for (CornerVertex& corner : corners)
        corner.position.x += dx;
    return corners;
}

// Appends b behind a copy of a, keeping order, so corner k of b becomes corner a.size() + k of the
// result; the tests rely on this when they name a corner by its place.
std::vector<CornerVertex> joined(std::vector<CornerVertex> a, const std::vector<CornerVertex>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The default box (0,0,0) to (2,4,6) gives centre (1,2,3) and half-diagonal 0.5 * sqrt(4 + 16 +
// 36) = 0.5 * sqrt(56), the values the first test expects.
Bytes meshOf(const std::vector<CornerGroup>& groups, V3 boxMin = {0, 0, 0}, V3 boxMax = {2, 4, 6})
{
    return objectMesh(objectMeshOfCorners(boxMin, boxMax, groups));
}

// The id picks the surfaces chunk's record layout; 0x907 is the default, and one test runs 0x905
// and 0x906 too.
Bytes surfaces(const std::vector<ObjectSurface>& records, uint32_t id = 0x907)
{
    return objectSurfaces(id, records);
}

// Wood comes first, so in a loaded model texture entry 0 is wood's and entry 1 is stone's.
const std::vector<ObjectSurface> kWoodAndStone = {{"wood", "models\\model", "ston\\wood"},
                                                  {"stone", "default", "ston\\stone"}};

// A case of a table of files: what it shows, the file, and the text (a reason
// or a warning) it is to give.
struct FileCase {
    const char* what;
    Bytes file;
    // The failure tables match this text as a substring of the reason, while the damaged-tail
    // table compares the whole warning to it.
    std::string text;
};

// EXPECT_FALSE does not stop the test, so the reason is returned even when the file loads by
// mistake, and the caller's substring check then fails with the text it got.
std::string failureOf(const Bytes& file)
{
    const LoadResult result = loadBytes(file);
    EXPECT_FALSE(result.model) << "loaded";
    return result.failure;
}

// The loader negates y, so the file's y is compared with its sign flipped; the ASSERT returns only
// from this helper, so the test goes on to the next corner.
void expectCorner(const MeshRecord& record, uint32_t k, const CornerVertex& corner)
{
    ASSERT_LT(k, record.vertexCount);
    const MeshVertex& v = record.vertices[k];
    EXPECT_EQ(v.x, corner.position.x) << k;
    EXPECT_EQ(v.y, -corner.position.y) << k;
    EXPECT_EQ(v.z, corner.position.z) << k;
    EXPECT_EQ(v.u, corner.u) << k;
    EXPECT_EQ(v.v, corner.v) << k;
}

// Copies the record's indexCount indices into a vector, so EXPECT_EQ can compare them whole and
// print both lists on a mismatch.
std::vector<uint16_t> indicesOf(const MeshRecord& record)
{
    return std::vector<uint16_t>(record.indices, record.indices + record.indexCount);
}

TEST(ObjectFile, MeshOfTwoSurfacesGivesTwoRecordsSharingCentreAndRadius)
{
    // Stone's two triangles are moved by 5 and 9 in x, so none of its six corners repeats and the
    // record has exactly six vertices.
    const Bytes file = objectFile({meshOf({{"wood", kTriangle}, {"stone", joined(shifted(kTriangle, 5), shifted(kTriangle, 9))}})},
                                  surfaces(kWoodAndStone));
    const LoadResult result = loadBytes(file);
    const ModelContainer& model = loaded(result);
    EXPECT_EQ(model.formatTag, kFormatObject);
    ASSERT_EQ(model.meshCount, 2u);
    const MeshRecord& wood = model.meshes[0];
    const MeshRecord& stone = model.meshes[1];

    // The first record keeps the file's box with y as written (4, not -4), while its centre below
    // is given with y negated.
    EXPECT_EQ(wood.boundsMax.y, 4.0f);
    EXPECT_EQ(wood.boundsMax.z, 6.0f);
    EXPECT_EQ(stone.boundsMax.y, 0.0f) << "only the first record keeps the box";
    for (const MeshRecord* record : {&wood, &stone}) {
        EXPECT_EQ(record->centre.x, 1.0f);
        EXPECT_EQ(record->centre.y, -2.0f);
        EXPECT_EQ(record->centre.z, 3.0f);
        // Both records take the mesh's radius: half the box diagonal, 0.5 * sqrt(2² + 4² + 6²),
        // about 3.74.
        EXPECT_FLOAT_EQ(record->radius, 0.5f * std::sqrt(56.0f));
    }

    ASSERT_EQ(wood.vertexCount, 3u);
    for (uint32_t k = 0; k < 3; ++k)
        expectCorner(wood, k, kTriangle[k]);
    EXPECT_EQ(indicesOf(wood), (std::vector<uint16_t>{0, 1, 2}));
    ASSERT_EQ(stone.vertexCount, 6u);
    // Stone's corner 3 is the first corner of the triangle moved by 9, because stone's corners are
    // the two moved triangles joined in order.
    expectCorner(stone, 3, shifted(kTriangle, 9)[0]);
    EXPECT_EQ(indicesOf(stone), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));

    ASSERT_EQ(model.textureCount, 2u);
    EXPECT_EQ(wood.textureIndex, 0u);
    EXPECT_EQ(stone.textureIndex, 1u);
    EXPECT_STREQ(model.textures[0].textureName, "ston\\wood");
    EXPECT_STREQ(model.textures[0].shaderName, "models\\model");
    EXPECT_STREQ(model.textures[1].textureName, "ston\\stone");
    // Summed over the records: wood's 3 indices plus stone's 6 give 9.
    EXPECT_EQ(model.totalIndices, 9u);
    EXPECT_EQ(wood.surfaceName, nullptr) << "surface names are released";

    // Object files carry no normals: the loader computes them.
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(wood.normals[k].x, 0.0f);
        EXPECT_EQ(wood.normals[k].z, -1.0f);
    }
    // A sound file with every record's surface in the surfaces chunk loads without a single
    // warning.
    EXPECT_TRUE(result.warnings.empty());
}

// Two triangles whose shared edge arrives as separate references with equal
// values share its vertices; a difference in any bit keeps them apart.
TEST(ObjectFile, EqualCornersShareAVertexAndAnyBitKeepsThemApart)
{
    // a, b, c, d are the corners of a unit square; the two triangles a b c and (repeated a) c d
    // share the edge a–c, and the second triangle's first corner is the one each case changes.
    const CornerVertex a{{0, 0, 0}, 0, 0}, b{{1, 0, 0}, 1, 0}, c{{1, -1, 0}, 1, 1}, d{{0, -1, 0}, 0, 1};
    struct Case {
        const char* what;
        CornerVertex repeatedA;
        uint32_t vertexCount;
        std::vector<uint16_t> indices;
    };
    // With an equal copy, the second triangle reuses vertices 0 and 2 and only d is new (4
    // vertices, indices 0 2 3); with any changed bit the copy becomes vertex 3 and d vertex 4. The
    // -0.0 cases compare equal with == yet are kept apart, so the merge does not compare floats
    // with ==.
    const Case cases[] = {
        {"equal", a, 4, {0, 1, 2, 0, 2, 3}},
        {"-0.0 against 0.0 in x", {{-0.0f, 0, 0}, 0, 0}, 5, {0, 1, 2, 3, 2, 4}},
        {"-0.0 against 0.0 in y", {{0, -0.0f, 0}, 0, 0}, 5, {0, 1, 2, 3, 2, 4}},
        {"one ulp in u", {{0, 0, 0}, std::nextafter(0.0f, 1.0f), 0}, 5, {0, 1, 2, 3, 2, 4}},
        {"z", {{0, 0, 1e-30f}, 0, 0}, 5, {0, 1, 2, 3, 2, 4}},
        {"v", {{0, 0, 0}, 0, -0.0f}, 5, {0, 1, 2, 3, 2, 4}},
    };
    for (const Case& test : cases) {
        // Each case builds its own one-record file from the six corners.
        const ModelHandle model = mustLoad(objectFile({meshOf({{"wood", {a, b, c, test.repeatedA, c, d}}})},
                                                      surfaces(kWoodAndStone)));
        ASSERT_EQ(model->meshCount, 1u) << test.what;
        EXPECT_EQ(model->meshes[0].vertexCount, test.vertexCount) << test.what;
        EXPECT_EQ(indicesOf(model->meshes[0]), test.indices) << test.what;
    }
}

TEST(ObjectFile, SurfacesChooseTextureEntries)
{
    // "wood" and "pine" share a texture and shader, so one entry; "unused"
    // gets an entry although no record uses it, even one equal to an earlier
    // entry; the same texture under another shader is another entry.
    const Bytes file = objectFile({meshOf({{"wood", kTriangle}, {"pine", kTriangle}, {"oak", kTriangle}})},
                                  surfaces({{"wood", "models\\model", "trees\\bark"},
                                            {"unused", "models\\model", "trees\\bark"},
                                            {"pine", "models\\model", "trees\\bark"},
                                            {"oak", "default", "trees\\bark"}}));
    // Entries: wood 0, unused 1 (equal to 0 but still its own entry), oak 2; pine takes entry 0,
    // the first of the two equal ones, not entry 1.
    const ModelHandle model = mustLoad(file);
    ASSERT_EQ(model->meshCount, 3u);
    ASSERT_EQ(model->textureCount, 3u);
    EXPECT_EQ(model->meshes[0].textureIndex, 0u);
    EXPECT_EQ(model->meshes[1].textureIndex, 0u);
    // Record 2 is oak: the same texture as wood but shader "default", so it gets entry 2 rather
    // than sharing entry 0.
    EXPECT_EQ(model->meshes[2].textureIndex, 2u);
    EXPECT_STREQ(model->textures[1].textureName, "trees\\bark");
    EXPECT_STREQ(model->textures[2].shaderName, "default");
}

TEST(ObjectFile, EveryRecordLayoutOfTheSurfacesChunkGivesTheSameEntries)
{
    // Records are listed stone first, wood second, so each record's entry follows its surface name
    // and not its place: stone gets 1 and wood 0 under all three layouts.
    for (uint32_t id : {0x905u, 0x906u, 0x907u}) {
        const ModelHandle model = mustLoad(
            objectFile({meshOf({{"stone", kTriangle}, {"wood", kTriangle}})}, surfaces(kWoodAndStone, id)));
        ASSERT_EQ(model->textureCount, 2u) << id;
        EXPECT_STREQ(model->textures[0].textureName, "ston\\wood") << id;
        EXPECT_STREQ(model->textures[0].shaderName, "models\\model") << id;
        EXPECT_STREQ(model->textures[1].textureName, "ston\\stone") << id;
        EXPECT_EQ(model->meshes[0].textureIndex, 1u) << id;
        EXPECT_EQ(model->meshes[1].textureIndex, 0u) << id;
    }
}

TEST(ObjectFile, RecordWithoutItsSurfaceGetsEntryZeroOrNoEntryAtAll)
{
    // "ghost" is named in no surfaces record; while entries exist it gets entry 0, which is
    // wood's.
    const ModelHandle withEntries =
        mustLoad(objectFile({meshOf({{"ghost", kTriangle}, {"stone", kTriangle}})}, surfaces(kWoodAndStone)));
    EXPECT_EQ(withEntries->meshes[0].textureIndex, 0u);
    EXPECT_EQ(withEntries->meshes[1].textureIndex, 1u);

    // With an empty surfaces chunk there are no entries, yet the record still loads with index 0,
    // which names no entry.
    const ModelHandle withoutEntries = mustLoad(objectFile({meshOf({{"ghost", kTriangle}})}, surfaces({})));
    EXPECT_EQ(withoutEntries->textureCount, 0u);
    EXPECT_EQ(withoutEntries->meshes[0].textureIndex, 0u);
    EXPECT_EQ(withoutEntries->meshes[0].vertexCount, 3u);
}

TEST(ObjectFile, ViewCentreIsTheFirstBoxCentreWhoseXIsNotZero)
{
    // Box centres: (0,1,1), (3,3,3) and (5,0,0); only the first has x equal to 0.
    const Bytes centredAtZero = meshOf({{"wood", kTriangle}}, {-1, 0, 0}, {1, 2, 2});
    const Bytes centredAtThree = meshOf({{"wood", kTriangle}}, {2, 2, 2}, {4, 4, 4});
    const Bytes centredAtFive = meshOf({{"wood", kTriangle}}, {5, 0, 0}, {5, 0, 0});

    const ModelHandle first = mustLoad(objectFile({centredAtThree, centredAtFive}, surfaces(kWoodAndStone)));
    EXPECT_EQ(first->viewCentre.x, 3.0f);
    EXPECT_EQ(first->viewCentre.y, -3.0f);
    EXPECT_EQ(first->viewCentre.z, 3.0f);

    // The zero-x centre of the first mesh is passed over for the view centre, though that record
    // keeps its own centre, with y = -(0 + 2) / 2 = -1.
    const ModelHandle next =
        mustLoad(objectFile({centredAtZero, centredAtThree, centredAtFive}, surfaces(kWoodAndStone)));
    EXPECT_EQ(next->viewCentre.x, 3.0f);
    EXPECT_EQ(next->meshes[0].centre.y, -1.0f);
}

// Maps are numbered in chunk order, weight maps included, and each corner's
// reference takes its u/v from the map its first pair names. A real file's
// discontinuous map gives the corners on a seam their own coordinates; in a
// 0x1012 chunk its face numbers must be passed over to read the next map.
TEST(ObjectFile, VertexMapsAsEditorsWriteThemGiveTheTextureCoordinates)
{
    // One of the two maps that each case numbers in chunk order; it holds three weights and no
    // pairs.
    const VertexMap weights{"bones", 1, false, {}, {0.25f, 0.5f, 0.75f}};
    const std::vector<UvPair> uv = {{kTriangle[0].u, kTriangle[0].v}, {kTriangle[1].u, kTriangle[1].v},
                                    {kTriangle[2].u, kTriangle[2].v}};
    const VertexMap texture{"Texture", 0, false, uv, {}};
    // The seam gives corner 2 other coordinates than its vertex has elsewhere.
    const VertexMap seam{"Texture", 0, true, {{0.5f, 0.125f}}, {}};
    struct Case {
        const char* what;
        uint32_t chunk;
        std::vector<VertexMap> maps;
        std::vector<std::vector<MapPair>> references;
        std::vector<UvPair> expected;
    };
    const std::vector<UvPair> plain = uv;
    const std::vector<UvPair> onSeam = {uv[0], uv[1], {0.5f, 0.125f}};
    // Case 3 numbers weights 0, seam 1 and texture 2; corner 2's reference lists (1, 0) first, so
    // it gets the seam's (0.5, 0.125), while corners 0 and 1 take texture pairs 0 and 1. Case 4
    // swaps the order of the maps: texture 0, seam 1, weights 2.
    const Case cases[] = {
        {"0x1011: weights, then texture coordinates", 0x1011, {weights, texture}, {{{1, 0}}, {{1, 1}}, {{1, 2}}}, plain},
        {"0x1012: weights, then texture coordinates", 0x1012, {weights, texture}, {{{1, 0}}, {{1, 1}}, {{1, 2}}}, plain},
        {"0x1012: a seam map 1 before the continuous map 2", 0x1012, {weights, seam, texture},
         {{{2, 0}}, {{2, 1}}, {{1, 0}, {2, 2}}}, onSeam},
        {"0x1012: the continuous map, then the seam", 0x1012, {texture, seam, weights},
         {{{0, 0}}, {{0, 1}}, {{1, 0}, {0, 2}}}, onSeam},
    };
    for (const Case& c : cases) {
        // Starts from the helper's mesh and replaces its maps chunk id, its maps and its
        // references, so only the case's layout differs between runs.
        ObjectMesh mesh = objectMeshOfCorners({0, 0, 0}, {1, 1, 1}, {{"wood", kTriangle}});
        mesh.mapsChunk = c.chunk;
        mesh.maps = c.maps;
        mesh.references = c.references;
        const LoadResult result = loadBytes(objectFile({objectMesh(mesh)}, surfaces(kWoodAndStone)));
        const ModelContainer& model = loaded(result);
        ASSERT_EQ(model.meshCount, 1u) << c.what;
        ASSERT_EQ(model.meshes[0].vertexCount, 3u) << c.what;
        for (uint32_t k = 0; k < 3; ++k) {
            EXPECT_EQ(model.meshes[0].vertices[k].u, c.expected[k].u) << c.what << ", corner " << k;
            EXPECT_EQ(model.meshes[0].vertices[k].v, c.expected[k].v) << c.what << ", corner " << k;
        }
        // Weight maps and seams in chunk order are what editors write, so none of the cases may
        // give a warning.
        EXPECT_TRUE(result.warnings.empty()) << c.what;
    }
}

// The two layouts byte for byte: a weight map (dimension 1, type 1) and a map
// of texture coordinates (dimension 2, type 0), references into map 1.
TEST(ObjectFile, VertexMapChunksReadByteForByte)
{
    // The three pairs (0,0), (1,0), (0,1) are kTriangle's u/v in corner order, so expectCorner can
    // check them.
    const Bytes pairs = f32(0) + f32(0) + f32(1) + f32(0) + f32(0) + f32(1);
    // In 0x1011 each map is name, dimension, type, count and then only its values: 3 weights take
    // 12 bytes and 3 pairs 24 bytes, with nothing behind them.
    const Bytes maps1011 = u32(2) + cstr("bones") + u8(1) + u8(1) + u32(3) + zeros(12) +
                           cstr("Texture") + u8(2) + u8(0) + u32(3) + pairs;
    // In 0x1012 a flag byte sits between dimension and type, and 4-byte numbers follow the values:
    // bones (flag 0) adds 12 bytes, while Texture (flag 1) adds 12 and then 12 more, which must be
    // passed over, so that map takes 24 + 24 bytes.
    const Bytes maps1012 = u32(2) + cstr("bones") + u8(1) + u8(0) + u8(1) + u32(3) + zeros(12) + zeros(12) +
                           cstr("Texture") + u8(2) + u8(1) + u8(0) + u32(3) + pairs + zeros(12) + zeros(12);
    for (const Bytes& maps : {chunk(0x1011, maps1011), chunk(0x1012, maps1012)}) {
        const ObjectMesh mesh = objectMeshOfCorners({0, 0, 0}, {1, 1, 1}, {{"wood", kTriangle}});
        // The mesh is built chunk by chunk so the raw maps bytes go in last; every reference names
        // map 1, the Texture map, in both layouts.
        const Bytes meshChunks = objectBox(mesh.boxMin, mesh.boxMax) + objectPositions(mesh.positions) +
                                 objectFaces(mesh.faces) + objectReferences({{{1, 0}}, {{1, 1}}, {{1, 2}}}) +
                                 objectSurfaceFaces(mesh.groups) + maps;
        const ModelHandle model = mustLoad(objectFile({meshChunks}, surfaces(kWoodAndStone)));
        ASSERT_EQ(model->meshes[0].vertexCount, 3u);
        for (uint32_t k = 0; k < 3; ++k)
            expectCorner(model->meshes[0], k, kTriangle[k]);
    }
}

TEST(ObjectFile, ReferenceThatNoMapFillsGetsZeroTextureCoordinates)
{
    // Corner k uses reference k. An entry without pairs takes no slot, so slot 0
    // gets (map 0, 2), slot 1 an index past the map, slot 2 a map that does not
    // exist, slot 3 (map 0, 4), and slots 4 and 5 no entry at all.
    ObjectMesh mesh = objectMeshOfCorners({0, 0, 0}, {1, 1, 1}, {{"wood", joined(kTriangle, shifted(kTriangle, 3))}});
    // The six references as the existing comment lists them, with empty entries first and last.
    mesh.references = {{}, {{0, 2}, {0, 1}}, {{0, 7}}, {{3, 0}}, {{0, 4}}, {}};
    const ModelHandle model = mustLoad(objectFile({objectMesh(mesh)}, surfaces(kWoodAndStone)));
    const MeshRecord& record = model->meshes[0];
    ASSERT_EQ(record.vertexCount, 6u);
    // Map 0 holds the six corners' u/v in order, which gives: slot 0's first pair (0, 2) yields
    // corner 2's (0,1); slot 3's (0, 4) yields the moved copy's (1,0); an index past the map, an
    // unknown map, or no slot at all yields (0,0).
    const UvPair expected[] = {{0, 1}, {0, 0}, {0, 0}, {1, 0}, {0, 0}, {0, 0}};
    for (uint32_t k = 0; k < 6; ++k) {
        EXPECT_EQ(record.vertices[k].u, expected[k].u) << k;
        EXPECT_EQ(record.vertices[k].v, expected[k].v) << k;
    }
}

TEST(ObjectFile, SurfacesBeforeTheMeshesEndTheWalkWithNoRecords)
{
    // Surfaces come first in the object chunk, so the walk stops before the meshes chunk: zero
    // records, but the two entries are still made.
    const Bytes file = chunk(0x7777, surfaces(kWoodAndStone) + children(0x910, {meshOf({{"wood", kTriangle}})}));
    const ModelHandle model = mustLoad(file);
    EXPECT_EQ(model->meshCount, 0u);
    EXPECT_EQ(model->textureCount, 2u);
}

TEST(ObjectFile, ChunksTheReaderDoesNotKnowArePassedOver)
{
    // Unknown chunks sit at each level: 0x1000, 0x1001 and 0x1013 inside the mesh; 0x900, 0x912
    // and 0x921 in the object chunk; 0x1234 after it.
    const Bytes mesh = chunk(0x1000, u16(0x11)) + chunk(0x1001, cstr("mesh")) + meshOf({{"wood", kTriangle}}) +
                       chunk(0x1013, zeros(4));
    const Bytes file = chunk(0x7777, chunk(0x900, u16(0x10)) + chunk(0x912, cstr("user data")) +
                                         children(0x910, {mesh}) + surfaces(kWoodAndStone) + chunk(0x921, zeros(12))) +
                       chunk(0x1234, zeros(3));
    const ModelHandle model = mustLoad(file);
    ASSERT_EQ(model->meshCount, 1u);
    EXPECT_EQ(model->meshes[0].vertexCount, 3u);
}

TEST(ObjectFile, MeshThatBreaksTheChildSequenceIsLeftOutWithAWarning)
{
    // The meshes chunk's children are numbered 0 and 2; the mesh numbered 2 breaks the run and is
    // dropped, while mesh 0 loads, and the warning names chunk 0x2.
    const Bytes meshes = chunk(0x910, chunk(0, meshOf({{"wood", kTriangle}})) + chunk(2, meshOf({{"stone", kTriangle}})));
    const LoadResult result = loadBytes(chunk(0x7777, meshes + surfaces(kWoodAndStone)));
    EXPECT_EQ(loaded(result).meshCount, 1u);
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_NE(result.warnings[0].find("chunk 0x2 at byte"), std::string::npos) << result.warnings[0];
}

// corners, each a vertex of its own, with the last `repeats` repeating earlier ones.
Bytes manyVertexMesh(uint32_t corners, uint32_t repeats)
{
    // Corners below corners - repeats get x = k; the rest get x = 0, equal to corner 0, so they
    // merge into vertex 0 and add no vertex.
    std::vector<CornerVertex> list;
    for (uint32_t k = 0; k < corners; ++k)
        list.push_back(CornerVertex{{static_cast<float>(k < corners - repeats ? k : 0), 0, 0}, 0, 0});
    return meshOf({{"wood", list}});
}

TEST(ObjectFile, RecordOfMoreThan65536VerticesFailsTheLoad)
{
    // 21,846 triangles: 65,538 corners.
    const ModelHandle most = mustLoad(objectFile({manyVertexMesh(65538, 2)}, surfaces(kWoodAndStone)));
    EXPECT_EQ(most->meshes[0].vertexCount, 65536u);
    EXPECT_EQ(most->meshes[0].indices[65537], 0);

    // With one repeat there are 65,537 distinct corners, one more than 16-bit indices can number,
    // so the load fails.
    const std::string failure = failureOf(objectFile({manyVertexMesh(65538, 1)}, surfaces(kWoodAndStone)));
    EXPECT_NE(failure.find("mesh 0 needs more than 65536 vertices"), std::string::npos) << failure;
}

// Each case damages one thing of a sound one-mesh file.
TEST(ObjectFile, DamagedOrIncompleteFilesFailWithAReason)
{
    // Two triangles, the second moved by 1 in x, so the file has six positions and six references,
    // the counts the reasons below quote.
    const ObjectMesh good = objectMeshOfCorners({0, 0, 0}, {1, 1, 1}, {{"wood", joined(kTriangle, shifted(kTriangle, 1))}});
    const auto fileWith = [](const ObjectMesh& mesh, const std::vector<ObjectSurface>& records = kWoodAndStone) {
        return objectFile({objectMesh(mesh)}, surfaces(records));
    };
    // Copies the sound mesh and applies one change, so each case differs from it in exactly one
    // field.
    const auto changed = [&good](auto change) {
        ObjectMesh mesh = good;
        change(mesh);
        return mesh;
    };
    const Bytes references = objectReferences(good.references);
    // The six references' entries and a seventh behind them.
    const Bytes sevenEntries = chunk(0x1008, Bytes(references.begin() + 8, references.end()) + u8(1) + u32(0) + u32(0));
    // Piece numbers: 0 box, 1 positions, 2 faces, 3 references, 4 surface faces, 5 vertex maps, 6
    // the seven entries; the order {0, 1, 2, 3, 4, 5} is the sound file.
    const Bytes pieces[] = {objectBox(good.boxMin, good.boxMax), objectPositions(good.positions),
                            objectFaces(good.faces),          references,
                            objectSurfaceFaces(good.groups),  objectVertexMaps(good.mapsChunk, good.maps),
                            sevenEntries};
    const auto chunksOf = [&pieces](std::initializer_list<int> order) {
        Bytes mesh;
        for (int piece : order)
            mesh += pieces[piece];
        return objectFile({mesh}, surfaces(kWoodAndStone));
    };
    // A sound mesh whose maps chunk is the given bytes, so only the maps can be at fault.
    const auto withMaps = [&good](const Bytes& maps) {
        return objectFile({objectBox(good.boxMin, good.boxMax) + objectPositions(good.positions) + objectFaces(good.faces) +
                           objectReferences(good.references) + objectSurfaceFaces(good.groups) + maps},
                          surfaces(kWoodAndStone));
    };
    // 259 characters is one over the surface name limit of 258, and longName + "x" (260) is one
    // over the texture and shader limit of 259.
    const std::string longName(259, 'n');
    const Bytes meshChunk = objectMesh(good);

    // Map sizes behind the reasons: 1000 pairs need 8000 bytes and 5 weights 20, but each chunk
    // holds 16; 2 pairs take 16 bytes and their vertex numbers 8 more, where 4 are given; a
    // discontinuous map needs a further 8 for face numbers; 3 bytes cannot hold the 4-byte count.
    const FileCase cases[] = {
        {"corner position out of range", fileWith(changed([](ObjectMesh& m) { m.faces[1].corners[2].position = 6; })),
         "face 1 corner 2 names position 6 of only 6"},
        {"corner reference out of range", fileWith(changed([](ObjectMesh& m) { m.faces[0].corners[1].reference = 99; })),
         "face 0 corner 1 names vertex reference 99 of only 6"},
        {"face number past the faces", fileWith(changed([](ObjectMesh& m) { m.groups[0].faces[1] = 2; })),
         "names face 2 of only 2"},
        {"surface name too long in the surface faces",
         fileWith(changed([&](ObjectMesh& m) { m.groups[0].surface = longName; })),
         "surface name of 259 characters is longer than the 258"},
        {"surface name too long in the surfaces", fileWith(good, {{longName, "s", "t"}}),
         "surface name of 259 characters"},
        {"texture name too long", fileWith(good, {{"wood", "s", longName + "x"}}),
         "texture name of 260 characters is longer than the 259"},
        {"shader name too long", fileWith(good, {{"wood", longName + "x", "t"}}), "shader name of 260 characters"},
        {"map name too long", fileWith(changed([](ObjectMesh& m) { m.maps[0].name = std::string(32, 'm'); })),
         "vertex map name of 32 characters is longer than the 31"},
        {"references before positions", chunksOf({0, 3, 1, 2, 4, 5}), "vertex references come before the mesh's positions"},
        {"references before faces", chunksOf({0, 1, 3, 2, 4, 5}), "vertex references come before the mesh's faces"},
        {"surface faces before references", chunksOf({0, 1, 2, 4, 3, 5}),
         "surface faces come before the mesh's vertex references"},
        {"surface faces without faces", chunksOf({0, 1, 2, 3, 4, 4, 5}), "surface faces come before the mesh's faces"},
        {"vertex maps before references", chunksOf({0, 5, 1, 2, 3, 4}),
         "vertex maps come before the mesh's vertex references"},
        {"no vertex maps", chunksOf({0, 1, 2, 3, 4}), "mesh has surface faces but no vertex maps"},
        // The second references would replace those the first surface faces index.
        {"references again before the vertex maps", chunksOf({0, 1, 2, 3, 4, 1, 2, 3, 5}),
         "vertex references come again before the vertex maps"},
        {"more reference entries than references", chunksOf({0, 1, 2, 6, 4, 5}),
         "vertex references chunk holds more than its 6 references"},
        {"map promising more pairs than its chunk holds", withMaps(chunk(0x1012, u32(1) + cstr("Texture") + Bytes{2, 0, 0} + u32(1000) + zeros(16))),
         "vertex map 0 promises 1000 u/v pairs but holds only 16 bytes"},
        {"weight map promising more values than its chunk holds", withMaps(chunk(0x1011, u32(1) + cstr("bones") + Bytes{1, 1} + u32(5) + zeros(16))),
         "vertex map 0 of type 1 promises 5 values but holds only 16 bytes"},
        {"map without room for its vertex numbers", withMaps(chunk(0x1012, u32(1) + cstr("Texture") + Bytes{2, 0, 0} + u32(2) + zeros(16 + 4))),
         "vertex map 0 of 2 entries runs past its chunk"},
        {"discontinuous map without room for its face numbers", withMaps(chunk(0x1012, u32(1) + cstr("Texture") + Bytes{2, 1, 0} + u32(2) + zeros(16 + 8 + 4))),
         "vertex map 0 of 2 entries runs past its chunk"},
        {"map cut short before its count", withMaps(chunk(0x1012, u32(1) + cstr("Texture") + Bytes{2, 0, 0} + zeros(3))),
         "vertex map 0 is cut short"},
        {"references again for the same faces", chunksOf({0, 1, 2, 3, 1, 3, 4, 5}),
         "vertex references come again for the same faces"},
        {"chunk in a mesh running past it",
         objectFile({meshChunk + chunkDeclaring(0x1013, 100, zeros(4))}, surfaces(kWoodAndStone)),
         "chunk 0x1013 declares 100 bytes but only 4 remain"},
        {"mesh running past the meshes chunk",
         chunk(0x7777, chunk(0x910, chunkDeclaring(0, static_cast<uint32_t>(meshChunk.size() + 1), meshChunk)) +
                           surfaces(kWoodAndStone)),
         "declares"},
        {"surfaces chunk cut short", chunk(0x7777, children(0x910, {meshChunk}) + chunk(0x907, u32(2) + cstr("wood"))),
         "not terminated inside its chunk"},
        {"a second surfaces chunk", objectFile({meshChunk + surfaces(kWoodAndStone)}, surfaces(kWoodAndStone)),
         "a second surfaces chunk"},
    };
    // Every case has to fail, with a reason that is not empty and that contains the case's text.
    for (const FileCase& c : cases) {
        const std::string failure = failureOf(c.file);
        EXPECT_FALSE(failure.empty()) << c.what;
        EXPECT_NE(failure.find(c.text), std::string::npos) << c.what << ": " << failure;
    }
}

TEST(ObjectFile, NamesAtTheFormatsLimitsLoad)
{
    const std::string surface(258, 's');
    ObjectMesh mesh = objectMeshOfCorners({0, 0, 0}, {1, 1, 1}, {{surface, kTriangle}});
    // A map name of 31 characters is at the limit; vertices[1].u of 1 shows the renamed map still
    // gives kTriangle[1] its u.
    mesh.maps[0].name = std::string(31, 'm');
    const ModelHandle model =
        mustLoad(objectFile({objectMesh(mesh)}, surfaces({{surface, std::string(259, 'h'), std::string(259, 't')}})));
    ASSERT_EQ(model->textureCount, 1u);
    EXPECT_EQ(std::strlen(model->textures[0].textureName), 259u);
    EXPECT_EQ(model->meshes[0].vertices[1].u, 1.0f);
}

}  // namespace

namespace {

// The meshes chunk of one sound mesh; the tail tests place their damage right behind it.
const Bytes kOneMesh = children(0x910, {meshOf({{"wood", kTriangle}})});

// The object chunk's top level ends before its surfaces chunk: at the chunk's
// end, at a chunk header cut off, or at a chunk the reader passes over that
// runs past the end. The meshes load without textures, with one warning.
TEST(ObjectFile, DamagedTailBeforeTheSurfacesLoadsTheMeshesWithoutTextures)
{
    // The tail starts after the object chunk's 8-byte header and the meshes chunk; the warnings
    // quote this offset.
    const std::string at = std::to_string(8 + kOneMesh.size());
    const std::string noTextures = "; no surfaces chunk comes before it, so the meshes have no textures";
    // The cut header is the 3 bytes given; the passed-over chunk is 8 header bytes plus "user
    // data" and its terminator (10), so 18 bytes are ignored and 10 remain of the 500 declared.
    const FileCase cases[] = {
        {"the object chunk ends after the meshes", chunk(0x7777, kOneMesh),
         "the object data ends at byte " + at + " before its surfaces chunk: the meshes have no textures"},
        {"the file ends after the meshes, before the object chunk does", chunkDeclaring(0x7777, 1000, kOneMesh),
         "the object data ends at byte " + at + " before its surfaces chunk: the meshes have no textures"},
        {"a chunk header cut off", chunkDeclaring(0x7777, 1000, kOneMesh + Bytes{0x12, 0x09, 0}),
         "ignored 3 bytes from byte " + at + " to the end: the object data ends 3 bytes into a chunk header" + noTextures},
        {"a chunk the reader passes over cut short", chunkDeclaring(0x7777, 1000, kOneMesh + chunkDeclaring(0x912, 500, cstr("user data"))),
         "ignored 18 bytes from byte " + at + " to the end: chunk 0x912 declares 500 bytes but only 10 remain" + noTextures},
    };
    for (const FileCase& c : cases) {
        const LoadResult result = loadBytes(c.file);
        const ModelContainer& model = loaded(result);
        ASSERT_EQ(model.meshCount, 1u) << c.what;
        EXPECT_EQ(model.meshes[0].vertexCount, 3u) << c.what;
        EXPECT_EQ(model.meshes[0].surfaceName, nullptr) << c.what;
        EXPECT_EQ(model.textureCount, 0u) << c.what;
        // Each tail gives exactly one warning, and the meshes still load, without surface names or
        // texture entries.
        ASSERT_EQ(result.warnings.size(), 1u) << c.what;
        EXPECT_EQ(result.warnings[0], c.text) << c.what;
    }
}

TEST(ObjectFile, DamagedMeshesOrSurfacesOrATailBeforeAnyMeshFail)
{
    // The version chunk takes 8 + 2 bytes, so after the 8-byte object header the object data ends,
    // or the next chunk starts, at byte 18.
    const Bytes version = chunk(0x900, u16(0x10));
    const Bytes surfacesChunk = surfaces(kWoodAndStone);
    // With no mesh read yet, or with the meshes or surfaces chunk itself cut by one byte, the load
    // fails rather than warning as the tail cases do.
    const FileCase cases[] = {
        {"no mesh before the end", chunk(0x7777, version), "the object file ends before its surfaces chunk at byte 18"},
        {"no mesh before a chunk cut short", chunkDeclaring(0x7777, 1000, version + chunkDeclaring(0x912, 500, zeros(4))),
         "chunk 0x912 declares 500 bytes but only 4 remain at byte 18; no mesh comes before it"},
        {"the meshes chunk cut short", chunkDeclaring(0x7777, 1000, Bytes(kOneMesh.begin(), kOneMesh.end() - 1)),
         "chunk 0x910 declares"},
        {"the surfaces chunk cut short", chunkDeclaring(0x7777, 1000, kOneMesh + Bytes(surfacesChunk.begin(), surfacesChunk.end() - 1)),
         "chunk 0x907 declares"},
    };
    for (const FileCase& c : cases) {
        const std::string failure = failureOf(c.file);
        EXPECT_NE(failure.find(c.text), std::string::npos) << c.what << ": " << failure;
    }
}

TEST(ObjectFile, EmptyMeshesChunkLoadsWithTheWarningThatNothingIsDrawn)
{
    // An empty meshes chunk still loads: the surfaces give two entries and the one warning says
    // nothing is drawn.
    const LoadResult result = loadBytes(objectFile({}, surfaces(kWoodAndStone)));
    EXPECT_EQ(loaded(result).meshCount, 0u);
    EXPECT_EQ(loaded(result).textureCount, 2u);
    EXPECT_EQ(result.warnings, std::vector<std::string>{"the file holds no triangles to draw"});
}

TEST(ObjectFile, ObjectChunkLongerThanTheFileIsReadAsFarAsTheFileGoes)
{
    const Bytes content = kOneMesh + surfaces(kWoodAndStone);
    // The surfaces lie inside the bytes the file holds, so they load; the 100 missing bytes give
    // only a warning.
    const LoadResult result = loadBytes(chunkDeclaring(0x7777, static_cast<uint32_t>(content.size() + 100), content));
    EXPECT_EQ(loaded(result).textureCount, 2u);
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_EQ(result.warnings[0], "the object chunk at byte 0 declares " + std::to_string(content.size() + 100) +
                                      " bytes but the file holds only " + std::to_string(content.size()) +
                                      " behind its header; the missing bytes come after the surfaces chunk");
}

// The readers' bytes of a compressed file: both vertex-map chunks, a weight
// map and a seam, two meshes and an unused surface.
Bytes twoMeshObjectFile()
{
    // Two records, wood and stone, in one mesh; weights are put in at map 0, which makes the
    // texture map 1, and the seam is added as map 2.
    ObjectMesh first = objectMeshOfCorners({0, 0, 0}, {2, 4, 6}, {{"wood", kTriangle}, {"stone", shifted(kTriangle, 3)}});
    first.maps.insert(first.maps.begin(), VertexMap{"bones", 1, false, {}, {0.5f, 0.5f}});
    first.maps.push_back(VertexMap{"Texture", 0, true, {{0.5f, 0.125f}}, {}});
    // Each reference's first pair now names map 1, since the texture map moved from 0 to 1 when
    // the weights went in front of it.
    for (std::vector<MapPair>& entry : first.references)
        entry[0].map = 1;
    // Reference 4 takes the seam's pair first, so stone's vertex 1 (corner 4 of the mesh) gets u =
    // 0.5, which the compressed test checks.
    first.references[4] = {{2, 0}, {1, 4}};
    ObjectMesh second = objectMeshOfCorners({-1, -1, -1}, {0, 0, 0}, {{"wood", shifted(kTriangle, -2)}});
    // The second mesh uses the 0x1011 layout, so the file holds both map chunks.
    second.mapsChunk = 0x1011;
    return objectFile({objectMesh(first), objectMesh(second)},
                      surfaces({{"wood", "models\\model", "ston\\wood"}, {"unused", "default", "ston\\none"},
                                {"stone", "default", "ston\\stone"}}));
}

// memcmp compares bits, so even a -0.0 against 0.0 in a vertex, normal or centre counts as a
// difference.
void expectSameModel(const ModelContainer& a, const ModelContainer& b)
{
    EXPECT_EQ(a.formatTag, b.formatTag);
    EXPECT_EQ(std::memcmp(&a.viewCentre, &b.viewCentre, sizeof a.viewCentre), 0);
    EXPECT_EQ(a.totalIndices, b.totalIndices);
    ASSERT_EQ(a.meshCount, b.meshCount);
    for (uint32_t m = 0; m < a.meshCount; ++m) {
        const MeshRecord& x = a.meshes[m];
        const MeshRecord& y = b.meshes[m];
        ASSERT_EQ(x.vertexCount, y.vertexCount) << m;
        EXPECT_EQ(std::memcmp(x.vertices, y.vertices, x.vertexCount * sizeof(MeshVertex)), 0) << m;
        EXPECT_EQ(std::memcmp(x.normals, y.normals, x.vertexCount * sizeof(Vec3)), 0) << m;
        EXPECT_EQ(indicesOf(x), indicesOf(y)) << m;
        EXPECT_EQ(x.textureIndex, y.textureIndex) << m;
        EXPECT_EQ(std::memcmp(&x.centre, &y.centre, sizeof x.centre), 0) << m;
    }
    ASSERT_EQ(a.textureCount, b.textureCount);
    for (uint32_t t = 0; t < a.textureCount; ++t) {
        EXPECT_STREQ(a.textures[t].textureName, b.textures[t].textureName);
        EXPECT_STREQ(a.textures[t].shaderName, b.textures[t].shaderName);
    }
}

TEST(CompressedObjectFile, LoadsAsThePlainFileItExpandsTo)
{
    const Bytes plain = twoMeshObjectFile();
    const Bytes compressed = compressedObjectFile(plain);
    // A compressed file starts with the plain object id 0x7777 with its top bit set.
    ASSERT_EQ(Bytes(compressed.begin(), compressed.begin() + 4), u32(0x80007777));
    const LoadResult fromPlain = loadBytes(plain);
    const LoadResult fromCompressed = loadBytes(compressed);
    const ModelContainer& model = loaded(fromCompressed);
    EXPECT_EQ(model.formatTag, kFormatObject);
    // Three records: wood and stone from the first mesh, wood from the second; three entries,
    // because "unused" also gets one.
    ASSERT_EQ(model.meshCount, 3u);
    EXPECT_EQ(model.meshes[1].vertices[1].u, 0.5f) << "the seam's pair";
    EXPECT_EQ(model.textureCount, 3u);
    EXPECT_TRUE(fromCompressed.warnings.empty());
    expectSameModel(model, loaded(fromPlain));
}

TEST(CompressedObjectFile, ExpandedSizesTheStreamCannotMakeAndCutStreamsFail)
{
    const Bytes plain = twoMeshObjectFile();
    // The stream holds the plain file without its 8-byte object chunk header.
    const Bytes content(plain.begin() + 8, plain.end());
    const Bytes stream = lzhufStream(content);
    // A compressed chunk's payload is the 4-byte expanded size followed by the stream.
    const auto compressed = [](uint32_t expandedSize, const Bytes& stream) {
        return chunk(0x80007777, u32(expandedSize) + stream);
    };
    const Bytes cutStream(stream.begin(), stream.end() - 3);
    const std::string sizes = "compressed object chunk declares ";
    // The limits: 64 × stream size + 1 is one over the ratio allowed, and 0x40000001 one over 1
    // GiB (0x40000000); u16(5) gives 2 bytes, too few for the 4-byte size.
    const FileCase cases[] = {
        {"no room for the expanded size", chunk(0x80007777, u16(5)),
         "compressed object chunk is too short for its expanded size at byte 8"},
        {"expanded size 0", compressed(0, stream), sizes + "0 expanded bytes from " + std::to_string(stream.size()) +
                                                       " compressed ones, an expanded size of 0 at byte 8"},
        {"more than 64 times the stream", compressed(static_cast<uint32_t>(64 * stream.size() + 1), stream),
         "more than 64 times its compressed bytes"},
        {"more than 1 GiB", compressed(0x40000001, stream), "more than 1 GiB at byte 8"},
        {"the stream cut short", compressed(static_cast<uint32_t>(content.size()), cutStream),
         "the compressed stream ends before the expanded size is reached ("},
        {"the chunk declares more than the file holds and the stream is cut",
         chunkDeclaring(0x80007777, static_cast<uint32_t>(4 + stream.size()), u32(static_cast<uint32_t>(content.size())) + cutStream),
         "of " + std::to_string(content.size()) + " bytes made) at byte " + std::to_string(12 + cutStream.size())},
    };
    for (const FileCase& c : cases) {
        const LoadResult result = loadBytes(c.file);
        EXPECT_FALSE(result.model) << c.what;
        // The format tag is set even when the load fails.
        EXPECT_EQ(result.formatTag, kFormatObject) << c.what;
        EXPECT_NE(result.failure.find(c.text), std::string::npos) << c.what << ": " << result.failure;
    }
}

// Reads the number after the first "byte " in the text; std::stoul stops at the first non-digit,
// and the result is 0 when there is no such number.
size_t offsetNamedIn(const std::string& text)
{
    const size_t at = text.find("byte ");
    return at == std::string::npos ? 0 : std::stoul(text.substr(at + 5));
}

// Offsets in reasons and warnings about the expanded data are offsets in it:
// 8 less than in the plain file, and they say so.
TEST(CompressedObjectFile, OffsetsInTheExpandedDataSaySo)
{
    ObjectMesh damaged = objectMeshOfCorners({0, 0, 0}, {1, 1, 1}, {{"wood", kTriangle}});
    // Position 7 of only 3, so the plain and the compressed file fail on the same face.
    damaged.faces[0].corners[2].position = 7;
    const Bytes failing = objectFile({objectMesh(damaged)}, surfaces(kWoodAndStone));
    const std::string plainFailure = failureOf(failing);
    const std::string failure = failureOf(compressedObjectFile(failing));
    // The expanded data is the plain file without its 8-byte header, so the same byte is named 8
    // lower.
    EXPECT_NE(failure.find("face 0 corner 2 names position 7 of only 3 at byte " +
                           std::to_string(offsetNamedIn(plainFailure) - 8) + " of the expanded data"),
              std::string::npos) << failure;

    // Three stray bytes behind the meshes; in the expanded data they start at kOneMesh.size().
    const Bytes tail = chunk(0x7777, kOneMesh + Bytes{1, 2, 3});
    const LoadResult result = loadBytes(compressedObjectFile(tail));
    ASSERT_EQ(result.warnings.size(), 1u);
    // rfind(text, 0) == 0 holds only when the warning starts with the text.
    EXPECT_EQ(result.warnings[0].rfind("ignored 3 bytes from byte " + std::to_string(kOneMesh.size()) +
                                           " of the expanded data to the end",
                                       0),
              0u) << result.warnings[0];
}

}  // namespace
