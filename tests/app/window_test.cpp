// The viewer end to end, in a real window on a private X server: the caption,
// the picture, the keys and closing the window, with Burning's Video and with
// OpenGL through Mesa.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <regex>
#include <thread>

#include "tests/support/box_model.h"
#include "tests/support/window_fixture.h"
#include "tests/support/x_session.h"
#include "writers/dds_writer.h"

using namespace writer;

namespace {

const Rgb kClearColour{127, 127, 127};
// A share of the window's pixels that only a real change of the picture
// reaches, and one that only rendering noise stays below.
const double kChanged = 0.02;
const double kSame = 0.002;

bool isClearColour(Rgb pixel)
{
    return pixel.r == kClearColour.r && pixel.g == kClearColour.g && pixel.b == kClearColour.b;
}

// A quad with corners a, b, c, d, clockwise seen from its front (the winding
// the engine draws).
OgfMesh quad(V3 a, V3 b, V3 c, V3 d, V3 normal)
{
    OgfMesh mesh{"scene\\plain", "default", 0x112, {}, {0, 1, 2, 0, 2, 3}, a, c, 1};
    for (V3 corner : {a, b, c, d})
        mesh.vertices.push_back(Vertex{corner, normal, 0, 0});
    return mesh;
}

// A view point 5 above the ground at the origin, looking along +z at a ground
// plate and a wall 8 ahead. High enough for walk mode's collision ellipsoid to
// fall before it meets the ground.
Bytes sceneHeader() { return ogfHeaderV4({-6, 4, -2}, {6, 6, 2}, 8); }

Bytes sceneModel()
{
    return sceneHeader() +
           children(9, {ogfMeshV4(quad({-10, 0, -5}, {-10, 0, 30}, {10, 0, 30}, {10, 0, -5}, {0, 1, 0})),
                        ogfMeshV4(quad({-3, 0, 8}, {-3, 8, 8}, {3, 8, 8}, {3, 0, 8}, {0, 0, -1}))});
}

// The same view point with nothing in it: the sky box alone.
Bytes skyOnlyModel() { return sceneHeader() + children(9, {}); }

// Boxes textured red, so that the model's pixels are the red ones: a 3 cm
// item, an 800 m block beyond the starting far value, and a 2 m cube, which
// looks alike from every side, each away from the origin, where the files'
// root boxes put the starting point.
const std::string kRed = "test\\red";
Bytes tinyModel() { return boxModel({boxMesh({5, 1, 2}, {5.03f, 1.03f, 2.03f}, kRed)}); }
Bytes largeModel() { return boxModel({boxMesh({1000, -300, 2000}, {1800, 300, 2700}, kRed)}); }
Bytes cubeModel() { return boxModel({boxMesh({2, 1, 19}, {4, 3, 21}, kRed)}); }

bool isRed(Rgb p) { return p.r > 200 && p.g < 60 && p.b < 60; }

// Where the red pixels are: their share of the picture, and the distance of
// the middle of their outline from the picture's middle in widths and heights.
struct RedSpot {
    double share = 0, dx = 0, dy = 0;
};

RedSpot redSpot(const Screenshot& shot)
{
    RedSpot spot;
    int minX = shot.width, maxX = -1, minY = shot.height, maxY = -1;
    double count = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            if (isRed(shot.at(x, y))) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
                ++count;
            }
    if (count == 0)
        return spot;
    spot.share = count / (static_cast<double>(shot.width) * shot.height);
    spot.dx = (minX + maxX + 1.0) / 2.0 / shot.width - 0.5;
    spot.dy = (minY + maxY + 1.0) / 2.0 / shot.height - 0.5;
    return spot;
}

std::ostream& operator<<(std::ostream& out, const RedSpot& spot)
{
    return out << "red share " << spot.share << " at (" << spot.dx << ", " << spot.dy << ") from the middle";
}

bool isCentred(const RedSpot& spot) { return std::hypot(spot.dx, spot.dy) < 0.06; }

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Presses the key once at a time until the settled picture satisfies the
// condition. The viewer acts on a key in every frame that sees it held, so
// one press may act once, several times or not at all.
Screenshot pressUntil(const XSession& x, const std::string& window, const std::string& key,
                      const std::function<bool(const Screenshot&)>& condition)
{
    Screenshot shot;
    for (int attempt = 0; attempt < 40; ++attempt) {
        sendKey(x, window, key);
        shot = settledScreenshot(x, window);
        if (!shot.empty() && condition(shot))
            break;
    }
    return shot;
}

// Holds the key until the picture satisfies the condition, then lets it go.
Screenshot holdUntil(const XSession& x, const std::string& window, const std::string& key,
                     const std::function<bool(const Screenshot&)>& condition)
{
    holdKey(x, window, key);
    Screenshot shot = waitForScreenshot(x, window, condition);
    releaseKey(x, window, key);
    return shot;
}

// Runs the viewer on the model until its window shows, and returns the
// settled picture of its starting view; closes it again when asked to.
class ViewerWindow : public DriverWindowTest {
protected:
    ViewerWindow() : DriverWindowTest("window") {}

    void SetUp() override
    {
        ASSERT_TRUE(x.started()) << x.failure;
        writeFile(dir.file("scene.ogf"), sceneModel());
        writeFile(dir.file("sky.ogf"), skyOnlyModel());
        writeFile(dir.file("tiny.ogf"), tinyModel());
        writeFile(dir.file("large.ogf"), largeModel());
        writeFile(dir.file("cube.ogf"), cubeModel());
        writeFile(dir.file("gamedata/textures/test/red.dds"),
                  dds::ddsFile(dds::solidImage(8, 8, {255, 0, 0, 255}), dds::Compression::Dxt1));
    }

    // Waits for the viewer's window and frames the model with F; returns the
    // window, empty on failure.
    std::string framedWindow()
    {
        const std::string window = showViewerWindow(x);
        if (window.empty() || !sendKey(x, window, "f"))
            return "";
        waitForScreenshot(x, window, [](const Screenshot& shot) { return redSpot(shot).share > 0.05; });
        return window;
    }

    void closeAndExpectExit(ViewerProcess& viewer, const std::string& window)
    {
        EXPECT_TRUE(closeWindow(x, window));
        EXPECT_EQ(viewer.waitForExit(), 0) << viewer.err();
    }

    Screenshot skyAlone()
    {
        ViewerProcess viewer(x, dir.path, "sky.ogf", GetParam());
        const std::string window = showViewerWindow(x);
        EXPECT_FALSE(window.empty()) << viewer.out() << viewer.err();
        const Screenshot sky = settledScreenshot(x, window);
        EXPECT_TRUE(closeWindow(x, window));
        EXPECT_EQ(viewer.waitForExit(), 0) << viewer.err();
        return sky;
    }
};

TEST_P(ViewerWindow, DrawsTheModelAndAnswersTheKeys)
{
    const Screenshot sky = keep("sky", skyAlone());
    ASSERT_FALSE(sky.empty());
    ASSERT_FALSE(HasFailure());

    ViewerProcess viewer(x, dir.path, "scene.ogf", GetParam());
    const std::string window = findViewerWindow(x);
    ASSERT_FALSE(window.empty()) << viewer.out() << viewer.err();
    // Until it is focused the window is inactive: no frame, so no caption.
    EXPECT_EQ(windowTitle(x, window), "");
    ASSERT_TRUE(focusWindow(x, window));
    ASSERT_FALSE(waitForTitle(x, window, "larkmesh:").empty()) << viewer.out() << viewer.err();

    const std::string title = windowTitle(x, window);
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(
        title, parts, std::regex(R"(larkmesh:ViduVezi@ octree \[(.+)\] FPS:(\d+) - scene\.ogf)")))
        << title;
    EXPECT_EQ(parts[1].str().rfind(GetParam() == 'a' ? "OpenGL" : "Burning's Video", 0), 0u) << title;

    // A key the viewer has no use for takes the start hint away, if its time
    // is not up yet.
    const Screenshot withHint = settledScreenshot(x, window);
    ASSERT_TRUE(sendKey(x, window, "x"));
    waitForScreenshot(
        x, window, [&](const Screenshot& shot) { return differingFraction(shot, withHint) > 0.0005; }, 5);
    const Screenshot start = keep("start", settledScreenshot(x, window));
    ASSERT_FALSE(start.empty());
    EXPECT_GT(differingFraction(start, sky), 0.2) << "the model is not drawn";
    EXPECT_LT(pixelFraction(start, isClearColour), 0.01) << "the sky box is missing";

    // TAB: wireframe, and TAB again: solid as before.
    const auto differsFromStart = [&](const Screenshot& shot) {
        return differingFraction(shot, start) > kChanged;
    };
    const auto looksLikeStart = [&](const Screenshot& shot) {
        return differingFraction(shot, start) < kSame;
    };
    EXPECT_TRUE(differsFromStart(keep("wireframe", pressUntil(x, window, "Tab", differsFromStart))))
        << "TAB changed nothing";
    EXPECT_TRUE(looksLikeStart(keep("solid", pressUntil(x, window, "Tab", looksLikeStart))))
        << "TAB did not restore the picture";

    // HOME moves the view; END brings back the starting one.
    EXPECT_TRUE(differsFromStart(keep("home", holdUntil(x, window, "Home", differsFromStart))))
        << "HOME did not move the view";
    EXPECT_TRUE(looksLikeStart(keep("end", holdUntil(x, window, "End", looksLikeStart))))
        << "END did not restore the view";

    // O: walk mode; gravity pulls the camera down towards the ground.
    EXPECT_TRUE(differsFromStart(keep("walk", holdUntil(x, window, "o", differsFromStart))))
        << "the camera did not fall";

    EXPECT_TRUE(closeWindow(x, window));
    EXPECT_EQ(viewer.waitForExit(), 0) << viewer.err();
    const std::string out = viewer.out();
    const size_t menu = out.find("Please select the driver you want:\n");
    EXPECT_EQ(out.rfind("Loading: scene.ogf ... OK\n", 0), 0u) << out;
    EXPECT_NE(menu, std::string::npos) << out;
    EXPECT_NE(out.find("OK\n", menu), std::string::npos) << out;
    EXPECT_EQ(out.find("fallback"), std::string::npos) << out;
}

// F, pressed once, shows a model that the starting view misses: a tiny one
// that only a lower near value shows, and a large one beyond the far value.
TEST_P(ViewerWindow, FFramesATinyAndALargeModel)
{
    for (const std::string model : {"tiny", "large"}) {
        ViewerProcess viewer(x, dir.path, model + ".ogf", GetParam());
        const std::string window = showViewerWindow(x);
        ASSERT_FALSE(window.empty()) << viewer.out() << viewer.err();
        const RedSpot start = redSpot(keep(model + "-start", settledScreenshot(x, window)));
        EXPECT_LT(start.share, 0.01) << model << ": " << start;

        ASSERT_TRUE(sendKey(x, window, "f"));
        const auto coversMuch = [](const Screenshot& shot) { return redSpot(shot).share > 0.15; };
        const RedSpot framed = redSpot(keep(model + "-framed", waitForScreenshot(x, window, coversMuch)));
        EXPECT_GT(framed.share, 0.15) << model << ": " << framed;
        EXPECT_TRUE(isCentred(framed)) << model << ": " << framed;
        closeAndExpectExit(viewer, window);
        EXPECT_EQ(viewer.err(), "") << model;
    }
}

// Orbit mode starts at the framed view; the left button turns around the
// model, the right one zooms and the middle one pans; M again gives back the
// first-person camera where it was.
TEST_P(ViewerWindow, OrbitTurnsZoomsAndPansAroundTheModel)
{
    ViewerProcess viewer(x, dir.path, "cube.ogf", GetParam());
    const std::string window = framedWindow();
    ASSERT_FALSE(window.empty()) << viewer.out() << viewer.err();
    const Screenshot framed = keep("framed", settledScreenshot(x, window));
    ASSERT_TRUE(isCentred(redSpot(framed))) << redSpot(framed);

    ASSERT_TRUE(sendKey(x, window, "m"));
    const auto differsFrom = [](const Screenshot& before) {
        return [&before](const Screenshot& shot) { return differingFraction(shot, before) > kChanged; };
    };
    // The orbit camera sees the sky box from a little further off: a few
    // pixels of it may differ.
    const Screenshot orbit = keep("orbit", settledScreenshot(x, window));
    EXPECT_LT(differingFraction(orbit, framed), 0.01) << "orbit mode does not start at the framed view";

    ASSERT_TRUE(dragMouse(x, window, 1, 80, 0));
    const Screenshot turned = keep("turned", waitForScreenshot(x, window, differsFrom(orbit)));
    EXPECT_GT(differingFraction(turned, orbit), kChanged) << "the left button did not turn";
    // The orbit turns about the middle of the framed outline, which is near
    // the model's centre but not on it: the outline keeps near the middle.
    const auto nearTheMiddle = [](const RedSpot& spot) { return std::hypot(spot.dx, spot.dy) < 0.12; };
    EXPECT_TRUE(nearTheMiddle(redSpot(turned))) << redSpot(turned);

    const RedSpot before = redSpot(settledScreenshot(x, window));
    ASSERT_TRUE(dragMouse(x, window, 3, 80, 0));
    const auto resized = [&](const RedSpot& spot) { return std::fabs(spot.share - before.share) > 0.2 * before.share; };
    const RedSpot zoomed = redSpot(keep("zoomed", waitForScreenshot(x, window, [&](const Screenshot& shot) {
        return resized(redSpot(shot));
    })));
    EXPECT_TRUE(resized(zoomed)) << "the right button did not zoom: " << zoomed;
    EXPECT_TRUE(nearTheMiddle(zoomed)) << zoomed;

    ASSERT_TRUE(dragMouse(x, window, 2, 80, 0));
    const RedSpot panned = redSpot(keep("panned", waitForScreenshot(x, window, [](const Screenshot& shot) {
        return std::fabs(redSpot(shot).dx) > 0.1;
    })));
    EXPECT_GT(std::fabs(panned.dx), 0.1) << "the middle button did not pan: " << panned;

    ASSERT_TRUE(sendKey(x, window, "m"));
    const Screenshot back = keep("back", waitForScreenshot(x, window, [&](const Screenshot& shot) {
        return differingFraction(shot, framed) < kSame;
    }));
    EXPECT_LT(differingFraction(back, framed), kSame) << "the first-person camera did not come back";
    closeAndExpectExit(viewer, window);
}

// F12 writes what the window shows, once per press also while the server
// repeats the held key; where it cannot write, one line, and the viewer runs on.
TEST_P(ViewerWindow, F12SavesWhatTheWindowShows)
{
    ViewerProcess viewer(x, dir.path, "cube.ogf", GetParam());
    const std::string window = framedWindow();
    ASSERT_FALSE(window.empty()) << viewer.out() << viewer.err();
    const Screenshot shown = keep("shown", settledScreenshot(x, window));

    ASSERT_TRUE(sendKey(x, window, "F12"));
    ASSERT_TRUE(waitForErr(viewer, "meshlark: picture cube-1.png saved\n")) << viewer.err();
    const Screenshot saved = keep("saved", readImageFile(dir.file("cube-1.png")));
    EXPECT_LT(differingFraction(saved, shown, 2), 0.001) << "the picture is not what the window shows";

    ASSERT_TRUE(setKeyRepeat(x, 100, 20));
    ASSERT_TRUE(holdKey(x, window, "F12"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(releaseKey(x, window, "F12"));
    ASSERT_TRUE(waitForErr(viewer, "meshlark: picture cube-2.png saved\n")) << viewer.err();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(occurrences(viewer.err(), " saved\n"), 2u) << viewer.err();

    std::filesystem::remove_all(dir.path);
    ASSERT_TRUE(sendKey(x, window, "F12"));
    EXPECT_TRUE(waitForErr(viewer, "meshlark: picture cube-3.png: No such file or directory\n")) << viewer.err();
    const auto differsFromShown = [&](const Screenshot& shot) {
        return differingFraction(shot, shown) > kChanged;
    };
    EXPECT_TRUE(differsFromShown(keep("wireframe", pressUntil(x, window, "Tab", differsFromShown))))
        << "the viewer does not run on";
    closeAndExpectExit(viewer, window);
}

// A Cyrillic folder and a Latin-1 file name: the window's names carry the
// letters, in UTF-8 where window managers read it, in the C locale (where the
// engine cannot write them) as in a UTF-8 one (where it writes WM_NAME).
TEST_P(ViewerWindow, ShowsAnyModelPathInTheTitle)
{
    const std::string folder = "\xD0\xBC\xD0\xBE\xD0\xB4\xD0\xB5\xD0\xBB\xD0\xB8";  // models
    writeFile(dir.file(folder + "/l\xE4ger.ogf"), sceneModel());
    const std::string shown = " - " + folder + "/l\xC3\xA4ger.ogf";
    for (const std::string locale : {"LC_ALL=C", "LC_ALL=C.UTF-8"}) {
        ViewerProcess viewer(x, dir.path, folder + "/l\xE4ger.ogf", GetParam(), {locale});
        const std::string window = showViewerWindow(x);
        ASSERT_FALSE(window.empty()) << locale << viewer.out() << viewer.err();

        const WindowProperty name = windowProperty(x, window, "_NET_WM_NAME");
        EXPECT_EQ(name.type, "UTF8_STRING") << locale;
        EXPECT_EQ(name.bytes.rfind("larkmesh:ViduVezi@ octree [", 0), 0u) << locale << name.bytes;
        EXPECT_TRUE(endsWith(name.bytes, shown)) << locale << name.bytes;
        EXPECT_TRUE(endsWith(windowNameAsUtf8(x, window), shown)) << locale << windowNameAsUtf8(x, window);
        EXPECT_TRUE(endsWith(windowTitle(x, window), shown)) << locale << windowTitle(x, window);
        closeAndExpectExit(viewer, window);
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, ViewerWindow, testing::Values('d', 'a'), driverCase);

}  // namespace
