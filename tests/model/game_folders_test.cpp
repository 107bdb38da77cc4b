// Game folders in layers: a mod over its base game, the texture root between
// them, the configuration file, and paths as modders type them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "model/game_folders.h"
#include "tests/support/run_program.h"

namespace {

// A mod and its base side by side, each with a texture and a motion file of
// the same name, and some files only in one of them.
struct ModOverBase {
    TempDir dir;
    ModOverBase()
    {
        writeFile(dir.file("mod/gamedata/meshes/monsters/zombi/zombi_1.ogf"), std::string("model"));
        writeFile(dir.file("mod/gamedata/textures/act/act_zombie.dds"), std::string("mod"));
        writeFile(dir.file("base/gamedata/textures/act/act_zombie.dds"), std::string("base"));
        writeFile(dir.file("base/gamedata/textures/act/act_eyes.dds"), std::string("base"));
        writeFile(dir.file("mod/gamedata/meshes/anims/zombie.omf"), std::string("mod"));
        writeFile(dir.file("base/gamedata/meshes/anims/zombie.omf"), std::string("base"));
        writeFile(dir.file("base/gamedata/meshes/anims/Crawl.omf"), std::string("base"));
        writeFile(dir.file("mod/gamedata/meshes/anims/walk.OMF"), std::string("mod"));
        writeFile(dir.file("base/gamedata/meshes/anims/WALK.omf"), std::string("base"));
    }
    GameFolders folders() const
    {
        return gameFoldersForModel(dir.file("mod/gamedata/meshes/monsters/zombi/zombi_1.ogf"),
                                   {dir.file("base/gamedata")});
    }
};

TEST(GameFolders, TheModsFileWinsAndTheBaseFillsTheGaps)
{
    const ModOverBase game;
    const GameFolders folders = game.folders();
    EXPECT_EQ(folders.ownGamedata, game.dir.file("mod/gamedata"));

    const GameFile edited = findGameFile(folders, GameSubfolder::Textures, "act\\act_zombie.dds");
    EXPECT_TRUE(edited.found);
    EXPECT_EQ(edited.path, game.dir.file("mod/gamedata/textures/act/act_zombie.dds"));
    EXPECT_EQ(edited.kind, GameLayerKind::Own);
    EXPECT_EQ(edited.layer, "");

    const GameFile gap = findGameFile(folders, GameSubfolder::Textures, "ACT\\Act_Eyes.dds");
    EXPECT_TRUE(gap.found);
    EXPECT_EQ(gap.path, game.dir.file("base/gamedata/textures/act/act_eyes.dds"));
    EXPECT_EQ(gap.kind, GameLayerKind::Base);
    EXPECT_EQ(gap.layer, "base game folder " + game.dir.file("base/gamedata"));

    const GameFile motion = findGameFile(folders, GameSubfolder::Meshes, "anims\\zombie.omf");
    EXPECT_EQ(motion.path, game.dir.file("mod/gamedata/meshes/anims/zombie.omf"));

    const GameFile none = findGameFile(folders, GameSubfolder::Textures, "act\\act_gone.dds");
    EXPECT_FALSE(none.found);
    EXPECT_EQ(none.path, game.dir.file("mod/gamedata/textures/act/act_gone.dds"));
    EXPECT_EQ(none.tried, game.dir.file("mod/gamedata/textures/act/act_gone.dds") + ", nor " +
                              game.dir.file("base/gamedata/textures/act/act_gone.dds"));
}

// A folder's files are those of every layer, a file of the same name (any
// case) in an earlier layer hiding the later one, in name order.
TEST(GameFolders, AFoldersFilesAreTheLayersTogether)
{
    const ModOverBase game;
    std::string tried;
    const std::vector<GameFile> files = gameFolderFiles(game.folders(), GameSubfolder::Meshes, "anims", ".omf", tried);
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].path, game.dir.file("base/gamedata/meshes/anims/Crawl.omf"));
    EXPECT_EQ(files[0].kind, GameLayerKind::Base);
    EXPECT_EQ(files[1].path, game.dir.file("mod/gamedata/meshes/anims/walk.OMF"));
    EXPECT_EQ(files[1].kind, GameLayerKind::Own);
    EXPECT_EQ(files[2].path, game.dir.file("mod/gamedata/meshes/anims/zombie.omf"));
    EXPECT_EQ(tried, game.dir.file("mod/gamedata/meshes/anims") + ", nor " + game.dir.file("base/gamedata/meshes/anims"));
}

// The texture root comes after the model's own folder and before the bases;
// an empty root is the working directory.
TEST(GameFolders, TheTextureRootComesAfterTheModelsOwnFolder)
{
    const ModOverBase game;
    writeFile(game.dir.file("root/act/act_zombie.dds"), std::string("root"));
    writeFile(game.dir.file("root/act/act_eyes.dds"), std::string("root"));
    GameFolders folders = game.folders();
    folders.textureRoot = game.dir.file("root\\");
    folders.withTextureRoot = true;
    EXPECT_EQ(findGameFile(folders, GameSubfolder::Textures, "act\\act_zombie.dds").kind, GameLayerKind::Own);
    const GameFile eyes = findGameFile(folders, GameSubfolder::Textures, "act\\act_eyes.dds");
    EXPECT_EQ(eyes.kind, GameLayerKind::TextureRoot);
    EXPECT_EQ(eyes.layer, "texture root " + game.dir.file("root\\"));
    // Meshes have no root.
    EXPECT_EQ(gameLayers(folders, GameSubfolder::Meshes).size(), 2u);

    const InWorkingDirectory inside(game.dir.file("root"));
    GameFolders bare;
    bare.withTextureRoot = true;
    EXPECT_EQ(findGameFile(bare, GameSubfolder::Textures, "act\\act_eyes.dds").path, "act/act_eyes.dds");
}

// Paths as modders type them: backslashes and any letter case lead to the
// model's gamedata folder; a model in no gamedata folder finds its motions
// under the meshes folder above it.
TEST(GameFolders, TheModelsOwnFolderIsFoundWhateverTheSpelling)
{
    const ModOverBase game;
    const InWorkingDirectory inside(game.dir.path);
    const char* spellings[] = {"mod/gamedata/meshes/monsters/zombi/zombi_1.ogf",
                               "MOD\\GAMEDATA\\meshes\\monsters\\zombi\\ZOMBI_1.ogf",
                               "mod\\GameData\\Meshes\\Monsters\\..\\monsters\\zombi\\Zombi_1.OGF"};
    for (const char* spelling : spellings) {
        EXPECT_EQ(gameFoldersForModel(spelling).ownGamedata, "mod/gamedata") << spelling;
        EXPECT_EQ(gamedataFolderOf(spelling), "mod/gamedata") << spelling;
    }
    writeFile(game.dir.file("loose/Meshes/wpn/ak.ogf"), std::string("model"));
    const GameFolders loose = gameFoldersForModel("LOOSE\\meshes\\wpn\\ak.ogf");
    EXPECT_EQ(loose.ownGamedata, "");
    EXPECT_EQ(loose.ownMeshes, "loose/Meshes");
    EXPECT_TRUE(gameLayers(loose, GameSubfolder::Textures).empty());
}

// Base folders: --gamedata first, then the configuration file's lines; a
// folder that does not exist is an error naming it.
TEST(GameFolders, BaseFoldersComeFromTheOptionsAndTheConfigurationFile)
{
    TempDir dir;
    writeFile(dir.file("games/soc/gamedata/textures/keep"), std::string());
    writeFile(dir.file("games/cs/GameData/meshes/keep"), std::string());
    writeFile(dir.file("home/mods/cop/gamedata/textures/keep"), std::string());
    writeFile(dir.file("config/meshlark/gamedata"),
              "# base games\n\n  " + dir.file("games/cs") + "  \r\n~/mods/cop/gamedata\n" + dir.file("games/soc/gamedata") + "\n");
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string savedConfig = oldConfig ? oldConfig : "";
    const bool hadConfig = oldConfig != nullptr;
    setenv("HOME", dir.file("home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);

    std::vector<std::string> bases;
    std::string problem;
    EXPECT_TRUE(settleBaseGameFolders({dir.file("games/soc/gamedata")}, bases, problem)) << problem;
    // The one given twice is searched once, where it was first named; the
    // game's folder stands for the gamedata folder in it.
    EXPECT_EQ(bases, (std::vector<std::string>{dir.file("games/soc/gamedata"), dir.file("games/cs/GameData"),
                                               dir.file("home/mods/cop/gamedata")}));

    EXPECT_FALSE(settleBaseGameFolders({dir.file("games/soc/gamedata"), dir.file("games/absent")}, bases, problem));
    EXPECT_EQ(problem, "--gamedata " + dir.file("games/absent") + ": no such folder");

    writeFile(dir.file("config/meshlark/gamedata"), "# base games\n" + dir.file("games/typo") + "\n");
    EXPECT_FALSE(settleBaseGameFolders({}, bases, problem));
    EXPECT_EQ(problem, dir.file("config/meshlark/gamedata") + " line 2: " + dir.file("games/typo") + ": no such folder");

    // Without XDG_CONFIG_HOME the file is under ~/.config.
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(gamedataConfigFile(), dir.file("home/.config/meshlark/gamedata"));
    EXPECT_TRUE(settleBaseGameFolders({}, bases, problem));
    EXPECT_TRUE(bases.empty());
    setenv("HOME", savedHome.c_str(), 1);
    if (hadConfig)
        setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
}

}  // namespace
