// Start-up: the real program's texts and exit codes, and the texture root.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "app/start_up.h"
#include "tests/support/run_program.h"

using namespace writer;

namespace {

// The whole usage text goes to standard output, two lines.
const char* const kUsage = "usage: meshlark meshfile.ext\nmeshfile.ext can be: xray ogf, object or orion msh\n";

// Counts newline characters, that is, complete lines.
size_t lineCount(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

TEST(StartUp, WithoutArgumentPrintsUsage)
{
    // Without a model argument: exit code 1, the usage on standard output, nothing on standard
    // error.
    const ProgramRun run = runProgram({MESHLARK_BIN});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, kUsage);
    EXPECT_EQ(run.err, "");
}

TEST(StartUp, RefusedModelPrintsErrorAndOneReasonLine)
{
    TempDir dir;
    // odd.ogf starts with a value the loader does not know; cut.ogf declares a 500-byte chunk but
    // holds only 10 bytes.
    writeFile(dir.file("odd.ogf"), u32(0xDEADBEEF) + u32(8) + zeros(8));
    writeFile(dir.file("cut.ogf"), ogfHeaderV4({0, 0, 0}, {1, 1, 1}, 1) + chunkDeclaring(9, 500, zeros(10)));
    struct Case {
        const char* file;
        const char* reason;
    };
    // Each refusal must name its reason: the failed open, the unknown value in hex, or the byte
    // offset where the data ran out.
    for (const Case& c : {Case{"missing.ogf", "cannot open"}, Case{"odd.ogf", "0xDEADBEEF"}, Case{"cut.ogf", "at byte 52"}}) {
        const ProgramRun run = runProgram({MESHLARK_BIN, c.file}, {dir.path, "", {}, 60});
        EXPECT_EQ(run.exitCode, 1) << c.file;
        EXPECT_EQ(run.out, std::string("Loading: ") + c.file + " ... ERROR\n");
        EXPECT_EQ(lineCount(run.err), 1u) << run.err;
        // rfind with a start of 0 checks the prefix: the program name, then the file name.
        EXPECT_EQ(run.err.rfind(std::string("meshlark: ") + c.file + ": ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    }
}

TEST(StartUp, OverLongModelPathIsRefused)
{
    // 260 characters is one too many: the program names the limit, exits 1 and prints nothing on
    // standard output.
    const std::string longPath(260, 'a');
    const ProgramRun run = runProgram({MESHLARK_BIN, longPath});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("260"), std::string::npos) << run.err;

    EXPECT_FALSE(copyModelPath(longPath.c_str()));
    EXPECT_TRUE(copyModelPath(longPath.substr(1).c_str()));
    // 259 characters are accepted and copied into modelPath whole.
    EXPECT_EQ(std::strlen(modelPath), 259u);
}

// Runs settleTextureRoot in a folder holding the given configuration files.
std::string textureRootWith(const std::vector<std::pair<std::string, std::string>>& files)
{
    // The temporary folder becomes the working directory only while settleTextureRoot runs; the
    // global textureRoot is copied out before the folder goes.
    TempDir dir;
    for (const auto& file : files)
        writeFile(dir.file(file.first), file.second);
    const InWorkingDirectory inside(dir.path);
    settleTextureRoot();
    return textureRoot;
}

TEST(StartUp, TextureRootComesFromTheFirstConfigurationFileFound)
{
    // Brivane.cfg is read before Brivaner.cfg; without either, the default root applies.
    EXPECT_EQ(textureRootWith({}), "gamedata\\textures\\");
    EXPECT_EQ(textureRootWith({{"Brivaner.cfg", "second\\"}}), "second\\");
    EXPECT_EQ(textureRootWith({{"Brivane.cfg", "first\\"}, {"Brivaner.cfg", "second\\"}}), "first\\");
    // An empty file gives an empty root, and a trailing space is kept.
    EXPECT_EQ(textureRootWith({{"Brivane.cfg", ""}}), "");
    EXPECT_EQ(textureRootWith({{"Brivane.cfg", "with space\\ "}}), "with space\\ ");
    // Trailing line breaks, as every editor writes them, are dropped.
    EXPECT_EQ(textureRootWith({{"Brivane.cfg", "D:\\game\\textures\\\r\n"}}), "D:\\game\\textures\\");
    EXPECT_EQ(textureRootWith({{"Brivane.cfg", "stop\0here"}}), "stop");
    // Over-long content is cut to its first 260 characters.
    EXPECT_EQ(textureRootWith({{"Brivane.cfg", std::string(300, 'r')}}), std::string(260, 'r'));
}

// A FIFO would block the open until a writer came: only regular files are read.
TEST(StartUp, ConfigurationFilesThatAreNoRegularFilesArePassedOver)
{
    TempDir dir;
    // A FIFO under the first name is skipped, so the root comes from the second file.
    ASSERT_EQ(::mkfifo(dir.file("Brivane.cfg").c_str(), 0600), 0);
    writeFile(dir.file("Brivaner.cfg"), std::string("second\\"));
    const InWorkingDirectory inside(dir.path);
    settleTextureRoot();
    EXPECT_STREQ(textureRoot, "second\\");
}

// The viewer's lookup: the model's own game folder first (found from a path
// typed with backslashes and any case), then the texture root of
// Brivane.cfg, then the base game folders.
TEST(StartUp, TheModelsOwnFolderWinsOverTheRootAndTheBaseFillsTheGaps)
{
    TempDir dir;
    for (const char* file : {"mod/gamedata/textures/act/zombie.dds", "root/act/zombie.dds", "root/act/eyes.dds",
                             "base/gamedata/textures/act/eyes.dds", "base/gamedata/textures/act/teeth.dds"})
        writeFile(dir.file(file), std::string("dds"));
    writeFile(dir.file("Brivane.cfg"), std::string("root/\n"));
    const InWorkingDirectory inside(dir.path);
    settleTextureRoot();
    // The global is set only for the lookup and cleared right after, so no other test sees it;
    // folders keeps what it needs.
    baseGameFolders = {"base/gamedata"};
    // A path in any case and with backslashes still leads to mod/gamedata.
    const GameFolders folders = modelTextureFolders("MOD\\GameData\\Meshes\\zombie.ogf");
    baseGameFolders.clear();
    // Zombie is in the model's folder and the root, eyes is in the root and the base, teeth only
    // in the base; the layer is empty for the model's own folder and otherwise names where the
    // file came from.
    const struct {
        const char* name;
        const char* path;
        const char* layer;
    } cases[] = {
        {"act\\zombie", "mod/gamedata/textures/act/zombie.dds", ""},
        {"act\\eyes", "root/act/eyes.dds", "texture root root/"},
        {"act\\teeth", "base/gamedata/textures/act/teeth.dds", "base game folder base/gamedata"},
    };
    for (const auto& c : cases) {
        const TextureSourceFile found = findTextureSource(c.name, folders);
        EXPECT_TRUE(found.exists) << c.name;
        EXPECT_EQ(found.path, c.path);
        EXPECT_EQ(found.layer, c.layer);
    }
}

}  // namespace
