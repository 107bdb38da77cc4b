// "orion msh" files: both variants' scale, axes, winding, texture names and counts.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/model_checks.h"
#include "writers/msh_writer.h"

using namespace writer;

namespace {

// Both variants read this mesh. Its y values and normals are nonzero, so a flipped sign shows, and
// its u/v differ per vertex, so a swapped pair shows.
const MshMesh kMesh{{{{100, 200, 300}, {0, 1, 0}, 0.25f, 0.75f},
                     {{-50, 0, 10}, {1, 0, 0}, 1, 0},
                     {{0, -400, 0}, {0, 0, -1}, 0, 1}},
                    {0, 1, 2}};

// The reader multiplies each position by `scale` and negates y in both position and normal; x, z,
// u and v pass through. At 0.1, vertex 0 at (100, 200, 300) becomes (10, -20, 30).
void expectVertices(const MeshRecord& record, float scale)
{
    // An ASSERT leaves this helper at once, so a wrong count never lets the loop index past the
    // record's vertices.
    ASSERT_EQ(record.vertexCount, 3u);
    for (uint32_t k = 0; k < 3; ++k) {
        const Vertex& file = kMesh.vertices[k];
        const MeshVertex& v = record.vertices[k];
        EXPECT_FLOAT_EQ(v.x, file.position.x * scale) << k;
        EXPECT_FLOAT_EQ(v.y, -file.position.y * scale) << k;
        EXPECT_FLOAT_EQ(v.z, file.position.z * scale) << k;
        EXPECT_EQ(v.u, file.u) << k;
        EXPECT_EQ(v.v, file.v) << k;
        EXPECT_EQ(record.normals[k].x, file.normal.x) << k;
        EXPECT_EQ(record.normals[k].y, -file.normal.y) << k;
        EXPECT_EQ(record.normals[k].z, file.normal.z) << k;
    }
}

// The count is checked first, so the loop reads only indices the record holds, compared in order.
void expectIndices(const MeshRecord& record, const std::vector<uint16_t>& expected)
{
    ASSERT_EQ(record.indexCount, expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(record.indices[i], expected[i]) << i;
}

// One record pointing at the one texture entry.
void expectOneTexturedRecord(const ModelContainer& model, uint32_t formatTag, const char* texture,
                             const char* shader)
{
    EXPECT_EQ(model.formatTag, formatTag);
    ASSERT_EQ(model.meshCount, 1u);
    ASSERT_EQ(model.textureCount, 1u);
    EXPECT_STREQ(model.textures[0].textureName, texture);
    EXPECT_STREQ(model.textures[0].shaderName, shader);
    EXPECT_EQ(model.meshes[0].textureIndex, 0u);
}

// Records a test failure if a model came out anyway; the message is returned so callers can search
// it for a fragment.
std::string failureOf(const Bytes& file)
{
    const LoadResult result = loadBytes(file);
    EXPECT_FALSE(result.model);
    return result.failure;
}

// The string-header variant keeps the file's index order. Its first string becomes the shader name
// unchanged, and the texture path is cut down to a bare name.
TEST(MshStringHeader, ReadsOneRecordScaledByATenthInTheFilesWinding)
{
    const LoadResult result = loadBytes(mshStringHeaderFile("models\\model", "textures\\wood\\plank.dds", kMesh));
    const ModelContainer& model = loaded(result);
    expectOneTexturedRecord(model, kFormatMshString, "plank", "models\\model");
    expectVertices(model.meshes[0], 0.1f);
    EXPECT_EQ(model.meshes[0].vertices[0].x, 100 * 0.1f) << "the f32 nearest 0.1";
    expectIndices(model.meshes[0], {0, 1, 2});
    EXPECT_EQ(model.totalIndices, 3u);
    // The view centre stays at its zeroed start for this format.
    EXPECT_EQ(model.viewCentre.x, 0.0f);
    EXPECT_TRUE(result.warnings.empty());
}

// The name runs from after the last backslash to the last dot, but only if that dot comes after
// the backslash; otherwise it runs to the end. So "a\\b.c.dds" gives "b.c".
TEST(MshStringHeader, TextureNameIsThePathsFileNameWithoutExtension)
{
    const std::pair<const char*, const char*> cases[] = {
        {"textures\\wood\\plank.dds", "plank"},
        {"plank.dds", "plank"},             // no backslash: from the start
        {"textures\\plank", "plank"},       // no dot: to the end
        {"tex.tures\\plank", "plank"},      // last dot before the last backslash: to the end
        {"plank", "plank"},
        {"a\\b.c.dds", "b.c"},
        {"dir\\", ""},
        {"", ""},
    };
    for (const auto& [path, name] : cases) {
        const ModelHandle model = mustLoad(mshStringHeaderFile("s", path, kMesh));
        EXPECT_STREQ(model->textures[0].textureName, name) << path;
    }
}

// Positions are scaled by 0.01, so y = 200 becomes -2. Each triangle is reversed, so {0,1,2,
// 2,1,0} is read as {2,1,0, 0,1,2}. The shader is always "default", and the texture keeps its
// directory.
TEST(MshFixedHeader, ReadsOneRecordScaledByAHundredthWithTheWindingSwapped)
{
    MshMesh mesh = kMesh;
    mesh.indices = {0, 1, 2, 2, 1, 0};
    const LoadResult result = loadBytes(mshFixedHeaderFile(mesh, zeros(1) + cstr("wood\\plank.dds")));
    const ModelContainer& model = loaded(result);
    expectOneTexturedRecord(model, kFormatMshFixed, "wood\\plank", "default");
    expectVertices(model.meshes[0], 0.01f);
    EXPECT_FLOAT_EQ(model.meshes[0].vertices[0].y, -2.0f);
    expectIndices(model.meshes[0], {2, 1, 0, 0, 1, 2});
    EXPECT_EQ(model.totalIndices, 6u);
}

// The name is the zero-delimited string holding the first ".dds", minus its last four characters.
// A tail without ".dds" gives an empty name.
TEST(MshFixedHeader, TextureNameComesFromTheFirstDdsOfTheTail)
{
    // Ends each piece with a zero byte, the way strings sit in the tail.
    const auto tail = [](std::initializer_list<const char*> pieces) {
        Bytes bytes;
        for (const char* piece : pieces)
            bytes += Bytes(piece, piece + std::strlen(piece)) + zeros(1);
        return bytes;
    };
    const std::pair<Bytes, const char*> cases[] = {
        {tail({"", "wood\\plank.dds"}), "wood\\plank"},
        {tail({"junk", "a.dds", "b.dds"}), "a"},          // only the first ".dds" counts
        {tail({"wood\\plank.dds"}), "wood\\plank"},        // no zero before: from the tail's start
        {Bytes{'x', 0, 'p', '.', 'd', 'd', 's'}, "p"},     // no zero behind: to the tail's end
        {Bytes{'p', '.', 'd', 'd', 's', 'x', 'y'}, "p.d"},  // the last four characters go
        {tail({"plank.tga", "no extension"}), ""},
        {Bytes{}, ""},
    };
    for (const auto& [bytes, name] : cases) {
        const ModelHandle model = mustLoad(mshFixedHeaderFile(kMesh, bytes));
        EXPECT_STREQ(model->textures[0].textureName, name) << name;
    }
}

// Overwrites four bytes at `at` in the same byte order the writer uses for counts.
void putU32(Bytes& file, size_t at, uint32_t value)
{
    const Bytes bytes = u32(value);
    std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
}

// In the 104-byte header the triangle count sits at offset 24 and the vertex count at 28. Raising
// either past what the file holds fails the load; 0x40000000 shows as 1073741824.
TEST(MshFixedHeader, CountsBeyondTheFileFailTheLoad)
{
    const Bytes good = mshFixedHeaderFile(kMesh, cstr("a.dds"));
    Bytes manyVertices = good;
    putU32(manyVertices, 28, 4);
    Bytes manyTriangles = good;
    putU32(manyTriangles, 24, 0x40000000);
    Bytes tooManyToIndex = good;
    // A vertex count just over kMaxIndexableVertices is refused even before the file size matters,
    // since 16-bit indices cannot reach it.
    putU32(tooManyToIndex, 28, kMaxIndexableVertices + 1);

    EXPECT_NE(failureOf(manyVertices).find("promises 4 vertices and 1 triangles"), std::string::npos);
    EXPECT_NE(failureOf(manyTriangles).find("promises 3 vertices and 1073741824 triangles"), std::string::npos);
    EXPECT_NE(failureOf(tooManyToIndex).find("more than the 65536"), std::string::npos);
    EXPECT_NE(failureOf(Bytes(good.begin(), good.begin() + 103)).find("shorter than its 104-byte header"),
              std::string::npos);
    // A tail taken for the last u/v pairs: the counts still fit, the name is empty.
    EXPECT_STREQ(mustLoad(Bytes(good.begin(), good.end() - 6))->textures[0].textureName, "");
}

// The last three 32-byte vertices lie behind the vertex count, and the u32 index count lies four
// bytes before three 2-byte indices. So the index count sits 108 bytes before the end and the
// vertex count 98 bytes before the end.
TEST(MshStringHeader, CountsBeyondTheFileFailTheLoad)
{
    const Bytes good = mshStringHeaderFile("s", "t.dds", kMesh);
    const size_t vertexCountAt = good.size() - 3 * 32 - 2;
    const size_t indexCountAt = vertexCountAt - 3 * 2 - 4;
    Bytes manyVertices = good;
    manyVertices[vertexCountAt] = 4;
    Bytes manyIndices = good;
    putU32(manyIndices, indexCountAt, 0xFFFFFFFF);
    EXPECT_NE(failureOf(manyVertices).find("promises 4 vertices"), std::string::npos);
    EXPECT_NE(failureOf(manyIndices).find("promises 4294967295 indices"), std::string::npos);
    // Cuts at 40 and at 12 bytes give different messages, depending on whether the header strings
    // had begun.
    EXPECT_NE(failureOf(Bytes(good.begin(), good.begin() + 40)).find("ends inside its header strings"),
              std::string::npos);
    EXPECT_NE(failureOf(Bytes(good.begin(), good.begin() + 12)).find("ends before its header strings"),
              std::string::npos);
}

// With three vertices, index 3 is one past the last. Both variants refuse it and name it in the
// message.
TEST(MshFiles, IndexPastTheVerticesFailsTheLoad)
{
    MshMesh mesh = kMesh;
    mesh.indices = {0, 1, 3};
    EXPECT_NE(failureOf(mshStringHeaderFile("s", "t", mesh)).find("index 3"), std::string::npos);
    EXPECT_NE(failureOf(mshFixedHeaderFile(mesh, {})).find("index 3"), std::string::npos);
}

}  // namespace
