// A real client opens the export: three.js in headless Chromium loads the
// .glb from a local server and plays a motion; two screenshots a moment
// apart show the model (many pixels differ from the background) and differ
// from each other.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/gltf/gltf_tools.h"
#include "tests/support/animated_model.h"
#include "tests/support/run_program.h"

namespace {

const std::string kRealFiles = MESHLARK_REAL_FILES;

// Returns the reason for the first missing tool, checking node, chromium, python3, convert and
// compare in that order and then the three package's package.json; an empty string means
// everything is present, and the test skips on anything else.
std::string missingTool()
{
    for (const char* tool : {"node", "chromium", "python3", "convert", "compare"})
        if (programOnPath(tool).empty())
            return std::string(tool) + " is not installed (tools/setup.sh --test installs it)";
    struct stat info;
    if (::stat((gltfChecksFolder() + "/node_modules/three/package.json").c_str(), &info) != 0)
        return "the npm package three is not installed in " + gltfChecksFolder() + " (tools/setup.sh --test installs it)";
    return "";
}

std::string readText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    // A file that cannot be opened inserts nothing, so the result is an empty string rather than
    // an error.
    text << in.rdbuf();
    return text.str();
}

// python3's http.server on 127.0.0.1 at a port the system picks, serving
// folder; stopped at the end of scope.
struct LocalServer {
    // -1 means not started; the destructor only signals a positive pid.
    int pid = -1;
    int port = 0;
    std::string log;
    // The log sits one level above the served folder, so it is not among the files the server
    // offers.
    explicit LocalServer(const std::string& folder) : log(folder + "/../server.txt")
    {
        ProgramOptions options;
        options.workDir = folder;
        // Port 0 lets the system choose, and -u keeps the output unbuffered so the line naming the
        // port reaches the log promptly.
        pid = startProgram({programOnPath("python3"), "-u", "-m", "http.server", "0", "--bind", "127.0.0.1"}, options,
                           log, log + ".err");
        for (int tries = 0; tries < 100 && port == 0; ++tries) {
            ::usleep(100 * 1000);
            const std::string said = readText(log);
            const size_t at = said.find(" port ");
            if (at != std::string::npos)
                port = std::atoi(said.c_str() + at + 6);
        }
    }
    ~LocalServer()
    {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            waitProgram(pid, 10);
        }
    }
};

// Share of the picture's pixels that are not the page's background.
double modelShare(const std::string& picture)
{
    // Pixels within 4% of #204060 become transparent; the mean of the extracted alpha is the share
    // of non-background pixels, for example 0.05 for 5%.
    const ProgramRun run = runProgram({programOnPath("convert"), picture, "-fuzz", "4%", "-transparent", "#204060",
                                       "-alpha", "extract", "-format", "%[fx:mean]", "info:"});
    return std::atof(run.out.c_str());
}

long differingPixels(const std::string& a, const std::string& b)
{
    // compare prints the count of pixels differing by more than 3% on stderr, which is why err is
    // parsed rather than out.
    const ProgramRun run = runProgram({programOnPath("compare"), "-metric", "AE", "-fuzz", "3%", a, b, "null:"});
    return std::atol(run.err.c_str());
}

struct BrowserCase {
    std::string name;
    std::string model;      // a model file to export
    std::string animation;  // the animation to play
};

void showInBrowser(const BrowserCase& c)
{
    SCOPED_TRACE(c.name);
    TempDir folder;
    const std::string site = folder.file("site");
    ::mkdir(site.c_str(), 0755);
    // The page loads three from node_modules, so the served folder links to the installed copy.
    ASSERT_EQ(::symlink((gltfChecksFolder() + "/node_modules").c_str(), (site + "/node_modules").c_str()), 0);
    writeFile(site + "/page.html", readText(gltfChecksFolder() + "/page.html"));
    // The export is written into the served folder, so the page can fetch it as model.glb.
    const ProgramRun exported = runProgram({MESHLARK_INFO_BIN, "--gltf", site + "/model.glb", c.model});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;

    LocalServer server(site);
    ASSERT_GT(server.port, 0) << readText(server.log) << readText(server.log + ".err");
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port) +
                            "/page.html?model=model.glb&animation=" + c.animation;
    const std::string first = folder.file("first.png"), second = folder.file("second.png");
    ProgramOptions options;
    options.workDir = gltfChecksFolder();
    options.timeoutSeconds = 150;
    // The script is given the page address and two output paths, with a 150-second limit in the
    // checks folder.
    const ProgramRun shots =
        runProgram({programOnPath("node"), gltfChecksFolder() + "/screenshots.mjs", url, first, second, "300"}, options);
    ASSERT_EQ(shots.exitCode, 0) << shots.out << shots.err;

    // Printed for the log; each measure is computed again for the expectations below.
    std::cout << c.name << ": model share " << modelShare(first) << ", " << modelShare(second) << "; pixels differing "
              << differingPixels(first, second) << "\n";
    EXPECT_GT(modelShare(first), 0.01) << "the model is in the first picture";
    EXPECT_GT(modelShare(second), 0.01) << "the model is in the second picture";
    EXPECT_GT(differingPixels(first, second), 200) << "the motion plays";
}

TEST(GltfInBrowser, ThreeJsShowsTheModelAndPlaysItsMotion)
{
    const std::string missing = missingTool();
    if (!missing.empty())
        GTEST_SKIP() << missing;
    TempDir models;
    // The spinning triangle turns a tenth of a turn every third of a second.
    writeFile(models.file("spinning.ogf"), spinningTriangleModel());
    // The triangle case always runs; the grenade case runs only when the real file exists.
    showInBrowser({"spinning triangle", models.file("spinning.ogf"), "turn"});
    const std::string grenade = kRealFiles + "/gamedata/meshes/dynamics/weapons/wpn_grenades/wpn_gd5_hud.ogf";
    struct stat info;
    if (::stat(grenade.c_str(), &info) == 0)
        showInBrowser({"real grenade", grenade, "f1_idle"});
}

}  // namespace
