// What a new user sees first, in a real window on a private X server, with
// Burning's Video and with OpenGL through Mesa: the options of the command
// line (--driver, --size, --framed, --help, --version, unknown ones), the
// start hint, F and the view keys on a model with a marked front, G's plain
// backdrop and H's keys overlay.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>

#include "tests/support/box_model.h"
#include "tests/support/window_fixture.h"
#include "tests/support/x_session.h"
#include "writers/dds_writer.h"

using namespace writer;

namespace {

const double kChanged = 0.02;
const double kSame = 0.002;
const std::string kRed = "test\\red";
const std::string kBlue = "test\\blue";

// A colour of the textures however it is lit: well above the other two.
bool isLitRed(Rgb p) { return p.r > 60 && p.r > 3 * std::max(p.g, p.b) + 20; }
bool isLitBlue(Rgb p) { return p.b > 60 && p.b > 3 * std::max(p.r, p.g) + 20; }
bool isNeutral(Rgb p) { return std::abs(p.r - p.g) <= 4 && std::abs(p.g - p.b) <= 4; }
bool isDark(Rgb p) { return p.r < 70 && p.g < 70 && p.b < 70; }

// The box around the pixels that satisfy the condition, as shares of the
// window: how much of its width and height it spans, and how far its middle
// is from the window's middle.
struct Extent {
    double width = 0, height = 0, offsetX = 1, offsetY = 1;
    double larger() const { return std::max(width, height); }
};

std::ostream& operator<<(std::ostream& out, const Extent& e)
{
    return out << "spans " << e.width << " of the width, " << e.height << " of the height, its middle off by "
               << e.offsetX << ", " << e.offsetY;
}

Extent extentOf(const Screenshot& shot, const std::function<bool(Rgb)>& condition)
{
    int minX = shot.width, maxX = -1, minY = shot.height, maxY = -1;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            if (condition(shot.at(x, y))) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    Extent e;
    if (maxX < 0)
        return e;
    e.width = (maxX - minX + 1.0) / shot.width;
    e.height = (maxY - minY + 1.0) / shot.height;
    e.offsetX = std::fabs((minX + maxX + 1.0) / 2.0 - shot.width / 2.0) / shot.width;
    e.offsetY = std::fabs((minY + maxY + 1.0) / 2.0 - shot.height / 2.0) / shot.height;
    return e;
}

// Filled to 85 % (80 to 90) of the tighter side and centred.
void expectFramed(const Extent& e, const std::string& what)
{
    EXPECT_GE(e.larger(), 0.80) << what << ": " << e;
    EXPECT_LE(e.larger(), 0.90) << what << ": " << e;
    EXPECT_LT(e.offsetX, 0.03) << what << ": " << e;
    EXPECT_LT(e.offsetY, 0.03) << what << ": " << e;
}

// The share of the pixels within the rectangle (shares of the window) that
// differ between two pictures.
double changedWithin(const Screenshot& a, const Screenshot& b, double left, double top, double right, double bottom)
{
    size_t changed = 0, all = 0;
    for (int y = static_cast<int>(top * a.height); y < static_cast<int>(bottom * a.height); ++y)
        for (int x = static_cast<int>(left * a.width); x < static_cast<int>(right * a.width); ++x) {
            const Rgb p = a.at(x, y), q = b.at(x, y);
            changed += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 24;
            ++all;
        }
    return all ? static_cast<double>(changed) / all : 0;
}

// The viewer started with options before the model path, and the text on its
// standard input (no driver letter unless given).
struct OptionViewer {
    OptionViewer(const XSession& x, const std::string& workDir, const std::vector<std::string>& arguments,
                 const std::string& input)
    {
        ProgramOptions run;
        run.workDir = workDir;
        run.input = input;
        run.env = {"LSAN_OPTIONS=detect_leaks=0", "DISPLAY=" + x.display};
        std::vector<std::string> argv{MESHLARK_BIN};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        pid = startProgram(argv, run, output.file("out"), output.file("err"));
    }
    ~OptionViewer() { waitForExit(0); }
    int waitForExit(int timeoutSeconds = 60)
    {
        if (pid > 0) {
            exitCode = waitProgram(pid, timeoutSeconds);
            pid = -1;
        }
        return exitCode;
    }
    std::string out() const { return readFile(output.file("out")); }
    std::string err() const { return readFile(output.file("err")); }
    static std::string readFile(const std::string& path)
    {
        const ProgramRun cat = runProgram({"/bin/cat", path});
        return cat.out;
    }

    TempDir output;
    int pid = -1;
    int exitCode = -1;
};

class FirstSight : public DriverWindowTest {
protected:
    FirstSight() : DriverWindowTest("first-sight") {}

    void SetUp() override
    {
        ASSERT_TRUE(x.started()) << x.failure;
        writeFile(dir.file("gamedata/textures/test/red.dds"),
                  dds::ddsFile(dds::solidImage(8, 8, {255, 0, 0, 255}), dds::Compression::Dxt1));
        writeFile(dir.file("gamedata/textures/test/blue.dds"),
                  dds::ddsFile(dds::solidImage(8, 8, {0, 0, 255, 255}), dds::Compression::Dxt1));
    }

    // Presses the key and waits until the picture satisfies the condition.
    Screenshot afterKey(const std::string& window, const std::string& key,
                        const std::function<bool(const Screenshot&)>& condition)
    {
        EXPECT_TRUE(sendKey(x, window, key)) << key;
        waitForScreenshot(x, window, condition);
        return settledScreenshot(x, window);
    }

    void closeAndExpectExit(ViewerProcess& viewer, const std::string& window)
    {
        EXPECT_TRUE(closeWindow(x, window));
        EXPECT_EQ(viewer.waitForExit(), 0) << viewer.err();
    }
};

// F frames what is drawn of models of every proportion: the model spans 85 %
// of the window's tighter side around its middle. A part parked far away and
// an untextured light cone in front of the model count for nothing; the cone
// is drawn faint, so the model shows through it.
TEST_P(FirstSight, FFitsTheMainBodyOfEveryShape)
{
    OgfMesh cone = boxMesh({2.5f, 1.5f, 20}, {3.5f, 2.5f, 30}, "test\\gone");
    cone.shader = "effects\\lightplanes";
    const struct {
        const char* name;
        std::vector<OgfMesh> meshes;
        double covers;  // red covers at least this much of the window
    } cases[] = {
        {"cube", {boxMesh({2, 1, 19}, {4, 3, 21}, kRed)}, 0.2},
        {"floor-panel", {boxMesh({-1, 0.2f, -2}, {1, 0.21f, 2}, kRed)}, 0.08},
        {"pole", {boxMesh({5, 0, 5}, {5.1f, 12, 5.1f}, kRed)}, 0.005},
        {"parked-part", {boxMesh({2, 1, 19}, {4, 3, 21}, kRed), boxMesh({42, 1, 19}, {43, 2, 20}, kRed)}, 0.2},
        {"lamp-cone", {boxMesh({2, 1, 19}, {4, 3, 21}, kRed), cone}, 0.2},
    };
    for (const auto& c : cases) {
        const std::string file = std::string(c.name) + ".ogf";
        writeFile(dir.file(file), boxModel(c.meshes));
        ViewerProcess viewer(x, dir.path, file, GetParam());
        const std::string window = showViewerWindow(x);
        ASSERT_FALSE(window.empty()) << c.name << viewer.out() << viewer.err();
        const Screenshot framed = keep(c.name, afterKey(window, "f", [](const Screenshot& shot) {
            return extentOf(shot, isLitRed).larger() > 0.7;
        }));
        const Extent e = extentOf(framed, isLitRed);
        std::cout << "framed " << c.name << " (driver " << GetParam() << "): " << e << "\n";
        expectFramed(e, c.name);
        EXPECT_GT(pixelFraction(framed, isLitRed), c.covers) << c.name;
        closeAndExpectExit(viewer, window);
    }
}

// A box whose +z side is marked red (a thin red plate on its blue front):
// F and 1 show the front, 9 then the back, 3 and 7 a side and the top, each
// framed as F frames.
TEST_P(FirstSight, FAndTheViewKeysShowTheSidesTheySay)
{
    writeFile(dir.file("marked.ogf"),
              boxModel({boxMesh({-1, 0, -1}, {1, 2, 1}, kBlue), boxMesh({-0.9f, 0.1f, 1}, {0.9f, 1.9f, 1.02f}, kRed)}));
    ViewerProcess viewer(x, dir.path, "marked.ogf", GetParam());
    const std::string window = showViewerWindow(x);
    ASSERT_FALSE(window.empty()) << viewer.out() << viewer.err();
    const auto model = [](Rgb p) { return isLitRed(p) || isLitBlue(p); };

    const Screenshot f = keep("f", afterKey(window, "f", [](const Screenshot& shot) {
        return pixelFraction(shot, isLitRed) > 0.05;
    }));
    EXPECT_GT(pixelFraction(f, isLitRed), 0.1) << "F does not show the front";
    EXPECT_GT(pixelFraction(f, isLitBlue), 0.02) << "F shows no side";
    expectFramed(extentOf(f, model), "F");

    const Screenshot front = keep("1", afterKey(window, "1", [](const Screenshot& shot) {
        return pixelFraction(shot, isLitRed) > 0.3;
    }));
    EXPECT_GT(pixelFraction(front, isLitRed), 0.3) << "1 does not show the front";
    expectFramed(extentOf(front, model), "1");

    const Screenshot back = keep("9", afterKey(window, "9", [](const Screenshot& shot) {
        return pixelFraction(shot, isLitRed) < 0.001;
    }));
    EXPECT_LT(pixelFraction(back, isLitRed), 0.001) << "9 after 1 still shows the front";
    EXPECT_GT(pixelFraction(back, isLitBlue), 0.3) << "9 after 1 does not show the back";
    expectFramed(extentOf(back, model), "9");

    for (const std::string key : {"3", "7"}) {
        const Screenshot side = keep(key, afterKey(window, key, [&](const Screenshot& shot) {
            return differingFraction(shot, back) > kChanged;
        }));
        // The red plate is seen edge-on at most, from the right and from above.
        EXPECT_LT(pixelFraction(side, isLitRed), 0.05) << key;
        expectFramed(extentOf(side, model), key);
    }
    closeAndExpectExit(viewer, window);
}

// G: the plain backdrop, neutral grey, instead of the sky box; G again gives
// the sky box back. H: the keys over the middle of the picture, light
// letters on a dark backdrop; H again hides them.
TEST_P(FirstSight, GSwitchesTheBackdropAndHShowsTheKeys)
{
    writeFile(dir.file("cube.ogf"), boxModel({boxMesh({2, 1, 19}, {4, 3, 21}, kRed)}));
    ViewerProcess viewer(x, dir.path, "cube.ogf", GetParam());
    const std::string window = showViewerWindow(x);
    ASSERT_FALSE(window.empty()) << viewer.out() << viewer.err();
    const Screenshot sky = keep("sky", afterKey(window, "f", [](const Screenshot& shot) {
        return pixelFraction(shot, isLitRed) > 0.2;
    }));
    ASSERT_LT(pixelFraction(sky, isNeutral), 0.3);

    const Screenshot plain = keep("plain", afterKey(window, "g", [&](const Screenshot& shot) {
        return differingFraction(shot, sky) > 0.3;
    }));
    EXPECT_GT(differingFraction(plain, sky), 0.3) << "G did not change the backdrop";
    EXPECT_GT(pixelFraction(plain, isNeutral), 0.5) << "the plain backdrop is not grey";
    EXPECT_NEAR(pixelFraction(plain, isLitRed), pixelFraction(sky, isLitRed), 0.01) << "G moved the model";

    const Screenshot again = keep("sky-again", afterKey(window, "g", [&](const Screenshot& shot) {
        return differingFraction(shot, sky) < kSame;
    }));
    EXPECT_LT(differingFraction(again, sky), kSame) << "G again did not give the sky box back";

    const Screenshot keys = keep("keys", afterKey(window, "h", [&](const Screenshot& shot) {
        return differingFraction(shot, sky) > kChanged;
    }));
    EXPECT_GT(changedWithin(keys, sky, 0.3, 0.2, 0.7, 0.8), 0.3) << "no keys in the middle";
    EXPECT_LT(changedWithin(keys, sky, 0, 0, 0.1, 1), 0.001) << "the keys reach the left edge";
    EXPECT_GT(pixelFraction(keys, isDark), 0.1) << "no dark backdrop";
    EXPECT_GT(pixelFraction(keys, [](Rgb p) { return p.r > 220 && p.g > 220 && p.b > 220; }), 0.005)
        << "no letters";

    const Screenshot hidden = keep("hidden", afterKey(window, "h", [&](const Screenshot& shot) {
        return differingFraction(shot, sky) < kSame;
    }));
    EXPECT_LT(differingFraction(hidden, sky), kSame) << "H again did not hide the keys";
    closeAndExpectExit(viewer, window);
}

// --driver skips the menu (no letter on standard input), --size opens a
// window of that size and --framed starts framed; the hint shows at the
// bottom until a key is pressed; a resized window's picture follows its size.
TEST_P(FirstSight, OptionsOpenTheWindowAsAskedAndItResizes)
{
    writeFile(dir.file("cube.ogf"), boxModel({boxMesh({2, 1, 19}, {4, 3, 21}, kRed)}));
    const std::string driver = GetParam() == 'a' ? "opengl" : "burnings";
    OptionViewer viewer(x, dir.path, {"--driver", driver, "--size", "1024x768", "--framed", "cube.ogf"}, "");
    const std::string window = showViewerWindow(x);
    ASSERT_FALSE(window.empty()) << viewer.out() << viewer.err();
    EXPECT_EQ(viewer.out().find("Please select the driver"), std::string::npos) << viewer.out();

    const Screenshot start = keep("start", settledScreenshot(x, window));
    EXPECT_EQ(start.width, 1024);
    EXPECT_EQ(start.height, 768);
    expectFramed(extentOf(start, isLitRed), "--framed");

    // The hint: dark and light pixels at the bottom's middle, gone after a key
    // that does nothing else.
    const Screenshot withoutHint = keep("no-hint", afterKey(window, "x", [&](const Screenshot& shot) {
        return differingFraction(shot, start) > 0.001;
    }));
    EXPECT_GT(changedWithin(start, withoutHint, 0.35, 0.85, 0.65, 1.0), 0.05) << "no hint at the bottom";
    EXPECT_LT(changedWithin(start, withoutHint, 0, 0, 1, 0.8), 0.001) << "more than the hint changed";

    ASSERT_EQ(runOnDisplay(x, {"/usr/bin/xdotool", "windowsize", window, "800", "400"}).exitCode, 0);
    const Screenshot wide = keep("wide", waitForScreenshot(x, window, [](const Screenshot& shot) {
        return shot.width == 800 && shot.height == 400;
    }));
    EXPECT_EQ(wide.width, 800);
    EXPECT_EQ(wide.height, 400);
    // The same view, wider: the model keeps its share of the height, around
    // the middle, unstretched.
    expectFramed(extentOf(keep("wide-settled", settledScreenshot(x, window)), isLitRed), "resized");
    const Screenshot refit = keep("refit", afterKey(window, "f", [](const Screenshot&) { return true; }));
    expectFramed(extentOf(refit, isLitRed), "F in the resized window");

    EXPECT_TRUE(closeWindow(x, window));
    EXPECT_EQ(viewer.waitForExit(), 0) << viewer.err();
}

INSTANTIATE_TEST_SUITE_P(Drivers, FirstSight, testing::Values('d', 'a'), driverCase);

// The command line without a window: what --help, --version and mistakes
// print, and their exit codes. No model is loaded and no window opens.
TEST(CommandLine, AnswersHelpVersionAndMistakes)
{
    TempDir dir;
    writeFile(dir.file("cube.ogf"), boxModel({boxMesh({2, 1, 19}, {4, 3, 21}, kRed)}));
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
        const char* out;  // standard output starts with this
        const char* err;  // standard error holds this
    } cases[] = {
        {{"--help"}, 0, "usage: meshlark [OPTION...] MODEL\n", ""},
        {{"--help", "cube.ogf"}, 0, "usage: meshlark [OPTION...] MODEL\n", ""},
        {{"--version"}, 0, "meshlark " MESHLARK_VERSION "\n", ""},
        {{"--bogus", "cube.ogf"}, 1, "", "meshlark: unknown option --bogus"},
        {{"cube.ogf", "--framd"}, 1, "", "meshlark: unknown option --framd"},
        {{"--driver", "vulkan", "cube.ogf"}, 1, "", "meshlark: unknown driver vulkan"},
        {{"--size", "1024", "cube.ogf"}, 1, "", "--size takes WIDTHxHEIGHT"},
        {{"--size"}, 1, "", "--size needs a value"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{MESHLARK_BIN};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        ProgramOptions options;
        options.workDir = dir.path;
        const ProgramRun run = runProgram(argv, options);
        const std::string what = c.arguments.front() + " " + c.arguments.back();
        EXPECT_EQ(run.exitCode, c.exitCode) << what << run.err;
        EXPECT_EQ(run.out.rfind(c.out, 0), 0u) << what << ": " << run.out;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << what << ": " << run.err;
        EXPECT_EQ(run.out.find("Loading:"), std::string::npos) << what << ": " << run.out;
        if (c.exitCode != 0) {
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << what << ": " << run.err;
        }
    }
}

}  // namespace
