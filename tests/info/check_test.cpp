// meshlark-info --check: a whole folder of models and their textures, as the
// real program reports it, and the pieces of the check on their own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "info/check_report.h"
#include "info/folder_check.h"
#include "info/json_text.h"
#include "tests/support/json_value.h"
#include "tests/support/run_program.h"
#include "writers/dds_writer.h"
#include "writers/object_writer.h"

using namespace writer;

namespace {

OgfMesh triangleWith(const std::string& texture)
{
    // One triangle in the z = 0 plane with normals along +z and corners at the origin, (1,0,0) and
    // (0,1,0).
    return OgfMesh{texture, "default", 0x112,
                   {{{0, 0, 0}, {0, 0, 1}, 0, 0}, {{1, 0, 0}, {0, 0, 1}, 1, 0}, {{0, 1, 0}, {0, 0, 1}, 0, 1}},
                   {0, 1, 2}, {0, 0, 0}, {1, 1, 0}, 1};
}

// A version-4 OGF model with one triangle per texture name.
Bytes ogfUsing(const std::vector<std::string>& textures)
{
    std::vector<Bytes> meshes;
    for (const std::string& texture : textures)
        meshes.push_back(ogfMeshV4(triangleWith(texture)));
    // With an empty texture list there are no meshes, which the checks report as a file holding no
    // triangles to draw.
    return ogfHeaderV4({0, 0, 0}, {1, 1, 1}, 1) + children(9, meshes);
}

// An object file of two triangles on one surface.
Bytes objectUsing(const std::string& texture)
{
    // Two triangles share the corners (1,0,0) and (0,1,0), and the expected report counts this
    // object as 4 vertices and 2 triangles.
    const std::vector<CornerVertex> corners = {{{0, 0, 0}, 0, 0}, {{1, 0, 0}, 1, 0}, {{0, 1, 0}, 0, 1},
                                               {{1, 1, 0}, 1, 1}, {{0, 1, 0}, 0, 1}, {{1, 0, 0}, 1, 0}};
    const ObjectMesh mesh = objectMeshOfCorners({0, 0, 0}, {1, 1, 0}, {{"glass", corners}});
    return objectFile({objectMesh(mesh)}, objectSurfaces(0x907, {{"glass", "models\\window", texture}}));
}

// Every file and folder under a folder.
std::vector<std::string> everythingUnder(const std::string& folder)
{
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        paths.push_back(entry.path().string());
    // The listing is sorted so that two listings compare equal whatever order the directory walk
    // yields.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// A solid 8×8 image compressed as DXT1 with 4 levels.
Bytes goodDds() { return dds::ddsFile(dds::solidImage(8, 8, {200, 100, 50, 255}), dds::Compression::Dxt1, 4); }

// A DDS file whose header declares 8 x 8 DXT1 pixels in all four levels but
// which holds only the first level's blocks.
Bytes cutDds()
{
    // The 8×8 level takes 4 blocks of 8 bytes, which makes 32; the 4×4, 2×2 and 1×1 levels add one
    // 8-byte block each, so the header declares 56, as the expected reports say.
    return dds::ddsHeader(dds::compressedFields(8, 8, 4, dds::Compression::Dxt1)) + zeros(32);
}

// Runs the real program; as root, as the user nobody, so that a file without
// read permission really cannot be read. nobody runs a copy of the program
// in the working folder, since the build folder may lie where nobody cannot go.
ProgramRun runInfo(std::vector<std::string> args, const std::string& workDir)
{
    std::vector<std::string> argv = {MESHLARK_INFO_BIN};
    if (::geteuid() == 0) {
        const std::string copy = workDir + "/meshlark-info-as-nobody";
        // The copy is made executable for everyone, since nobody neither owns it nor may run the
        // build folder's binary.
        std::filesystem::copy_file(MESHLARK_INFO_BIN, copy, std::filesystem::copy_options::overwrite_existing);
        ::chmod(copy.c_str(), 0755);
        // Uid and gid 65534 with no extra groups; the copy is passed as the program, followed by
        // the arguments.
        argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", copy};
    }
    argv.insert(argv.end(), args.begin(), args.end());
    ProgramOptions options;
    options.workDir = workDir;
    return runProgram(argv, options);
}

// A game folder with one of each thing a check has to tell apart.
struct GameFolder {
    TempDir dir;
    GameFolder()
    {
        ::chmod(dir.path.c_str(), 0755);
        const std::string meshes = dir.file("game/gamedata/meshes/");
        const std::string textures = dir.file("game/gamedata/textures/");
        writeFile(meshes + "good.ogf", ogfUsing({"wood\\plank"}));
        const Bytes whole = ogfUsing({"wood\\plank"});
        // The last 10 bytes are cut off, which gives the expected "declares 217 bytes but only 207
        // remain".
        writeFile(meshes + "Cut.OGF", Bytes(whole.begin(), whole.end() - 10));
        // Three meshes, one of them a missing texture, giving 3 meshes, 9 vertices and 3
        // triangles; wood\plank named twice still counts as one texture.
        writeFile(meshes + "missing.ogf", ogfUsing({"wood\\plank", "wood\\gone", "wood\\plank"}));
        writeFile(meshes + "broken_texture.ogf", ogfUsing({"wood\\broken"}));
        // The object names props\Lamp_Glass while the file is Props/lamp_glass.DDS, and the
        // expected report counts it as found, so case does not matter.
        writeFile(meshes + "props/lamp.object", objectUsing("props\\Lamp_Glass"));
        writeFile(meshes + "locked.ogf", ogfUsing({"wood\\plank"}));
        // Not a model: the expected reports list six files without it.
        writeFile(meshes + "notes.txt", std::string("not a model"));
        ::chmod((meshes + "locked.ogf").c_str(), 0);
        writeFile(textures + "wood/plank.dds", goodDds());
        writeFile(textures + "wood/broken.dds", cutDds());
        writeFile(textures + "Props/lamp_glass.DDS", goodDds());
    }
};

// Per model only what is about the model as a whole; textures and motion
// references in groups at the end, each once.
const std::string kExpectedHuman =
    "game/gamedata/meshes/Cut.OGF: chunk 0x9 declares 217 bytes but only 207 remain at byte 52\n"
    "game/gamedata/meshes/locked.ogf: cannot open: Permission denied\n"
    "\n"
    "kind           files  loaded  failed  meshes  vertices  triangles\n"
    "OGF version 4      4       3       1       5        15          5\n"
    "object             1       1       0       1         4          2\n"
    "unknown            1       0       1       0         0          0\n"
    "all                6       4       2       6        19          7\n"
    "\n"
    "textures: 4 referenced, 2 found, 1 missing, 1 damaged\n"
    "\n"
    "missing textures: 1\n"
    "  wood\\gone: 1 model: game/gamedata/meshes/missing.ogf\n"
    "\n"
    "damaged textures: 1\n"
    "  wood\\broken (game/gamedata/textures/wood/broken.dds holds 32 bytes of image data, its header declares 56): "
    "1 model: game/gamedata/meshes/broken_texture.ogf\n"
    "\n"
    "by game folder:\n"
    "  game/gamedata: 6 files, 4 loaded, 2 failed, 1 missing textures, 1 damaged, 0 unresolved motion references\n";

// With --verbose, every model's lines come first, as they always did.
const std::string kExpectedVerboseLines =
    "game/gamedata/meshes/Cut.OGF: chunk 0x9 declares 217 bytes but only 207 remain at byte 52\n"
    "game/gamedata/meshes/broken_texture.ogf: texture wood\\broken: game/gamedata/textures/wood/broken.dds holds "
    "32 bytes of image data, its header declares 56\n"
    "game/gamedata/meshes/locked.ogf: cannot open: Permission denied\n"
    "game/gamedata/meshes/missing.ogf: texture wood\\gone: no such file: game/gamedata/textures/wood/gone.dds, nor "
    "gamedata/textures/wood/gone.dds\n"
    "\n";

TEST(Check, AFolderWithEveryKindOfProblemIsToldExactly)
{
    const GameFolder game;
    const ProgramRun human = runInfo({"--check", "game/gamedata/meshes"}, game.dir.path);
    // Any problem in the folder makes the exit code 1.
    EXPECT_EQ(human.exitCode, 1) << human.err;
    EXPECT_EQ(human.out, kExpectedHuman);
    EXPECT_EQ(human.err, "");
    const ProgramRun verbose = runInfo({"--check", "--verbose", "game/gamedata/meshes"}, game.dir.path);
    EXPECT_EQ(verbose.exitCode, 1) << verbose.err;
    EXPECT_EQ(verbose.out.substr(0, kExpectedVerboseLines.size()), kExpectedVerboseLines);
    // From the kind table on, the verbose output equals the plain report.
    EXPECT_EQ(verbose.out.substr(verbose.out.find("\nkind ") + 1), kExpectedHuman.substr(kExpectedHuman.find("\nkind ") + 1));

    const ProgramRun json = runInfo({"--json", "--check", "game/gamedata/meshes"}, game.dir.path);
    EXPECT_EQ(json.exitCode, 1) << json.err;
    const std::string m = "{\"path\":\"game/gamedata/meshes/";
    // Files come in byte order of their paths, so Cut.OGF with its capital C comes before
    // broken_texture.ogf; the backslashes appear doubled because JSON escapes them.
    EXPECT_EQ(json.out,
              "{\"files\":[" + m +
                  "Cut.OGF\",\"kind\":\"OGF version 4\",\"loaded\":false,\"meshes\":0,\"vertices\":0,\"triangles\":0,"
                  "\"problems\":[\"chunk 0x9 declares 217 bytes but only 207 remain at byte 52\"]}," +
                  m +
                  "broken_texture.ogf\",\"kind\":\"OGF version 4\",\"loaded\":true,\"meshes\":1,\"vertices\":3,"
                  "\"triangles\":1,\"problems\":[\"texture wood\\\\broken: game/gamedata/textures/wood/broken.dds "
                  "holds 32 bytes of image data, its header declares 56\"]}," +
                  m +
                  "good.ogf\",\"kind\":\"OGF version 4\",\"loaded\":true,\"meshes\":1,\"vertices\":3,\"triangles\":1,"
                  "\"problems\":[]}," +
                  m +
                  "locked.ogf\",\"kind\":\"unknown\",\"loaded\":false,\"meshes\":0,\"vertices\":0,\"triangles\":0,"
                  "\"problems\":[\"cannot open: Permission denied\"]}," +
                  m +
                  "missing.ogf\",\"kind\":\"OGF version 4\",\"loaded\":true,\"meshes\":3,\"vertices\":9,"
                  "\"triangles\":3,\"problems\":[\"texture wood\\\\gone: no such file: "
                  "game/gamedata/textures/wood/gone.dds, nor gamedata/textures/wood/gone.dds\"]}," +
                  m +
                  "props/lamp.object\",\"kind\":\"object\",\"loaded\":true,\"meshes\":1,\"vertices\":4,"
                  "\"triangles\":2,\"problems\":[]}],"
                  "\"totals\":{\"files\":6,\"loaded\":4,\"failed\":2,\"meshes\":6,\"vertices\":19,\"triangles\":7,"
                  "\"texturesReferenced\":4,\"texturesFound\":2,\"texturesMissing\":1,\"texturesDamaged\":1},"
                  "\"groups\":{\"missingTextures\":[{\"texture\":\"wood\\\\gone\",\"count\":1,\"models\":["
                  "\"game/gamedata/meshes/missing.ogf\"]}],\"damagedTextures\":[{\"texture\":\"wood\\\\broken\","
                  "\"problem\":\"game/gamedata/textures/wood/broken.dds holds 32 bytes of image data, its header "
                  "declares 56\",\"count\":1,\"models\":[\"game/gamedata/meshes/broken_texture.ogf\"]}],"
                  "\"unresolvedMotionReferences\":[],\"layers\":[],\"folders\":[{\"folder\":\"game/gamedata\","
                  "\"files\":6,\"loaded\":4,\"failed\":2,\"missingTextures\":1,\"damagedTextures\":1,"
                  "\"unresolvedMotionReferences\":0}]}}\n");
}

// A folder where all is well: exit code 0, nothing on standard error (it is
// no terminal), and nothing written anywhere.
TEST(Check, ASoundFolderExitsZeroAndWritesNothing)
{
    TempDir dir;
    writeFile(dir.file("mod/gamedata/meshes/a.ogf"), ogfUsing({"wood\\plank"}));
    writeFile(dir.file("mod/gamedata/textures/wood/plank.dds"), goodDds());
    const std::vector<std::string> listedBefore = everythingUnder(dir.path);
    // The seven entries are mod, gamedata, meshes, a.ogf, textures, wood and plank.dds.
    ASSERT_EQ(listedBefore.size(), 7u);
    ProgramOptions inFolder;
    inFolder.workDir = dir.path;
    // Runs directly rather than through runInfo, since every file here is readable.
    const ProgramRun run = runProgram({MESHLARK_INFO_BIN, "--check", "mod/gamedata"}, inFolder);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("textures: 1 referenced, 1 found, 0 missing, 0 damaged\n"), std::string::npos) << run.out;
    // The second listing must equal the first, so the check created no file.
    EXPECT_EQ(everythingUnder(dir.path), listedBefore);
}

// Folders that cannot be looked into are a line each, and the check goes on.
TEST(Check, FoldersThatCannotBeWalkedAreLinesAndTheCheckGoesOn)
{
    TempDir dir;
    ::chmod(dir.path.c_str(), 0755);
    // Empty models give the "no triangles" warning lines expected below.
    writeFile(dir.file("mod/a.ogf"), ogfUsing({}));
    writeFile(dir.file("mod/sub/b.ogf"), ogfUsing({}));
    writeFile(dir.file("mod/closed/c.ogf"), ogfUsing({}));
    ::chmod(dir.file("mod/closed").c_str(), 0);
    // up points back at mod, so following it would walk the tree again.
    ASSERT_EQ(::symlink("..", dir.file("mod/sub/up").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere.ogf", dir.file("mod/dangling.ogf").c_str()), 0);
    ASSERT_EQ(::mkfifo(dir.file("mod/pipe.ogf").c_str(), 0644), 0);

    const ProgramRun run = runInfo({"--check", "mod", "--textures", "."}, dir.path);
    ::chmod(dir.file("mod/closed").c_str(), 0755);
    EXPECT_EQ(run.exitCode, 1);
    // Only the output up to the first blank line holds the per-file lines, in path order.
    EXPECT_EQ(run.out.substr(0, run.out.find("\n\n") + 1),
              "mod/a.ogf: warning: the file holds no triangles to draw\n"
              "mod/closed: cannot read the folder: Permission denied\n"
              "mod/dangling.ogf: cannot be read: No such file or directory\n"
              "mod/pipe.ogf: not a regular file\n"
              "mod/sub/b.ogf: warning: the file holds no triangles to draw\n"
              "mod/sub/up: a symbolic link to a folder checked already, mod\n");
    // Only a.ogf and b.ogf load; c.ogf inside the closed folder is never counted.
    EXPECT_NE(run.out.find("\nOGF version 4      2       2       0"), std::string::npos) << run.out;
}

TEST(Check, UsageErrorsExitTwo)
{
    TempDir dir;
    writeFile(dir.file("model.ogf"), ogfUsing({}));
    // Cases: no arguments, --check without a folder, an absent folder, a file given to --check, an
    // unknown option, --textures without --check, two folders, and --version with a file.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--check"},
        {"--check", dir.file("absent")},
        {"--check", dir.file("model.ogf")},
        {"--frobnicate", dir.file("model.ogf")},
        {"--textures", dir.path, dir.file("model.ogf")},
        {"--check", dir.path, dir.path},
        {"--version", dir.file("model.ogf")},
    };
    for (const std::vector<std::string>& args : cases) {
        std::vector<std::string> argv = {MESHLARK_INFO_BIN};
        argv.insert(argv.end(), args.begin(), args.end());
        const ProgramRun run = runProgram(argv);
        EXPECT_EQ(run.exitCode, 2) << testing::PrintToString(args);
        EXPECT_EQ(run.out, "") << testing::PrintToString(args);
        EXPECT_NE(run.err.find("usage: meshlark-info [--json] FILE\n"), std::string::npos) << run.err;
    }
    EXPECT_NE(runProgram({MESHLARK_INFO_BIN, "--check", dir.file("absent")}).err.find("absent: no such folder"),
              std::string::npos);
    const ProgramRun help = runProgram({MESHLARK_INFO_BIN, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    // rfind from position 0 tests whether the help text starts with both usage lines.
    EXPECT_EQ(help.out.rfind("usage: meshlark-info [--json] FILE\n       meshlark-info --check", 0), 0u) << help.out;
    const ProgramRun version = runProgram({MESHLARK_INFO_BIN, "--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "meshlark-info " MESHLARK_VERSION "\n");
}

// On a terminal, one line that updates itself shows the files done and the
// current one, and is cleared at the end; script(1) gives the program a terminal.
TEST(Check, ProgressIsShownOnlyOnATerminal)
{
    TempDir dir;
    writeFile(dir.file("mod/only.ogf"), ogfUsing({}));
    // Standard output goes to /dev/null inside the command, so what script records comes only from
    // what reaches the terminal otherwise.
    const std::string command = std::string(MESHLARK_INFO_BIN) + " --check --textures . " + dir.file("mod") + " >/dev/null";
    // script -q is quiet, -f flushes, -e returns the child's exit code, and -c runs the command;
    // its own log goes to /dev/null.
    const ProgramRun run = runProgram({"/usr/bin/script", "-qfec", command, "/dev/null"});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("\r\033[K"), std::string::npos) << testing::PrintToString(run.out);
    // The last four bytes are carriage return, ESC, "[" and "K", so the progress line is cleared
    // as the final output.
    EXPECT_EQ(run.out.substr(run.out.size() - 4), "\r\033[K") << testing::PrintToString(run.out);
}

TEST(Check, TextureRootIsGivenOrBesideGamedataOrTheViewers)
{
    TempDir dir;
    writeFile(dir.file("Game/GameData/Meshes/Weapons/keep"), std::string());
    writeFile(dir.file("plain/meshes/keep"), std::string());
    writeFile(dir.file("Brivane.cfg"), std::string("D:\\configured\\\n"));
    const InWorkingDirectory inside(dir.path);
    // Meshes folders map to the textures folder beside gamedata, in any case and keeping the
    // input's spelling; a given root gains "/" unless it already ends in a backslash; without
    // gamedata the root configured in the .cfg file above is used.
    const std::pair<std::pair<std::string, std::string>, std::string> cases[] = {
        {{"Game/GameData/Meshes/Weapons", ""}, "Game/GameData/textures/"},
        {{"Game/GameData", ""}, "Game/GameData/textures/"},
        {{dir.file("Game/GameData/Meshes"), ""}, dir.file("Game/GameData/textures/")},
        {{"Game/GameData/Meshes/../Meshes", ""}, "Game/GameData/textures/"},
        {{"Game/GameData/Meshes", "elsewhere"}, "elsewhere/"},
        {{"Game/GameData/Meshes", "elsewhere\\"}, "elsewhere\\"},
        {{"plain/meshes", ""}, "D:\\configured\\"},
    };
    for (const auto& [input, root] : cases)
        EXPECT_EQ(chooseTextureRoot(input.first, input.second), root) << input.first;
    const InWorkingDirectory deeper(dir.file("Game/GameData/Meshes/Weapons"));
    // From inside Weapons, "." resolves two levels up to the textures folder beside Meshes.
    EXPECT_EQ(chooseTextureRoot(".", ""), "../../textures/");
}

// A folder holding several game folders (a mods folder): each model's
// textures are looked up beside its own gamedata folder, names that differ
// only in case are one texture, and the same name in two game folders is two.
TEST(Check, EachModelFindsItsTexturesInItsOwnGameFolder)
{
    TempDir dir;
    writeFile(dir.file("mods/one/gamedata/meshes/a.ogf"), ogfUsing({"wpn\\ak", "prop\\prop_Lampa_G"}));
    writeFile(dir.file("mods/one/gamedata/meshes/deeper/b.ogf"), ogfUsing({"prop\\prop_lampa_g", "PROP\\Prop_Lampa_G"}));
    writeFile(dir.file("mods/two/GameData/meshes/c.ogf"), ogfUsing({"wpn\\ak", "prop\\prop_lampa_g"}));
    writeFile(dir.file("mods/one/gamedata/textures/wpn/ak.dds"), goodDds());
    writeFile(dir.file("mods/two/GameData/textures/prop/PROP_LAMPA_G.dds"), goodDds());
    CheckOptions options;
    options.folder = dir.file("mods");
    const FolderCheck check = checkFolder(options);
    EXPECT_EQ(check.totals.loaded, 3u);
    // There are two textures per game folder: within one, the three spellings of prop_lampa_g are
    // one texture, so one and two give 2 + 2 = 4.
    EXPECT_EQ(check.totals.texturesReferenced, 4u);
    EXPECT_EQ(check.totals.texturesFound, 2u);
    // Missing are prop_lampa_g in one and wpn\ak in two, since neither game folder lends its
    // textures to the other.
    EXPECT_EQ(check.totals.texturesMissing, 2u);
    ASSERT_EQ(check.files.size(), 3u);
    EXPECT_EQ(check.files[0].textureRoot, dir.file("mods/one/gamedata/textures/"));
    // Files come in path order a, deeper/b, c, so index 2 is c in game folder two.
    EXPECT_EQ(check.files[2].textureRoot, dir.file("mods/two/GameData/textures/"));
    EXPECT_EQ(check.files[2].missingTextures, std::vector<std::string>{"wpn\\ak"});
    ASSERT_EQ(check.files[2].groupedProblems.size(), 1u);
    // Only the start is compared, since the second place looked in ("nor ...") follows.
    EXPECT_EQ(check.files[2].groupedProblems[0].rfind("texture wpn\\ak: no such file: " +
                                                          dir.file("mods/two/GameData/textures/wpn/ak.dds") + ", nor ",
                                                      0),
              0u)
        << check.files[2].groupedProblems[0];

    // --textures DIR still serves every model.
    writeFile(dir.file("shared/wpn/ak.dds"), goodDds());
    options.givenTextures = dir.file("shared");
    const FolderCheck given = checkFolder(options);
    // With one root for every model, names merge across game folders: wpn\ak and prop_lampa_g give
    // 2, and only ak exists in shared.
    EXPECT_EQ(given.totals.texturesReferenced, 2u);
    EXPECT_EQ(given.totals.texturesFound, 1u);
}

// Many files on several workers give the same account, in the same order,
// as one worker.
TEST(Check, WorkersDoNotChangeTheAccount)
{
    TempDir dir;
    for (int i = 0; i < 60; ++i) {
        const std::string name = dir.file("mod/" + std::to_string(i % 7) + "/m" + std::to_string(i) + ".ogf");
        // Every fifth file is three junk bytes, so 12 of the 60 fail; the others use textures t\0
        // to t\3.
        writeFile(name, i % 5 == 0 ? Bytes{1, 2, 3} : ogfUsing({"t\\" + std::to_string(i % 4)}));
    }
    writeFile(dir.file("tex/t/1.dds"), goodDds());
    writeFile(dir.file("tex/t/2.dds"), cutDds());
    CheckOptions options;
    options.folder = dir.file("mod");
    options.givenTextures = dir.file("tex/");
    options.workers = 1;
    const FolderCheck one = checkFolder(options);
    options.workers = 4;
    const FolderCheck four = checkFolder(options);
    // Comparing the whole JSON report also checks the file order.
    EXPECT_EQ(jsonReport(four), jsonReport(one));
    EXPECT_EQ(one.totals.files, 60u);
    EXPECT_EQ(one.totals.failed, 12u);
    EXPECT_EQ(one.totals.texturesReferenced, 4u);
    EXPECT_EQ(one.totals.texturesDamaged, 1u);
    // t\1 is found, t\2 is damaged, and t\0 and t\3 are missing.
    EXPECT_EQ(one.totals.texturesMissing, 2u);
    EXPECT_FALSE(everythingIsWell(one));
}

TEST(JsonText, KeepsUtf8AndEscapesEverythingElse)
{
    EXPECT_EQ(jsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(jsonString("line\nbreak\x7f"), "\"line\\u000Abreak\\u007F\"");
    EXPECT_EQ(jsonString("\xD0\xB4\xD0\xB0 \xE2\x82\xAC \xF0\x9F\x98\x80"), "\"\xD0\xB4\xD0\xB0 \xE2\x82\xAC \xF0\x9F\x98\x80\"");
    EXPECT_EQ(jsonString("pl\xE4nk \xD0 \xC0\x80 \xED\xA0\x80 \xE2\x82"),
              "\"pl\\u00E4nk \\u00D0 \\u00C0\\u0080 \\u00ED\\u00A0\\u0080 \\u00E2\\u0082\"");
}

}  // namespace

namespace {

// The real files beside the project: each missing texture is one line of its
// group, with its count of models, and the JSON holds the same groups with
// every model.
TEST(Check, RealFilesTellEachMissingTextureOnce)
{
    const std::string real = MESHLARK_REAL_FILES;
    if (!std::filesystem::exists(real + "/gamedata"))
        GTEST_SKIP() << "no real files in " << real;
    ProgramOptions options;
    // The configuration folder points at a path that does not exist, so the tester's own settings
    // play no part.
    options.env = {"XDG_CONFIG_HOME=/nonexistent"};
    const ProgramRun human = runProgram({MESHLARK_INFO_BIN, "--check", real}, options);
    const ProgramRun json = runProgram({MESHLARK_INFO_BIN, "--check", "--json", real}, options);
    ASSERT_EQ(human.exitCode, json.exitCode);
    JsonValue parsed;
    std::string error;
    ASSERT_TRUE(parseJson(json.out, parsed, error)) << error;
    const JsonValue& missing = parsed["groups"]["missingTextures"];
    ASSERT_GT(missing.size(), 0u);
    EXPECT_NE(human.out.find("\nmissing textures: " + std::to_string(missing.size()) + "\n"), std::string::npos)
        << human.out;
    // Starting far above any count lets the first group pass, then each count must not exceed the
    // one before it.
    double previous = 1e9;
    for (const JsonValue& group : missing.items) {
        EXPECT_EQ(group["count"].number, group["models"].size());
        EXPECT_LE(group["count"].number, previous) << "most used first";
        previous = group["count"].number;
        // The human line shows an empty name as "(an empty name)", uses singular or plural, and
        // names the first model.
        const std::string line = "\n  " + (group["texture"].text.empty() ? "(an empty name)" : group["texture"].text) +
                                 ": " + std::to_string(group["models"].size()) +
                                 (group["models"].size() == 1 ? " model: " : " models: ") + group["models"][0].text;
        const size_t at = human.out.find(line);
        EXPECT_NE(at, std::string::npos) << line << "\n" << human.out;
        // A second search from just past the first match must fail, so each group's line appears
        // once.
        EXPECT_EQ(human.out.find(line, at + 1), std::string::npos) << "once: " << line;
    }
    // Per model, texture lines only with --verbose.
    EXPECT_EQ(human.out.find(": texture "), std::string::npos) << human.out;
    const ProgramRun verbose = runProgram({MESHLARK_INFO_BIN, "--check", "--verbose", real}, options);
    EXPECT_NE(verbose.out.find(": texture "), std::string::npos) << verbose.out;
}

}  // namespace
