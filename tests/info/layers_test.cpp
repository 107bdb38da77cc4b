// A mod over its base game, as the real programs see it: --gamedata and the
// configuration file, the report naming the layer each file came from,
// folders that do not exist, paths typed with backslashes, long lines on a
// terminal.
#include <gtest/gtest.h>

#include "info/check_report.h"
#include "tests/support/json_value.h"
#include "tests/support/run_program.h"
#include "writers/dds_writer.h"
#include "writers/skeleton_writer.h"

using namespace writer;

namespace {

// Lays out a mod folder and a base game folder in a temporary directory, then runs the info
// program and the viewer as child processes and checks their reports, exit codes and JSON. The
// helpers write one-triangle static models naming given textures, a skinned model with three
// motion references, a solid-colour DDS texture and a one-motion file. ModOverBase places these so
// each kind of lookup has a case: found in the mod, found only in the base, and found nowhere. It
// also runs the info program from that directory with an environment that hides the test user's
// configuration. The tests compare runs with and without the base layer, and cover folder errors,
// typed paths and line cutting.
OgfMesh triangleWith(const std::string& texture)
{
    return OgfMesh{texture, "default", 0x112,
                   {{{0, 0, 0}, {0, 0, 1}, 0, 0}, {{1, 0, 0}, {0, 0, 1}, 1, 0}, {{0, 1, 0}, {0, 0, 1}, 0, 1}},
                   {0, 1, 2}, {0, 0, 0}, {1, 1, 0}, 1};
}

// Each texture name gives one mesh, in order, as children under chunk id 9 after a version 4
// header, so three names give three meshes and three texture references.
Bytes ogfUsing(const std::vector<std::string>& textures)
{
    std::vector<Bytes> meshes;
    for (const std::string& texture : textures)
        meshes.push_back(ogfMeshV4(triangleWith(texture)));
    return ogfHeaderV4({0, 0, 0}, {1, 1, 1}, 1) + children(9, meshes);
}

// Every texture in the layout gets these same bytes, so every texture that is found decodes, and
// the damaged count stays at 0 in each report.
Bytes goodDds() { return dds::ddsFile(dds::solidImage(8, 8, {200, 100, 50, 255}), dds::Compression::Dxt1, 4); }

// One motion under the given name, with one still track; the name the tests read back tells which
// layer's file was loaded: mod_walk from the mod, base_walk from the base.
Bytes motionFile(const std::string& motion)
{
    TrackSpec still;
    still.flags = 2;
    still.rotations = {rotationKey({0, 0, 1}, 0)};
    MotionDefinitionSpec definition;
    definition.name = motion;
    return omfFile(motionParams(4, {{"default", {{"root", 0}}}}, {definition}), {MotionSpec{motion, 2, {still}, {}}});
}

// One bone and three vertices bound to it, with three motion references chosen so that
// anims\zombie resolves in the mod, anims\crawl only in the base, and anims\gone nowhere.
Bytes zombieModel()
{
    const std::vector<SkinnedVertex> vertices(3, SkinnedVertex{Vertex{{0, 0, 0}, {0, 1, 0}, 0, 0}, {0}, {1}});
    return skeletonModelV4({ogfSkinnedMeshV4(1, vertices, {0, 1, 2})}, {{"root", "", {0, 0, 0}, {0, 0, 0}}},
                           countedReferences({"anims\\zombie", "anims\\crawl", "anims\\gone"}));
}

// A mod and its base side by side: a texture and a motion file of the same
// name in each, one of each only in the base, and one of each in neither.
struct ModOverBase {
    TempDir dir;
    // Texture references add up to 4: crate.ogf names zombie, eyes and gone, and the skinned model
    // names skin. The mod alone holds zombie and skin, giving 2 found. The base adds eyes, giving
    // 3 found. Nothing holds gone.
    ModOverBase()
    {
        writeFile(dir.file("mod/gamedata/meshes/monsters/zombie.ogf"), zombieModel());
        writeFile(dir.file("mod/gamedata/meshes/props/crate.ogf"), ogfUsing({"act\\zombie", "act\\eyes", "act\\gone"}));
        writeFile(dir.file("mod/gamedata/textures/act/zombie.dds"), goodDds());
        writeFile(dir.file("mod/gamedata/textures/act/skin.dds"), goodDds());  // the skinned model's
        writeFile(dir.file("base/gamedata/textures/act/zombie.dds"), goodDds());
        writeFile(dir.file("base/gamedata/textures/act/eyes.dds"), goodDds());
        writeFile(dir.file("mod/gamedata/meshes/anims/zombie.omf"), motionFile("mod_walk"));
        writeFile(dir.file("base/gamedata/meshes/anims/zombie.omf"), motionFile("base_walk"));
        writeFile(dir.file("base/gamedata/meshes/anims/crawl.omf"), motionFile("crawl"));
    }
    std::string base() const { return dir.file("base/gamedata"); }
    // Runs from the temporary directory, so relative paths such as mod/gamedata resolve there. A
    // non-empty env replaces the default whole, so a caller passing its own environment must place
    // or hide the configuration itself.
    ProgramRun info(const std::vector<std::string>& args, std::vector<std::string> env = {}) const
    {
        std::vector<std::string> argv = {MESHLARK_INFO_BIN};
        argv.insert(argv.end(), args.begin(), args.end());
        ProgramOptions options;
        options.workDir = dir.path;
        // No configuration file of the user running the tests.
        if (env.empty())
            env = {"XDG_CONFIG_HOME=" + dir.file("no-config")};
        options.env = env;
        return runProgram(argv, options);
    }
};

JsonValue parsed(const std::string& text)
{
    JsonValue value;
    std::string error;
    EXPECT_TRUE(parseJson(text, value, error)) << error << "\n" << text;
    return value;
}

TEST(Layers, TheModsFilesWinTheBaseFillsTheGapsAndTheCheckNamesTheLayer)
{
    const ModOverBase game;
    // With the mod alone, eyes and crawl are unfound as well as gone, so 2 of 4 textures and 2 of
    // 3 motion references fail.
    const ProgramRun alone = game.info({"--check", "mod/gamedata"});
    EXPECT_EQ(alone.exitCode, 1);
    EXPECT_NE(alone.out.find("textures: 4 referenced, 2 found, 2 missing, 0 damaged\n"), std::string::npos) << alone.out;
    EXPECT_NE(alone.out.find("skeletons: 1 models, 3 motion references, 2 unresolved"), std::string::npos) << alone.out;

    // With the base named by --gamedata, only act\gone and anims\gone stay unfound, and each
    // report group names the single model that refers to it.
    const ProgramRun layered = game.info({"--check", "--gamedata", "base/gamedata", "mod/gamedata"});
    EXPECT_EQ(layered.exitCode, 1);
    EXPECT_NE(layered.out.find("textures: 4 referenced, 3 found, 1 missing, 0 damaged\n"), std::string::npos)
        << layered.out;
    EXPECT_NE(layered.out.find("skeletons: 1 models, 3 motion references, 1 unresolved"), std::string::npos) << layered.out;
    EXPECT_NE(layered.out.find("\nmissing textures: 1\n  act\\gone: 1 model: mod/gamedata/meshes/props/crate.ogf\n"),
              std::string::npos)
        << layered.out;
    EXPECT_NE(layered.out.find("\nunresolved motion references: 1\n  anims\\gone: 1 model: "
                               "mod/gamedata/meshes/monsters/zombie.ogf\n"),
              std::string::npos)
        << layered.out;
    // The layer summary counts only what came from a folder other than the model's own: eyes.dds
    // and crawl.omf, one of each. zombie.dds and zombie.omf also exist in the base, but the mod's
    // copies win and are not counted.
    EXPECT_NE(layered.out.find("\nfound in other layers than the models' own game folders:\n  base game folder "
                               "base/gamedata: 1 texture, 1 motion file\n"),
              std::string::npos)
        << layered.out;

    const ProgramRun verbose = game.info({"--check", "--verbose", "--gamedata", "base/gamedata", "mod/gamedata"});
    EXPECT_NE(verbose.out.find("mod/gamedata/meshes/props/crate.ogf: texture act\\eyes: "
                               "base/gamedata/textures/act/eyes.dds, from the base game folder base/gamedata\n"),
              std::string::npos)
        << verbose.out;
    EXPECT_NE(verbose.out.find("mod/gamedata/meshes/monsters/zombie.ogf: motion file: "
                               "base/gamedata/meshes/anims/crawl.omf, from the base game folder base/gamedata\n"),
              std::string::npos)
        << verbose.out;
    // The mod's own texture of the same name is no line: it is the model's own.
    EXPECT_EQ(verbose.out.find("act\\zombie"), std::string::npos) << verbose.out;

    // files[1] is expected to be props/crate.ogf, after monsters/zombie.ogf, which is the order of
    // the paths when sorted.
    const JsonValue json = parsed(game.info({"--check", "--json", "--gamedata", "base/gamedata", "mod/gamedata"}).out);
    const JsonValue& crate = json["files"][1];
    EXPECT_EQ(crate["path"].text, "mod/gamedata/meshes/props/crate.ogf");
    ASSERT_EQ(crate["otherLayers"].size(), 1u);
    EXPECT_EQ(crate["otherLayers"][0]["file"].text, "base/gamedata/textures/act/eyes.dds");
    EXPECT_EQ(crate["otherLayers"][0]["layer"].text, "base game folder base/gamedata");
    EXPECT_EQ(json["groups"]["layers"][0]["textures"].number, 1);
    EXPECT_EQ(json["groups"]["layers"][0]["motionFiles"].number, 1);
    EXPECT_EQ(json["groups"]["missingTextures"][0]["texture"].text, "act\\gone");
}

TEST(Layers, AModelsMotionsComeFromTheModThenTheBase)
{
    const ModOverBase game;
    const JsonValue json =
        parsed(game.info({"--json", "--gamedata", game.base(), "mod/gamedata/meshes/monsters/zombie.ogf"}).out);
    ASSERT_EQ(json["motionReferences"].size(), 3u);
    // Both layers hold anims/zombie.omf; the mod's wins, stays as typed relative to the working
    // directory, and supplies mod_walk rather than base_walk.
    EXPECT_EQ(json["motionReferences"][0]["file"].text, "mod/gamedata/meshes/anims/zombie.omf");
    // The base's file is reported under an absolute path because game.base() is absolute.
    EXPECT_EQ(json["motionReferences"][1]["file"].text, game.dir.file("base/gamedata/meshes/anims/crawl.omf"));
    EXPECT_TRUE(json["motionReferences"][2]["file"].isNull());
    // Two motions, not three: the unresolved reference adds none, and base_walk is shadowed by the
    // mod's file.
    ASSERT_EQ(json["motions"].size(), 2u);
    EXPECT_EQ(json["motions"][0]["name"].text, "mod_walk");
    EXPECT_EQ(json["motions"][1]["name"].text, "crawl");
}

// The configuration file gives what --gamedata gives; --gamedata comes first.
TEST(Layers, TheConfigurationFileAndTheOptionGiveTheSameResult)
{
    const ModOverBase game;
    // One folder per line; the leading # line is skipped, or the output could not equal the
    // --gamedata run.
    writeFile(game.dir.file("config/meshlark/gamedata"), "# the base game\n" + game.base() + "\n");
    const std::vector<std::string> config = {"XDG_CONFIG_HOME=" + game.dir.file("config")};
    const std::vector<std::string> model = {"--json", "mod/gamedata/meshes/monsters/zombie.ogf"};
    const ProgramRun option = game.info({"--json", "--gamedata", game.base(), model[1]});
    const ProgramRun file = game.info(model, config);
    EXPECT_EQ(option.exitCode, 0) << option.err;
    // Standard output and error must match byte for byte, so a base from the file is reported
    // under the same path text as the same base given by the option.
    EXPECT_EQ(file.out, option.out);
    EXPECT_EQ(file.err, option.err);
    const ProgramRun checkOption = game.info({"--check", "--json", "--gamedata", game.base(), "mod"});
    const ProgramRun checkFile = game.info({"--check", "--json", "mod"}, config);
    EXPECT_EQ(checkFile.out, checkOption.out);

    // HOME's .config serves when XDG_CONFIG_HOME is not set.
    writeFile(game.dir.file("home/.config/meshlark/gamedata"), game.base() + "\n");
    // An empty XDG_CONFIG_HOME is treated like an unset one, so the lookup falls back to HOME's
    // .config folder.
    const ProgramRun home = game.info(model, {"HOME=" + game.dir.file("home"), "XDG_CONFIG_HOME="});
    EXPECT_EQ(home.out, option.out);
}

// A folder named by an option or the configuration file that does not exist
// is an error naming it: usage, exit code 2 (the viewer: 1).
TEST(Layers, AMissingFolderFailsCleanly)
{
    const ModOverBase game;
    const std::string model = "mod/gamedata/meshes/props/crate.ogf";
    // Each case gets one folder wrong: a misspelt base, a model file where a folder belongs, a
    // textures folder missing its last letter, and a meshes folder that does not exist.
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"--gamedata", "bsae/gamedata", model}, "meshlark-info: --gamedata bsae/gamedata: no such folder\n"},
        {{"--check", "--gamedata", model, "mod"}, "meshlark-info: --gamedata " + model + ": not a folder\n"},
        {{"--check", "--textures", "mod/gamedata/texture", "mod"},
         "meshlark-info: --textures mod/gamedata/texture: no such folder\n"},
        {{"--meshes", "mod/meshes", model}, "meshlark-info: --meshes mod/meshes: no such folder\n"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = game.info(c.args);
        EXPECT_EQ(run.exitCode, 2) << c.line;
        EXPECT_EQ(run.out, "");
        // rfind at 0 only checks that stderr starts with the expected line; more text, such as
        // usage, may follow.
        EXPECT_EQ(run.err.rfind(c.line, 0), 0u) << run.err;
    }
    writeFile(game.dir.file("config/meshlark/gamedata"), "\n# bases\n" + game.dir.file("gone") + "\n");
    const ProgramRun configured = game.info({model}, {"XDG_CONFIG_HOME=" + game.dir.file("config")});
    EXPECT_EQ(configured.exitCode, 2);
    EXPECT_EQ(configured.err.rfind("meshlark-info: " + game.dir.file("config/meshlark/gamedata") + " line 3: " +
                                       game.dir.file("gone") + ": no such folder\n",
                                   0),
              0u)
        << configured.err;

    // The viewer reads f on standard input, as in the viewer test below. It must fail with exit
    // code 1 and print no Loading line at all.
    ProgramOptions options;
    options.workDir = game.dir.path;
    options.env = {"XDG_CONFIG_HOME=" + game.dir.file("no-config")};
    options.input = "f\n";
    const ProgramRun viewer = runProgram({MESHLARK_BIN, "--gamedata", "bsae", model}, options);
    EXPECT_EQ(viewer.exitCode, 1);
    EXPECT_EQ(viewer.err, "meshlark: --gamedata bsae: no such folder\n");
    EXPECT_EQ(viewer.out.find("Loading"), std::string::npos) << viewer.out;
}

// Paths as modders type them: backslashes and any letter case, for a model
// and for a folder to check.
TEST(Layers, BackslashedMixedCasePathsFindTexturesAndMotions)
{
    const ModOverBase game;
    // Backslashes and mixed case in both the base folder and the model path still resolve, and the
    // reported motion files come back in the lower-case, forward-slash form they have on disk.
    const ProgramRun typed =
        game.info({"--json", "--gamedata", "BASE\\GameData", "MOD\\GAMEDATA\\meshes\\Monsters\\ZOMBIE.ogf"});
    ASSERT_EQ(typed.exitCode, 0) << typed.err;
    const JsonValue json = parsed(typed.out);
    EXPECT_EQ(json["motionReferences"][0]["file"].text, "mod/gamedata/meshes/anims/zombie.omf");
    EXPECT_EQ(json["motionReferences"][1]["file"].text, "base/gamedata/meshes/anims/crawl.omf");

    // A folder to check may be the mod's meshes folder, typed the same way; the counts equal those
    // of the layered run in the first test.
    const ProgramRun check = game.info({"--check", "--gamedata", "Base\\GAMEDATA", "MOD\\GameData\\MESHES"});
    EXPECT_EQ(check.exitCode, 1) << check.err;
    EXPECT_NE(check.out.find("textures: 4 referenced, 3 found, 1 missing, 0 damaged\n"), std::string::npos)
        << check.out;
    EXPECT_NE(check.out.find("skeletons: 1 models, 3 motion references, 1 unresolved"), std::string::npos) << check.out;
}

// The viewer, opened on the mod's model typed as the game writes paths, with
// the base game named: every texture is found (the mod's, then the base's),
// so no texture line; without the base, the base's texture is missing. The
// null driver ('f') runs until it is stopped.
TEST(Layers, TheViewerFindsTheBasesTexturesFromATypedPath)
{
    const ModOverBase game;
    writeFile(game.dir.file("mod/gamedata/meshes/props/pair.ogf"), ogfUsing({"act\\zombie", "act\\eyes"}));
    ProgramOptions options;
    options.workDir = game.dir.path;
    options.env = {"XDG_CONFIG_HOME=" + game.dir.file("no-config")};
    options.input = "f\n";
    options.timeoutSeconds = 5;
    const std::string typed = "MOD\\GameData\\MESHES\\props\\Pair.OGF";
    // Alone first: a converted texture is reused later even without its source.
    const ProgramRun alone = runProgram({MESHLARK_BIN, typed}, options);
    EXPECT_NE(alone.out.find("Loading textures END ... OK\n"), std::string::npos) << alone.out;
    // Without the base, act\eyes has no file, and the error names the path it would have in the
    // mod; act\zombie is found there and gets no line.
    EXPECT_NE(alone.err.find("meshlark: texture act\\eyes: no such file: mod/gamedata/textures/act/eyes.dds"),
              std::string::npos)
        << alone.err;
    EXPECT_EQ(alone.err.find("texture act\\zombie"), std::string::npos) << alone.err;

    // The base is typed with a backslash and mixed case; the loading line echoes the model path
    // exactly as typed.
    const ProgramRun layered = runProgram({MESHLARK_BIN, "--gamedata", "base\\GAMEDATA", typed}, options);
    EXPECT_NE(layered.out.find("Loading: " + typed + " ... OK\n"), std::string::npos) << layered.out;
    EXPECT_NE(layered.out.find("Loading textures END ... OK\n"), std::string::npos) << layered.out;
    EXPECT_EQ(layered.err.find("meshlark: texture"), std::string::npos) << layered.err;
}

TEST(Layers, LongLinesAreCutToTheTerminalsWidth)
{
    // At width 10, seven characters plus three dots make ten; the empty line and lines already
    // within the width are left alone.
    EXPECT_EQ(cutLinesTo("short\nthis line is long\n\nend", 10), "short\nthis li...\n\nend");
    EXPECT_EQ(cutLinesTo("ab\xD0\xB4\xD0\xB0\xD0\xB4\xD0\xB0xyz", 6), "ab\xD0\xB4...");
    // A line as long as the width is not cut: eleven characters at width 11.
    EXPECT_EQ(cutLinesTo("exactly ten", 11), "exactly ten");

    // On a terminal 40 columns wide, no line of the report is longer; in a
    // pipe the lines stay whole.
    const ModOverBase game;
    const std::string command = "stty cols 40; XDG_CONFIG_HOME=/nonexistent " + std::string(MESHLARK_INFO_BIN) +
                                " --check " + game.dir.file("mod");
    // script runs the command under a pseudo-terminal so the program sees a terminal, and stty
    // sets that terminal to 40 columns first.
    const ProgramRun terminal = runProgram({"/usr/bin/script", "-qfec", command, "/dev/null"});
    EXPECT_NE(terminal.out.find("..."), std::string::npos) << terminal.out;
    // Splits the captured output into lines, drops the carriage return the terminal puts before
    // each newline, and keeps the longest length.
    size_t start = 0, longest = 0;
    while (start < terminal.out.size()) {
        size_t end = terminal.out.find('\n', start);
        if (end == std::string::npos)
            end = terminal.out.size();
        std::string line = terminal.out.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find('\033') == std::string::npos)  // not the progress line
            longest = std::max(longest, line.size());
        start = end + 1;
    }
    EXPECT_LE(longest, 40u) << terminal.out;
    // Through a pipe, the same report has no cut line.
    const ProgramRun pipe = game.info({"--check", "mod"});
    EXPECT_EQ(pipe.out.find("..."), std::string::npos) << pipe.out;
}

}  // namespace
