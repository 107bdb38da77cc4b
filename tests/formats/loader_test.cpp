// The model loader: kinds by their first eight bytes, the walk's ends, invariants.
#include <gtest/gtest.h>

#include <limits>

#include "tests/support/model_checks.h"
#include "tests/support/run_program.h"

using namespace writer;

namespace {

// Three vertices at (0,0,0), (1,0,0) and (0,1,0), so any index above 2 lies past them; by default
// one triangle. Callers pass other index lists to get more triangles, a partial one, none, or an
// index out of range.
OgfMesh triangleMesh(std::vector<uint16_t> indices = {0, 1, 2})
{
    return OgfMesh{"t", "s", 0x112, {{{0, 0, 0}, {0, 0, 1}, 0, 0}, {{1, 0, 0}, {0, 0, 1}, 1, 0}, {{0, 1, 0}, {0, 0, 1}, 0, 1}},
                   indices, {0, 0, 0}, {1, 1, 0}, 1};
}

// Each case is checked only by a piece of the failure text, so the exact wording may change as
// long as that piece stays in it.
TEST(Loader, RefusesWhatIsNoModelWithAReason)
{
    struct Case {
        const char* what;
        Bytes file;
        const char* reason;
    };
    const Case cases[] = {
        {"empty file", {}, "too short to be a model file"},
        {"seven bytes", Bytes{1, 0, 0, 0, 44, 0, 0}, "too short to be a model file"},
        {"unknown first id", u32(0x12345678) + u32(4), "0x12345678"},
        {"OGF of another generation", chunk(1, zeros(20)), "20 bytes"},
    };
    for (const Case& c : cases) {
        const LoadResult result = loadBytes(c.file);
        EXPECT_FALSE(result.model) << c.what;
        EXPECT_NE(result.failure.find(c.reason), std::string::npos) << c.what << ": " << result.failure;
    }
}

TEST(Loader, SetsTheFormatTagFromTheHeaderChunk)
{
    // The tag comes from the header chunk alone, since neither file holds any mesh.
    EXPECT_EQ(mustLoad(ogfHeaderV4({0, 0, 0}, {1, 1, 1}, 1))->formatTag, kFormatOgfV4);
    EXPECT_EQ(mustLoad(ogfHeaderV3())->formatTag, kFormatOgfV3);
}

TEST(Loader, HeaderOnlyFileIsAnEmptyModel)
{
    const ModelHandle model = mustLoad(ogfHeaderV4({0, 0, 0}, {2, 2, 2}, 1));
    EXPECT_EQ(model->meshCount, 0u);
    EXPECT_EQ(model->textureCount, 0u);
    EXPECT_EQ(model->totalIndices, 0u);
    // The box (0,0,0)-(2,2,2) has its centre at (1,1,1), and the y is stored negated, so -1.
    EXPECT_EQ(model->viewCentre.y, -1.0f);
}

// Some real files carry a root box whose centre is not a finite point: the
// centre of the vertices' box takes its place, with a warning. A finite
// centre, however far away, stays what the file gives.
TEST(Loader, ViewCentreThatIsNoFinitePointBecomesTheCentreOfTheVertices)
{
    // 3.0e38 + 3.0e38 = 6e38 is past the largest float, so halving the sum of the corners cannot
    // give a finite centre.
    const float huge = 3.0e38f;  // the sum of two such corners overflows
    const float nan = std::numeric_limits<float>::quiet_NaN();
    OgfMesh mesh = triangleMesh();
    // The vertex box is then (0..4, -2..1, 0..6), with centre (2, -0.5, 3). It is stored as (2,
    // 0.5, 3), and the warning prints it as the file has it, with y not negated.
    mesh.vertices[1].position = {4, -2, 6};  // vertices span (0..4, -2..1, 0..6)
    struct Case {
        const char* what;
        V3 boxMin, boxMax;
    };
    const Case cases[] = {
        {"corners whose sum overflows", {huge, huge, huge}, {huge, huge, huge}},
        {"a corner that is no number", {0, nan, 0}, {1, 1, 1}},
        {"an infinite corner", {0, 0, -std::numeric_limits<float>::infinity()}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        const LoadResult result = loadBytes(ogfHeaderV4(c.boxMin, c.boxMax, 1) + children(9, {ogfMeshV4(mesh)}));
        const ModelContainer& model = loaded(result);
        EXPECT_EQ(model.viewCentre.x, 2.0f) << c.what;
        EXPECT_EQ(model.viewCentre.y, 0.5f) << c.what << " (stored with y negated)";
        EXPECT_EQ(model.viewCentre.z, 3.0f) << c.what;
        ASSERT_EQ(result.warnings.size(), 1u) << c.what;
        EXPECT_NE(result.warnings[0].find("not a finite point"), std::string::npos) << result.warnings[0];
        EXPECT_NE(result.warnings[0].find("(2, -0.5, 3)"), std::string::npos) << result.warnings[0];
    }
    // (1e30 + 1e30) / 2 stays finite, so the file's centre of 1e30 is kept and no warning is
    // given.
    const LoadResult far = loadBytes(ogfHeaderV4({1e30f, 0, 0}, {1e30f, 2, 2}, 1) + children(9, {ogfMeshV4(mesh)}));
    EXPECT_EQ(loaded(far).viewCentre.x, 1e30f);
    EXPECT_TRUE(far.warnings.empty());
    // Without vertices there is nothing to centre on: the origin.
    const LoadResult empty = loadBytes(ogfHeaderV4({huge, huge, huge}, {huge, huge, huge}, 1));
    EXPECT_EQ(loaded(empty).viewCentre.x, 0.0f);
    EXPECT_EQ(loaded(empty).viewCentre.z, 0.0f);
}

TEST(Loader, TotalIndicesSumsEveryRecord)
{
    // The three records hold 6, 3 and 0 indices, so the sum is 9. The empty record still counts as
    // a mesh.
    const Bytes file = ogfHeaderV4({0, 0, 0}, {1, 1, 1}, 1) +
                       children(9, {ogfMeshV4(triangleMesh({0, 1, 2, 2, 1, 0})), ogfMeshV4(triangleMesh()),
                                    ogfMeshV4(triangleMesh({}))});
    const ModelHandle model = mustLoad(file);
    EXPECT_EQ(model->meshCount, 3u);
    EXPECT_EQ(model->totalIndices, 9u);
    expectInvariants(*model);
}

TEST(Loader, IndexPastTheVerticesFailsTheLoad)
{
    const Bytes file = ogfHeaderV4({0, 0, 0}, {1, 1, 1}, 1) +
                       children(9, {ogfMeshV4(triangleMesh()), ogfMeshV4(triangleMesh({0, 1, 3}))});
    const LoadResult result = loadBytes(file);
    EXPECT_FALSE(result.model);
    EXPECT_NE(result.failure.find("mesh 1: index 3"), std::string::npos) << result.failure;
}

TEST(Loader, IndicesThatAreNoWholeTrianglesAreCutWithAWarning)
{
    // Four indices make one whole triangle and one left over. The count is cut to 3 in the mesh
    // and in the total, with one warning.
    const Bytes file = ogfHeaderV4({0, 0, 0}, {1, 1, 1}, 1) + children(9, {ogfMeshV4(triangleMesh({0, 1, 2, 2}))});
    const LoadResult result = loadBytes(file);
    const ModelContainer& model = loaded(result);
    EXPECT_EQ(model.meshes[0].indexCount, 3u);
    EXPECT_EQ(model.totalIndices, 3u);
    EXPECT_EQ(result.warnings.size(), 1u);
}

// Version-4 meshes sit in children chunk 9, while version-3 meshes sit in chunk 17 after the
// version-3 header.
Bytes versionFour(const std::vector<Bytes>& meshes) { return ogfHeaderV4({0, 0, 0}, {1, 1, 1}, 1) + children(9, meshes); }

Bytes versionThree(const std::vector<Bytes>& meshes) { return ogfHeaderV3() + children(17, meshes); }

// A damaged tail at the top level: the end of the file cuts off a chunk
// header, or a chunk the reader would pass over runs past it. The walk ends
// there and the model keeps what was read, with one warning naming the offset
// and the bytes left out.
TEST(Loader, DamagedTailAfterTheMeshesIsIgnoredWithAWarning)
{
    const Bytes v4 = versionFour({ogfMeshV4(triangleMesh())});
    const Bytes v3 = versionThree({ogfMeshV3(triangleMesh())});
    const Bytes text = cstr("saved by hand\r\n");
    struct Case {
        const char* what;
        Bytes whole;
        Bytes tail;
        const char* damage;
    };
    // Five bytes are short of an eight-byte header. Each expected warning starts with the tail's
    // length and its offset, which is the size of the whole good part.
    const Case cases[] = {
        {"five bytes", v4, Bytes{2, 0, 0, 0, 9}, "the file ends 5 bytes into a chunk header"},
        {"a line of text", v4, text, "declares"},
        {"a chunk the reader passes over, cut short", v4, chunkDeclaring(18, 400, zeros(40)),
         "chunk 0x12 declares 400 bytes but only 40 remain"},
        // Version 3 reads chunk 6 (its box) but not chunk 3.
        {"version 3: a chunk the reader passes over, cut short", v3, chunkDeclaring(3, 400, zeros(40)),
         "chunk 0x3 declares 400 bytes but only 40 remain"},
        {"version 3: seven bytes", v3, Bytes(7, 0xEE), "the file ends 7 bytes into a chunk header"},
    };
    for (const Case& c : cases) {
        const LoadResult result = loadBytes(c.whole + c.tail);
        const ModelContainer& model = loaded(result);
        EXPECT_EQ(model.meshCount, 1u) << c.what;
        EXPECT_EQ(model.totalIndices, 3u) << c.what;
        ASSERT_EQ(result.warnings.size(), 1u) << c.what;
        const std::string expected = "ignored " + std::to_string(c.tail.size()) + " bytes from byte " +
                                     std::to_string(c.whole.size()) + " to the end: ";
        EXPECT_EQ(result.warnings[0].rfind(expected, 0), 0u) << c.what << ": " << result.warnings[0];
        EXPECT_NE(result.warnings[0].find(c.damage), std::string::npos) << c.what << ": " << result.warnings[0];
    }
}

// Chunks the reader reads still fail when damaged, and so does a damaged tail
// with no mesh before it.
TEST(Loader, DamagedChunkTheReaderReadsOrATailBeforeAnyMeshFails)
{
    const Bytes v4 = versionFour({ogfMeshV4(triangleMesh())});
    const Bytes head = ogfHeaderV4({0, 0, 0}, {1, 1, 1}, 1);
    const Bytes texture = ogfTexture("t", "s");
    struct Case {
        const char* what;
        Bytes file;
        std::string reason;
    };
    const Case cases[] = {
        {"texture chunk cut short", v4 + chunkDeclaring(2, 100, Bytes(texture.begin() + 8, texture.end())),
         "chunk 0x2 declares 100 bytes but only 4 remain at byte " + std::to_string(v4.size())},
        {"vertex chunk cut short", v4 + chunkDeclaring(3, 100, zeros(8)), "chunk 0x3 declares 100 bytes"},
        {"index window cut short", v4 + chunkDeclaring(6, 100, zeros(8)), "chunk 0x6 declares 100 bytes"},
        {"second children chunk cut short", v4 + chunkDeclaring(9, 100, zeros(8)), "chunk 0x9 declares 100 bytes"},
        {"version 3 box cut short", versionThree({}) + chunkDeclaring(6, 24, zeros(8)), "chunk 0x6 declares 24 bytes"},
        {"header chunk cut short", Bytes(head.begin(), head.begin() + 30), "chunk 0x1 declares 44 bytes"},
        {"tail after the header only", head + Bytes{1, 2, 3},
         "the file ends 3 bytes into a chunk header at byte 52; no mesh comes before it"},
        {"passed-over chunk cut short after the header only", head + chunkDeclaring(18, 400, zeros(40)),
         "chunk 0x12 declares 400 bytes but only 40 remain at byte 52; no mesh comes before it"},
    };
    for (const Case& c : cases) {
        const LoadResult result = loadBytes(c.file);
        EXPECT_FALSE(result.model) << c.what;
        EXPECT_NE(result.failure.find(c.reason), std::string::npos) << c.what << ": " << result.failure;
    }
}

// children(id) nested levels deep, each holding the next, the innermost holding inner.
Bytes nestedChildren(uint32_t id, uint32_t levels, const Bytes& inner)
{
    Bytes file;
    file.reserve(size_t{levels} * 8 + inner.size());
    for (uint32_t level = 0; level < levels; ++level)
        file += u32(id) + u32(static_cast<uint32_t>(size_t{levels - 1 - level} * 8 + inner.size()));
    return file + inner;
}

TEST(Loader, ChildrenNestedDeeperThanSixtyFourLevelsFailNamingDepthAndOffset)
{
    // The mesh is wrapped as child 0, so the innermost children chunk holds one child mesh.
    const Bytes mesh = chunk(0, ogfMeshV4(triangleMesh()));
    const Bytes head = ogfHeaderV4({0, 0, 0}, {1, 1, 1}, 1);
    // 64 levels are followed to the mesh at the bottom.
    const ModelHandle deepest = mustLoad(head + nestedChildren(9, 64, mesh));
    EXPECT_EQ(deepest->meshCount, 1u);

    struct Case {
        const char* what;
        Bytes file;
        size_t level65;
    };
    const Case cases[] = {
        {"version 4, 65 levels", head + nestedChildren(9, 65, mesh), head.size() + 64 * 8},
        {"version 4, 100,000 levels", head + nestedChildren(9, 100000, mesh), head.size() + 64 * 8},
        {"version 3, 100,000 levels", ogfHeaderV3() + nestedChildren(17, 100000, {}), ogfHeaderV3().size() + 64 * 8},
    };
    for (const Case& c : cases) {
        const LoadResult result = loadBytes(c.file);
        EXPECT_FALSE(result.model) << c.what;
        EXPECT_NE(result.failure.find("children chunk at depth 65: nested deeper than the 64 levels"),
                  std::string::npos) << c.what << ": " << result.failure;
        EXPECT_NE(result.failure.find("at byte " + std::to_string(c.level65)), std::string::npos)
            << c.what << ": " << result.failure;
    }
}

// The viewer would show an empty sky: the model loads, with a warning.
TEST(Loader, ModelWithNoTrianglesLoadsWithAWarning)
{
    OgfMesh unsupported = triangleMesh();
    // A layout value the loader does not draw. The mesh still loads, but adds no indices.
    unsupported.layout = 0x36154C80;
    struct Case {
        const char* what;
        Bytes file;
        size_t warnings;
    };
    const Case cases[] = {
        {"header only", ogfHeaderV4({0, 0, 0}, {1, 1, 1}, 1), 1},
        {"every mesh of an unsupported layout", versionFour({ogfMeshV4(unsupported), ogfMeshV4(unsupported)}), 3},
        {"meshes without indices", versionFour({ogfMeshV4(triangleMesh({}))}), 1},
    };
    for (const Case& c : cases) {
        const LoadResult result = loadBytes(c.file);
        EXPECT_EQ(loaded(result).totalIndices, 0u) << c.what;
        ASSERT_EQ(result.warnings.size(), c.warnings) << c.what;
        EXPECT_EQ(result.warnings.back(), "the file holds no triangles to draw") << c.what;
    }
}

TEST(Loader, ChunkRunningPastTheFileFailsNamingItsOffset)
{
    const Bytes head = ogfHeaderV4({0, 0, 0}, {1, 1, 1}, 1);
    // The children chunk declares 100 bytes but holds fewer. The failure names its own offset,
    // just past the header.
    const LoadResult result = loadBytes(head + chunkDeclaring(9, 100, chunk(0, ogfTexture("t", "s"))));
    EXPECT_FALSE(result.model);
    EXPECT_NE(result.failure.find("at byte " + std::to_string(head.size())), std::string::npos) << result.failure;
}

TEST(Loader, ChildRunningPastItsChildrenChunkFails)
{
    const Bytes child = chunk(0, ogfTexture("t", "s"));
    // The child declares 8 bytes more than the children chunk holds for it.
    const Bytes children = chunkDeclaring(0, static_cast<uint32_t>(child.size() + 8), child);
    const Bytes file = ogfHeaderV4({0, 0, 0}, {1, 1, 1}, 1) + chunk(9, children) + ogfTexture("after", "s");
    EXPECT_FALSE(loadBytes(file).model);
}

// After the children chunk, a top-level chunk whose id happens to equal the
// running child counter is not taken for a child mesh.
TEST(Loader, ChunkAfterTheChildrenIsNoChild)
{
    const Bytes mesh = ogfMeshV4(triangleMesh());
    const Bytes file = ogfHeaderV4({0, 0, 0}, {1, 1, 1}, 1) + children(9, {mesh, mesh}) +
                       chunk(2, cstr("top") + cstr("level"));
    const ModelHandle model = mustLoad(file);
    // The texture chunk after the children counts as a mesh of its own at index 2, with texture
    // name "top".
    ASSERT_EQ(model->meshCount, 3u);  // the top-level chunk 2 is a texture chunk of its own
    EXPECT_STREQ(model->textures[model->meshes[2].textureIndex].textureName, "top");
}

// The folder check and the viewer's model stepping both know model files by
// their names.
TEST(Loader, ModelFilesAreKnownByTheirEndingInAnyCase)
{
    for (const char* name : {"a.ogf", "B.OGF", "c.Object", "hands.Object", "d.msh", "x.MsH", ".ogf.ogf", "a b.ogf"})
        EXPECT_TRUE(isModelFileName(name)) << name;
    // A bare ".ogf" is refused although ".ogf.ogf" is known. A name with no ending, one with
    // another ending after ".ogf", and the empty name are all refused.
    for (const char* name : {"ogf", ".ogf", "a.ogf.bak", "a.dds", "a.ogfx", "a.objects", "a_ogf", ""})
        EXPECT_FALSE(isModelFileName(name)) << name;
}

TEST(Loader, LoadsFromAFileAndExplainsAFileItCannotOpen)
{
    TempDir dir;
    const Bytes file = ogfHeaderV4({0, 0, 0}, {1, 1, 1}, 1) + children(9, {ogfMeshV4(triangleMesh())});
    // The file is written as Models/Lamp.OGF and then opened as models\lamp.ogf.
    writeFile(dir.file("Models/Lamp.OGF"), file);
    // Backslashes and another case reach the same file.
    const LoadResult found = loadModel((dir.path + "\\models\\lamp.ogf").c_str());
    EXPECT_EQ(loaded(found).meshCount, 1u);

    const LoadResult missing = loadModel(dir.file("nothing.ogf").c_str());
    EXPECT_FALSE(missing.model);
    EXPECT_NE(missing.failure.find("cannot open"), std::string::npos) << missing.failure;
    // A folder that exists fails with a reason of its own, not the "cannot open" given for a
    // missing file.
    const LoadResult folder = loadModel(dir.path.c_str());
    EXPECT_FALSE(folder.model);
    EXPECT_NE(folder.failure.find("not a regular file"), std::string::npos) << folder.failure;
}

}  // namespace
