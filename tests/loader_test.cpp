// The model loader: kinds by their first eight bytes, the walk's ends, invariants.
#include <gtest/gtest.h>

#include "tests/support/model_checks.h"
#include "tests/support/run_program.h"

using namespace writer;

namespace {

// Feeds byte strings built with the writer helpers to loadBytes, and files on disk to loadModel.
// It checks which inputs are refused and with what reason, how the format tag, mesh count and
// index totals come out, and where the chunk walk stops quietly or fails. mustLoad and loaded are
// used where a load is expected to succeed, and expectInvariants checks a loaded model as a whole.
OgfMesh triangleMesh(std::vector<uint16_t> indices = {0, 1, 2})
{
    return OgfMesh{"t", "s", 0x112, {{{0, 0, 0}, {0, 0, 1}, 0, 0}, {{1, 0, 0}, {0, 0, 1}, 1, 0}, {{0, 1, 0}, {0, 0, 1}, 0, 1}},
                   indices, {0, 0, 0}, {1, 1, 0}, 1};
}

TEST(Loader, RefusesWhatIsNoModelWithAReason)
{
    struct Case {
        const char* what;
        Bytes file;
        const char* reason;
    };
    // Fewer than eight bytes are refused by length alone, so seven bytes fail like none. From
    // eight bytes on, the first id decides, and an unknown id is named in hex in the reason.
    const Case cases[] = {
        {"empty file", {}, "too short to be a model file"},
        {"seven bytes", Bytes{1, 0, 0, 0, 44, 0, 0}, "too short to be a model file"},
        {"unknown first id", u32(0x12345678) + u32(4), "0x12345678"},
        {"compressed object file", u32(0x80007777) + u32(4) + zeros(4), "compressed object files are not supported"},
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
    EXPECT_EQ(mustLoad(ogfHeaderV4({0, 0, 0}, {1, 1, 1}, 1))->formatTag, kFormatOgfV4);
    EXPECT_EQ(mustLoad(ogfHeaderV3())->formatTag, kFormatOgfV3);
}

TEST(Loader, HeaderOnlyFileIsAnEmptyModel)
{
    const ModelHandle model = mustLoad(ogfHeaderV4({0, 0, 0}, {2, 2, 2}, 1));
    EXPECT_EQ(model->meshCount, 0u);
    EXPECT_EQ(model->textureCount, 0u);
    EXPECT_EQ(model->totalIndices, 0u);
    EXPECT_EQ(model->viewCentre.y, -1.0f);
}

TEST(Loader, TotalIndicesSumsEveryRecord)
{
    // Six, three and zero indices give a total of 9; the empty mesh still counts as one of the 3
    // meshes.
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
    // Mesh 1 uses index 3 with only three vertices, 0 to 2, so the whole load fails and the reason
    // names the mesh.
    EXPECT_NE(result.failure.find("mesh 1: index 3"), std::string::npos) << result.failure;
}

TEST(Loader, IndicesThatAreNoWholeTrianglesAreCutWithAWarning)
{
    // Four indices make one whole triangle and one left over; the count is cut to 3 and one
    // warning is added.
    const Bytes file = ogfHeaderV4({0, 0, 0}, {1, 1, 1}, 1) + children(9, {ogfMeshV4(triangleMesh({0, 1, 2, 2}))});
    const LoadResult result = loadBytes(file);
    const ModelContainer& model = loaded(result);
    EXPECT_EQ(model.meshes[0].indexCount, 3u);
    EXPECT_EQ(model.totalIndices, 3u);
    EXPECT_EQ(result.warnings.size(), 1u);
}

TEST(Loader, WalkEndsQuietlyAtAHeaderCutOffByTheEndOfTheFile)
{
    const Bytes whole = ogfHeaderV4({0, 0, 0}, {1, 1, 1}, 1) + children(9, {ogfMeshV4(triangleMesh())});
    // The five extra bytes are a chunk header cut short by the end of the file; the walk stops
    // there and keeps the mesh read before it.
    const ModelHandle model = mustLoad(whole + Bytes{2, 0, 0, 0, 9});
    EXPECT_EQ(model->meshCount, 1u);
}

TEST(Loader, ChunkRunningPastTheFileFailsNamingItsOffset)
{
    const Bytes head = ogfHeaderV4({0, 0, 0}, {1, 1, 1}, 1);
    // The children chunk declares 100 bytes but holds fewer; the failure names where it starts,
    // the byte right after the header.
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
    ASSERT_EQ(model->meshCount, 3u);  // the top-level chunk 2 is a texture chunk of its own
    // That mesh takes its texture name from the chunk's first string, top.
    EXPECT_STREQ(model->textures[model->meshes[2].textureIndex].textureName, "top");
}

TEST(Loader, LoadsFromAFileAndExplainsAFileItCannotOpen)
{
    TempDir dir;
    const Bytes file = ogfHeaderV4({0, 0, 0}, {1, 1, 1}, 1) + children(9, {ogfMeshV4(triangleMesh())});
    writeFile(dir.file("Models/Lamp.OGF"), file);
    // Backslashes and another case reach the same file.
    const LoadResult found = loadModel((dir.path + "\\models\\lamp.ogf").c_str());
    EXPECT_EQ(loaded(found).meshCount, 1u);

    const LoadResult missing = loadModel(dir.file("nothing.ogf").c_str());
    EXPECT_FALSE(missing.model);
    EXPECT_NE(missing.failure.find("cannot open"), std::string::npos) << missing.failure;
    // A folder is refused as not a regular file, a different reason from a path that cannot be
    // opened.
    const LoadResult folder = loadModel(dir.path.c_str());
    EXPECT_FALSE(folder.model);
    EXPECT_NE(folder.failure.find("not a regular file"), std::string::npos) << folder.failure;
}

}  // namespace
