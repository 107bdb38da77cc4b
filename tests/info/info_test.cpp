// meshlark-info: the summary, the JSON form of the container, and failures.
#include <gtest/gtest.h>

#include "tests/support/run_program.h"

using namespace writer;

namespace {

Bytes oneTriangleModel()
{
    const OgfMesh mesh{"wood\\pl\xE4nk", "models\\\"model\"", 0x112,
                       {{{1, 2, 3}, {0, 1, 0}, 0.25f, 0.75f}, {{0.1f, 0, 0}, {0, 0, 1}, 1, 0}, {{0, 1, 0}, {1, 0, 0}, 0, 1}},
                       {0, 2, 1}, {0, 0, 0}, {1, 2, 3}, 2.5f};
    // The expected view centre 1 2 3 is the midpoint of these header bounds, just as the mesh
    // centre 0.5 1 1.5 is the midpoint of the mesh bounds 0 0 0 to 1 2 3.
    return ogfHeaderV4({0, 0, 0}, {2, 4, 6}, 3) + children(9, {ogfMeshV4(mesh)});
}

TEST(Info, JsonHoldsTheWholeContainer)
{
    TempDir dir;
    writeFile(dir.file("m.ogf"), oneTriangleModel());
    const ProgramRun run = runProgram({MESHLARK_INFO_BIN, "--json", dir.file("m.ogf")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The whole output is compared byte for byte. The float 0.1f prints as 0.100000001, its value
    // to nine significant digits, and the indices keep their stored order 0 2 1.
    EXPECT_EQ(run.out,
              "{\"coordinates\":\"file\",\"formatTag\":17476,\"meshCount\":1,\"textureCount\":1,\"totalIndices\":3,"
              "\"viewCentre\":[1,2,3],"
              "\"textures\":[{\"textureName\":\"wood\\\\pl\\u00E4nk\",\"shaderName\":\"models\\\\\\\"model\\\"\"}],"
              "\"meshes\":[{\"vertexCount\":3,\"indexCount\":3,\"textureIndex\":0,\"boundsMin\":[0,0,0],"
              "\"boundsMax\":[1,2,3],\"centre\":[0.5,1,1.5],\"radius\":2.5,"
              "\"vertices\":[[1,2,3,0.25,0.75],[0.100000001,0,0,1,0],[0,1,0,0,1]],"
              "\"normals\":[[0,1,0],[0,0,1],[1,0,0]],\"indices\":[0,2,1]}]}\n");
}

TEST(Info, SummaryNamesKindCountsAndTextures)
{
    TempDir dir;
    writeFile(dir.file("m.ogf"), oneTriangleModel());
    const ProgramRun run = runProgram({MESHLARK_INFO_BIN, dir.file("m.ogf")});
    EXPECT_EQ(run.exitCode, 0);
    for (const char* line : {"kind: OGF version 4", "meshes: 1\n", "vertices: 3\n", "triangles: 1\n",
                             "view centre: 1 2 3\n", "shader models\\\"model\""})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << " in\n" << run.out;
}

TEST(Info, FailedLoadIsOneLineAndExitCodeOne)
{
    TempDir dir;
    writeFile(dir.file("bad.ogf"), Bytes{1, 2, 3});
    // Three bytes cannot hold a model. Even with --json nothing reaches stdout, and stderr gets
    // one line: the program name, the path and the reason.
    const ProgramRun run = runProgram({MESHLARK_INFO_BIN, "--json", dir.file("bad.ogf")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "meshlark-info: " + dir.file("bad.ogf") + ": too short to be a model file\n");
}

}  // namespace
