// Textures end to end: the real viewer in a window on a private X server
// converts a model's DDS textures and draws its meshes with them, with
// Burning's Video and with OpenGL through Mesa.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/texture_fixtures.h"
#include "tests/support/window_fixture.h"
#include "tests/support/x_session.h"

using namespace writer;

namespace {

// A wall of two quads 4 ahead of the view point, side by side, that fills the
// whole view: the left one textured test\red, the right one test\blue.
OgfMesh wallHalf(const std::string& texture, float left, float right)
{
    OgfMesh mesh{texture, "default", 0x112, {}, {0, 1, 2, 0, 2, 3}, {left, -4, 4}, {right, 14, 4}, 10};
    const V3 towardsViewer{0, 0, -1};
    mesh.vertices = {Vertex{{left, -4, 4}, towardsViewer, 0, 1}, Vertex{{left, 14, 4}, towardsViewer, 0, 0},
                     Vertex{{right, 14, 4}, towardsViewer, 1, 0}, Vertex{{right, -4, 4}, towardsViewer, 1, 1}};
    return mesh;
}

// The view point is the centre of the root box, (0, 5, 0), looking along +z.
Bytes twoColourWall()
{
    return ogfHeaderV4({-1, 4, -1}, {1, 6, 1}, 2) +
           children(9, {ogfMeshV4(wallHalf("test\\red", -12, 0)), ogfMeshV4(wallHalf("test\\blue", 0, 12))});
}

bool isRed(Rgb p) { return p.r > 200 && p.g < 60 && p.b < 60; }
bool isBlue(Rgb p) { return p.b > 200 && p.r < 60 && p.g < 60; }
// The light neutral grey of a mesh without its texture, on a face turned to
// the camera.
bool isLightGrey(Rgb p)
{
    return p.r >= 190 && p.r <= 215 && std::abs(p.r - p.g) <= 3 && std::abs(p.g - p.b) <= 3;
}

class TexturedWindow : public DriverWindowTest {
protected:
    TexturedWindow() : DriverWindowTest("textured") {}

    void SetUp() override
    {
        ASSERT_TRUE(x.started()) << x.failure;
        writeFile(dir.file("wall.ogf"), twoColourWall());
    }

    // The settled picture of the starting view of the model at path (from the
    // test's folder); the viewer's standard error goes to err.
    Screenshot startingView(std::string& err, const std::string& path = "wall.ogf")
    {
        ViewerProcess viewer(x, dir.path, path, GetParam());
        const std::string window = showViewerWindow(x);
        EXPECT_FALSE(window.empty()) << viewer.out() << viewer.err();
        const Screenshot shot = window.empty() ? Screenshot{} : settledScreenshot(x, window);
        EXPECT_TRUE(closeWindow(x, window));
        EXPECT_EQ(viewer.waitForExit(), 0) << viewer.out() << viewer.err();
        err = viewer.err();
        return shot;
    }
};

TEST_P(TexturedWindow, MeshesShowTheColoursOfTheirTextures)
{
    ASSERT_EQ(makeDds(dir.file("gamedata/textures/test/red.dds"), "xc:#ff0000", "dxt1"), "");
    ASSERT_EQ(makeDds(dir.file("gamedata/textures/test/blue.dds"), "xc:#0000ff", "dxt5"), "");
    std::string err;
    const Screenshot shot = startingView(err);
    ASSERT_FALSE(shot.empty());
    EXPECT_EQ(err.find("meshlark: texture"), std::string::npos) << err;
    EXPECT_GT(pixelFraction(shot, isRed), 0.3);
    EXPECT_GT(pixelFraction(shot, isBlue), 0.3);
    // Left half red, right half blue: each texture on its own mesh.
    EXPECT_TRUE(isRed(shot.at(shot.width / 4, shot.height / 2)));
    EXPECT_TRUE(isBlue(shot.at(3 * shot.width / 4, shot.height / 2)));
    keep("wall", shot);
}

TEST_P(TexturedWindow, MissingTexturesLeaveTheMeshesUntexturedWithOneLineEach)
{
    std::string err;
    const Screenshot shot = startingView(err);
    ASSERT_FALSE(shot.empty());
    EXPECT_NE(err.find("meshlark: texture test\\red: no such file: gamedata/textures/test/red.dds\n"),
              std::string::npos) << err;
    EXPECT_NE(err.find("meshlark: texture test\\blue: no such file: gamedata/textures/test/blue.dds\n"),
              std::string::npos) << err;
    // The wall is there, light grey all over (it faces the camera, whose
    // head light shades meshes without textures), and shows neither colour.
    EXPECT_GT(pixelFraction(shot, isLightGrey), 0.9);
    EXPECT_EQ(pixelFraction(shot, isRed), 0.0);
    EXPECT_EQ(pixelFraction(shot, isBlue), 0.0);
}

// A model opened from outside its game folder: the textures are found in the
// textures folder beside the model's own gamedata folder, and converted into
// temp_tga in the working folder.
TEST_P(TexturedWindow, TexturesBesideTheModelsGamedataFolderAreFound)
{
    writeFile(dir.file("mods/pack/GameData/meshes/wpn/wall.ogf"), twoColourWall());
    ASSERT_EQ(makeDds(dir.file("mods/pack/GameData/textures/test/red.dds"), "xc:#ff0000", "dxt1"), "");
    ASSERT_EQ(makeDds(dir.file("mods/pack/GameData/textures/test/blue.dds"), "xc:#0000ff", "dxt5"), "");
    std::string err;
    const Screenshot shot = startingView(err, dir.file("mods/pack/GameData/meshes/wpn/wall.ogf"));
    ASSERT_FALSE(shot.empty());
    EXPECT_EQ(err.find("meshlark: texture"), std::string::npos) << err;
    EXPECT_TRUE(isRed(shot.at(shot.width / 4, shot.height / 2)));
    EXPECT_TRUE(isBlue(shot.at(3 * shot.width / 4, shot.height / 2)));
    EXPECT_TRUE(fileExists(dir.file("temp_tga/test/red.tga")));
}

// The bundled sample, run as the README tells, draws its ground with the grass
// of its own texture.
TEST_P(TexturedWindow, TheSampleIsDrawnWithItsTextures)
{
    namespace fs = std::filesystem;
    const fs::path samples = MESHLARK_SAMPLES;
    fs::copy(samples / "lark_camp.ogf", dir.file("lark_camp.ogf"));
    fs::copy(samples / "gamedata", dir.file("gamedata"), fs::copy_options::recursive);

    ViewerProcess viewer(x, dir.path, "lark_camp.ogf", GetParam());
    const std::string window = showViewerWindow(x);
    ASSERT_FALSE(window.empty()) << viewer.out() << viewer.err();
    const auto isGrass = [](Rgb p) { return p.g > p.r + 30 && p.g > p.b + 30; };
    const Screenshot shot = settledScreenshot(x, window);
    EXPECT_TRUE(closeWindow(x, window));
    EXPECT_EQ(viewer.waitForExit(), 0) << viewer.err();
    EXPECT_EQ(viewer.err().find("meshlark: texture"), std::string::npos) << viewer.err();
    EXPECT_GT(pixelFraction(shot, isGrass), 0.2);
    for (const char* name : {"ground", "crate", "metal", "glow", "fence"})
        EXPECT_TRUE(fileExists(dir.file("temp_tga/sample/sample_" + std::string(name) + ".tga"))) << name;
}

INSTANTIATE_TEST_SUITE_P(Drivers, TexturedWindow, testing::Values('d', 'a'), driverCase);

// The texture root comes from Brivane.cfg when both configuration files are
// there, and the line feed an editor leaves at its end is no part of it: the
// red texture is found under first/, and the blue one is looked for there
// too, not under second/ where it is.
TEST(ConfiguredTextureRoot, BrivaneWinsAndItsLineFeedIsDropped)
{
    XSession x;
    ASSERT_TRUE(x.started()) << x.failure;
    TempDir dir;
    writeFile(dir.file("wall.ogf"), twoColourWall());
    writeFile(dir.file("Brivane.cfg"), std::string("first\\\n"));
    writeFile(dir.file("Brivaner.cfg"), std::string("second\\"));
    ASSERT_EQ(makeDds(dir.file("first/test/red.dds"), "xc:#ff0000", "dxt1"), "");
    ASSERT_EQ(makeDds(dir.file("second/test/blue.dds"), "xc:#0000ff", "dxt1"), "");

    ViewerProcess viewer(x, dir.path, "wall.ogf", 'd');
    const std::string window = showViewerWindow(x);
    ASSERT_FALSE(window.empty()) << viewer.out() << viewer.err();
    const Screenshot shot = settledScreenshot(x, window);
    EXPECT_TRUE(closeWindow(x, window));
    EXPECT_EQ(viewer.waitForExit(), 0) << viewer.err();
    EXPECT_EQ(viewer.err(), "meshlark: texture test\\blue: no such file: first/test/blue.dds\n");
    EXPECT_GT(pixelFraction(shot, isRed), 0.3);
    EXPECT_EQ(pixelFraction(shot, isBlue), 0.0);
}

}  // namespace
