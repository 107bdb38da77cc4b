// Paths from game data: backslashes and case-insensitive lookup.
#include <gtest/gtest.h>

#include <cstdio>

#include "model/game_path.h"
#include "tests/support/run_program.h"

namespace {

// Each component of a path typed with backslashes and any letter case is matched to the name on
// disk, so the result carries the real spelling with forward slashes.
TEST(GamePath, FindsEachComponentWhateverItsCase)
{
    TempDir dir;
    writeFile(dir.file("GameData/Textures/prop/prop_Lampa_g.dds"), std::string("x"));
    const std::string actual = dir.file("GameData/Textures/prop/prop_Lampa_g.dds");
    EXPECT_EQ(resolveGamePath(dir.path + "/gamedata\\textures\\prop\\prop_Lampa_G.dds"), actual);
    EXPECT_EQ(resolveGamePath(dir.path + "\\GAMEDATA\\TEXTURES\\PROP\\PROP_LAMPA_G.DDS"), actual);
    EXPECT_EQ(resolveGamePath(actual), actual);
}

TEST(GamePath, ExactNameWinsAndAMissingComponentKeepsTheRestAsGiven)
{
    TempDir dir;
    writeFile(dir.file("a/Wall.dds"), std::string("upper"));
    writeFile(dir.file("a/wall.dds"), std::string("lower"));
    // With both Wall.dds and wall.dds on disk, the exact spelling is chosen over a
    // case-insensitive match.
    EXPECT_EQ(resolveGamePath(dir.path + "\\a\\wall.dds"), dir.file("a/wall.dds"));
    // "A" finds the folder a, but Missing does not exist, so it and x.dds keep the case as given.
    EXPECT_EQ(resolveGamePath(dir.path + "\\A\\Missing\\x.dds"), dir.file("a/Missing/x.dds"));
}

TEST(GamePath, RelativePathsResolveAgainstTheWorkingDirectory)
{
    TempDir dir;
    writeFile(dir.file("Brivane.CFG"), std::string("root"));
    const InWorkingDirectory inside(dir.path);
    // The answer stays relative, with no working-directory prefix.
    EXPECT_EQ(resolveGamePath("brivane.cfg"), "Brivane.CFG");
    // Opening resolves the name the same way first.
    FILE* opened = openGameFile("BRIVANE.cfg", "rb");
    EXPECT_NE(opened, nullptr);
    if (opened)
        fclose(opened);
}

}  // namespace
