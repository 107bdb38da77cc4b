// The shape of the model in a real window on a private X server, with
// Burning's Video and with OpenGL through Mesa: grey shading of meshes without their textures and L,
// the information panel (I), and stepping through a folder's models (N, P).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <map>
#include <thread>

#include "tests/support/box_model.h"
#include "tests/support/window_fixture.h"
#include "tests/support/x_session.h"
#include "writers/dds_writer.h"

using namespace writer;

namespace {

const double kChanged = 0.02;
const double kSame = 0.002;
const std::string kRed = "test\\red";
const std::string kGone = "test\\gone";

bool isRed(Rgb p) { return p.r > 200 && p.g < 60 && p.b < 60; }
// Red of the texture however it is lit: red well above green and blue.
bool isLitRed(Rgb p) { return p.r > 60 && p.r > 3 * std::max(p.g, p.b) + 20; }
// The shaded grey of a mesh without texture: all channels alike. The sky
// box is never neutral.
bool isNeutralGrey(Rgb p)
{
    return std::abs(p.r - p.g) <= 3 && std::abs(p.g - p.b) <= 3 && p.r > 40 && p.r < 240;
}
bool isWhite(Rgb p) { return p.r > 240 && p.g > 240 && p.b > 240; }

// The grey levels a picture's neutral pixels take, each with at least a
// hundredth of the picture.
std::vector<int> greyLevels(const Screenshot& shot)
{
    std::map<int, size_t> counts;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            if (isNeutralGrey(shot.at(x, y)))
                ++counts[shot.at(x, y).r / 8 * 8];
    std::vector<int> levels;
    for (const auto& [level, count] : counts)
        if (count * 100 >= static_cast<size_t>(shot.width) * shot.height)
            levels.push_back(level);
    return levels;
}

// The mean red of the model's red pixels.
double meanRed(const Screenshot& shot)
{
    double sum = 0, count = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            if (isLitRed(shot.at(x, y))) {
                sum += shot.at(x, y).r;
                ++count;
            }
    return count > 0 ? sum / count : 0;
}

std::string listed(const std::vector<int>& levels)
{
    std::string text;
    for (int level : levels)
        text += std::to_string(level) + " ";
    return text;
}

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Waits until the window's title ends with the text; returns the title.
std::string waitForTitleEnd(const XSession& x, const std::string& window, const std::string& end)
{
    std::string title;
    for (int turn = 0; turn < 400; ++turn) {
        title = windowTitle(x, window);
        if (endsWith(title, end))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    return title;
}

class ModelWindow : public DriverWindowTest {
protected:
    ModelWindow() : DriverWindowTest("model") {}

    void SetUp() override
    {
        ASSERT_TRUE(x.started()) << x.failure;
        writeFile(dir.file("gamedata/textures/test/red.dds"),
                  dds::ddsFile(dds::solidImage(8, 8, {255, 0, 0, 255}), dds::Compression::Dxt1));
    }

    // Runs the viewer on the model until its window shows and frames it with
    // F; the window, or empty.
    std::string framedWindow(ViewerProcess& viewer, const std::function<bool(const Screenshot&)>& framed)
    {
        const std::string window = showViewerWindow(x);
        if (window.empty() || !sendKey(x, window, "f"))
            return "";
        waitForScreenshot(x, window, framed);
        EXPECT_FALSE(viewer.out().empty());
        return window;
    }

    void closeAndExpectExit(ViewerProcess& viewer, const std::string& window)
    {
        EXPECT_TRUE(closeWindow(x, window));
        EXPECT_EQ(viewer.waitForExit(), 0) << viewer.err();
    }
};

// A model without its texture shows its faces in different greys; L shades
// the textured model too, and L again gives its plain look back.
TEST_P(ModelWindow, MeshesWithoutTexturesShowTheirShapeInGreyAndLShadesAll)
{
    writeFile(dir.file("grey.ogf"), boxModel({boxMesh({2, 1, 19}, {4, 3, 21}, kGone)}));
    {
        ViewerProcess viewer(x, dir.path, "grey.ogf", GetParam());
        const std::string window = framedWindow(viewer, [](const Screenshot& shot) {
            return pixelFraction(shot, isNeutralGrey) > 0.1;
        });
        ASSERT_FALSE(window.empty()) << viewer.out() << viewer.err();
        const Screenshot grey = keep("grey", settledScreenshot(x, window));
        // Three faces of the cube in view, each in its own grey; nothing
        // white.
        const std::vector<int> levels = greyLevels(grey);
        ASSERT_GE(levels.size(), 2u) << listed(levels);
        EXPECT_GE(levels.back() - levels.front(), 32) << listed(levels);
        EXPECT_LT(pixelFraction(grey, isWhite), 0.001);
        EXPECT_GT(pixelFraction(grey, isNeutralGrey), 0.1);
        closeAndExpectExit(viewer, window);
    }

    writeFile(dir.file("red.ogf"), boxModel({boxMesh({2, 1, 19}, {4, 3, 21}, kRed)}));
    ViewerProcess viewer(x, dir.path, "red.ogf", GetParam());
    const std::string window = framedWindow(viewer, [](const Screenshot& shot) {
        return pixelFraction(shot, isRed) > 0.1;
    });
    ASSERT_FALSE(window.empty()) << viewer.out() << viewer.err();
    const Screenshot plain = keep("plain", settledScreenshot(x, window));
    // The plain look: the texture's own red on every face.
    EXPECT_NEAR(pixelFraction(plain, isRed), pixelFraction(plain, isLitRed), 0.005);

    // Shaded, every face is darker than the texture, the more so the more it
    // turns away from the camera.
    ASSERT_TRUE(sendKey(x, window, "l"));
    const Screenshot shaded = keep("shaded", waitForScreenshot(x, window, [&](const Screenshot& shot) {
        return meanRed(shot) < 235;
    }));
    EXPECT_GT(meanRed(plain), 250);
    EXPECT_LT(meanRed(shaded), 235) << "L shaded no face";
    EXPECT_GT(pixelFraction(shaded, [](Rgb p) { return isLitRed(p) && p.r < 180; }), 0.01) << "no face turned away";
    EXPECT_NEAR(pixelFraction(shaded, isLitRed), pixelFraction(plain, isLitRed), 0.01) << "L moved the model";

    ASSERT_TRUE(sendKey(x, window, "l"));
    const Screenshot back = keep("back", waitForScreenshot(x, window, [&](const Screenshot& shot) {
        return differingFraction(shot, plain) < kSame;
    }));
    EXPECT_LT(differingFraction(back, plain), kSame) << "L again did not give the plain look back";
    closeAndExpectExit(viewer, window);
}

// I shows a dark panel with light text in the top left corner and hides it
// again.
TEST_P(ModelWindow, IShowsAPanelOfFactsInTheCorner)
{
    writeFile(dir.file("red.ogf"), boxModel({boxMesh({2, 1, 19}, {4, 3, 21}, kRed)}));
    ViewerProcess viewer(x, dir.path, "red.ogf", GetParam());
    const std::string window = framedWindow(viewer, [](const Screenshot& shot) {
        return pixelFraction(shot, isRed) > 0.1;
    });
    ASSERT_FALSE(window.empty()) << viewer.out() << viewer.err();
    const Screenshot before = keep("before", settledScreenshot(x, window));

    ASSERT_TRUE(sendKey(x, window, "i"));
    const Screenshot panel = keep("panel", waitForScreenshot(x, window, [&](const Screenshot& shot) {
        return differingFraction(shot, before) > kChanged;
    }));
    ASSERT_GT(differingFraction(panel, before), kChanged);
    // Every change is in the top left corner: dark backdrop, light letters.
    size_t changed = 0, outside = 0, dark = 0, light = 0;
    for (int y = 0; y < panel.height; ++y)
        for (int x0 = 0; x0 < panel.width; ++x0) {
            const Rgb a = panel.at(x0, y), b = before.at(x0, y);
            if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) <= 24)
                continue;
            ++changed;
            outside += x0 >= panel.width / 2 || y >= panel.height / 2;
            dark += a.r < 80 && a.g < 80 && a.b < 80;
            light += a.r > 200 && a.g > 200 && a.b > 200;
        }
    EXPECT_EQ(outside, 0u) << changed << " pixels changed";
    EXPECT_GT(dark, changed / 2) << "no dark backdrop";
    EXPECT_GT(light, 100u) << "no letters";

    ASSERT_TRUE(sendKey(x, window, "i"));
    const Screenshot hidden = keep("hidden", waitForScreenshot(x, window, [&](const Screenshot& shot) {
        return differingFraction(shot, before) < kSame;
    }));
    EXPECT_LT(differingFraction(hidden, before), kSame) << "I again did not hide the panel";
    closeAndExpectExit(viewer, window);
}

// N and P go through the folder's models in name order, wrapping; a broken
// file keeps the model on screen, with its ERROR line and reason.
TEST_P(ModelWindow, NAndPStepThroughTheFolder)
{
    writeFile(dir.file("models/a.ogf"), boxModel({boxMesh({2, 1, 19}, {4, 3, 21}, kRed)}));
    writeFile(dir.file("models/b.ogf"), Bytes{1, 0, 0, 0, 44});
    writeFile(dir.file("models/c.OGF"), boxModel({boxMesh({-40, 0, 0}, {-39, 6, 1}, kGone)}));
    writeFile(dir.file("models/notes.txt"), std::string("not a model"));

    ViewerProcess viewer(x, dir.path, "models/a.ogf", GetParam());
    const std::string window = framedWindow(viewer, [](const Screenshot& shot) {
        return pixelFraction(shot, isRed) > 0.1;
    });
    ASSERT_FALSE(window.empty()) << viewer.out() << viewer.err();
    const Screenshot red = keep("a", settledScreenshot(x, window));

    // b.ogf fails: the red cube stays, with the reason on standard error.
    ASSERT_TRUE(sendKey(x, window, "n"));
    ASSERT_TRUE(waitForErr(viewer, "meshlark: models/b.ogf: ")) << viewer.err();
    EXPECT_NE(viewer.out().find("Loading: models/b.ogf ... ERROR\n"), std::string::npos) << viewer.out();
    EXPECT_LT(differingFraction(keep("b", settledScreenshot(x, window)), red), kSame);
    EXPECT_TRUE(endsWith(windowTitle(x, window), " - models/a.ogf")) << windowTitle(x, window);

    // c.OGF: framed, grey (its texture is missing), named in the title.
    ASSERT_TRUE(sendKey(x, window, "n"));
    EXPECT_TRUE(endsWith(waitForTitleEnd(x, window, " - models/c.OGF"), " - models/c.OGF"));
    const Screenshot grey = keep("c", waitForScreenshot(x, window, [](const Screenshot& shot) {
        return pixelFraction(shot, isNeutralGrey) > 0.05 && pixelFraction(shot, isLitRed) == 0;
    }));
    EXPECT_GT(pixelFraction(grey, isNeutralGrey), 0.05);
    EXPECT_EQ(pixelFraction(grey, isLitRed), 0.0);
    const std::string out = viewer.out();
    const size_t loaded = out.find("Loading: models/c.OGF ... OK\n");
    ASSERT_NE(loaded, std::string::npos) << out;
    EXPECT_NE(out.find("Loading materials ... OK\n", loaded), std::string::npos) << out;
    EXPECT_TRUE(waitForErr(viewer, "meshlark: texture test\\gone: ")) << viewer.err();

    // N wraps to a.ogf; P goes back past b.ogf, which fails again, to c.OGF.
    ASSERT_TRUE(sendKey(x, window, "n"));
    EXPECT_TRUE(endsWith(waitForTitleEnd(x, window, " - models/a.ogf"), " - models/a.ogf"));
    const Screenshot again = keep("a-again", waitForScreenshot(x, window, [&](const Screenshot& shot) {
        return differingFraction(shot, red) < kSame;
    }));
    EXPECT_LT(differingFraction(again, red), kSame) << "a.ogf does not look as it did";
    ASSERT_TRUE(sendKey(x, window, "p"));
    EXPECT_TRUE(endsWith(waitForTitleEnd(x, window, " - models/c.OGF"), " - models/c.OGF"));
    ASSERT_TRUE(sendKey(x, window, "p"));
    EXPECT_TRUE(waitForOut(viewer, "Loading: models/b.ogf ... ERROR\n", 2)) << viewer.out();
    EXPECT_TRUE(endsWith(windowTitle(x, window), " - models/c.OGF")) << windowTitle(x, window);
    ASSERT_TRUE(sendKey(x, window, "p"));
    EXPECT_TRUE(endsWith(waitForTitleEnd(x, window, " - models/a.ogf"), " - models/a.ogf"));
    closeAndExpectExit(viewer, window);
    EXPECT_EQ(occurrences(viewer.out(), "Loading: models/a.ogf ... OK\n"), 3u) << viewer.out();
    EXPECT_EQ(occurrences(viewer.out(), "Loading: models/b.ogf ... ERROR\n"), 2u) << viewer.out();
}

// Walk mode on a small model: the collision data is built when O is first
// pressed, quietly, and the camera comes to rest on the ground instead of
// falling through it.
TEST_P(ModelWindow, WalkModeCollidesWithTheModel)
{
    // A ground plate, 5 below the view point at the root box's centre, and a
    // wall ahead.
    const auto quad = [](V3 a, V3 b, V3 c, V3 d, V3 normal) {
        OgfMesh mesh{kRed, "default", 0x112, {}, {0, 1, 2, 0, 2, 3}, a, c, 1};
        for (V3 corner : {a, b, c, d})
            mesh.vertices.push_back(Vertex{corner, normal, 0, 0});
        return mesh;
    };
    writeFile(dir.file("ground.ogf"),
              ogfHeaderV4({-6, 4, -2}, {6, 6, 2}, 8) +
                  children(9, {ogfMeshV4(quad({-10, 0, -5}, {-10, 0, 30}, {10, 0, 30}, {10, 0, -5}, {0, 1, 0})),
                               ogfMeshV4(quad({-3, 0, 8}, {-3, 8, 8}, {3, 8, 8}, {3, 0, 8}, {0, 0, -1}))}));
    ViewerProcess viewer(x, dir.path, "ground.ogf", GetParam());
    const std::string window = showViewerWindow(x);
    ASSERT_FALSE(window.empty()) << viewer.out() << viewer.err();
    const Screenshot start = keep("start", settledScreenshot(x, window));
    ASSERT_GT(pixelFraction(start, isRed), 0.05);

    ASSERT_TRUE(holdKey(x, window, "o"));
    const Screenshot fallen = waitForScreenshot(x, window, [&](const Screenshot& shot) {
        return differingFraction(shot, start) > kChanged;
    });
    ASSERT_TRUE(releaseKey(x, window, "o"));
    keep("fallen", fallen);
    // At rest: the picture stops changing, with the wall ahead and the ground
    // below still in view. Falling through, the camera would see the sky box
    // alone (the plate's back faces are culled).
    const Screenshot rest = keep("rest", settledScreenshot(x, window));
    ASSERT_FALSE(rest.empty()) << "the camera never came to rest";
    EXPECT_GT(differingFraction(rest, start), kChanged) << "the camera did not fall";
    EXPECT_GT(pixelFraction(rest, isRed), 0.2) << "the camera fell through the ground";
    closeAndExpectExit(viewer, window);
    EXPECT_EQ(viewer.err().find("building collision data"), std::string::npos) << viewer.err();
}

INSTANTIATE_TEST_SUITE_P(Drivers, ModelWindow, testing::Values('d', 'a'), driverCase);

}  // namespace
