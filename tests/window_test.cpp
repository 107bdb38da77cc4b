// The viewer end to end, in a real window on a private X server: the caption,
// the picture, the keys and closing the window, with Burning's Video and with
// OpenGL through Mesa.
#include <gtest/gtest.h>

#include <iostream>
#include <regex>

#include "tests/support/x_session.h"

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

std::string driverCase(const testing::TestParamInfo<char>& info)
{
    return info.param == 'a' ? "OpenGL" : "BurningsVideo";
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
class ViewerWindow : public testing::TestWithParam<char> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x.started()) << x.failure;
        writeFile(dir.file("scene.ogf"), sceneModel());
        writeFile(dir.file("sky.ogf"), skyOnlyModel());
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

    // Remembers a picture, to be written out if the test fails.
    const Screenshot& keep(const std::string& name, const Screenshot& shot)
    {
        kept.emplace_back(name, shot);
        return shot;
    }

    void TearDown() override
    {
        if (!HasFailure())
            return;
        for (const auto& [name, shot] : kept) {
            const std::string path =
                testing::TempDir() + "meshlark-window-" + std::string(1, GetParam()) + "-" + name + ".png";
            if (saveScreenshot(shot, path))
                std::cerr << "picture " << name << ": " << path << "\n";
        }
    }

    XSession x;
    TempDir dir;
    std::vector<std::pair<std::string, Screenshot>> kept;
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

INSTANTIATE_TEST_SUITE_P(Drivers, ViewerWindow, testing::Values('d', 'a'), driverCase);

// A path with bytes beyond ASCII still reaches the title, byte for byte.
TEST(ViewerWindowTitle, ShowsAModelPathBeyondAscii)
{
    XSession x;
    ASSERT_TRUE(x.started()) << x.failure;
    TempDir dir;
    const std::string name = "l\xC3\xA4ger.ogf";
    writeFile(dir.file(name), sceneModel());
    ViewerProcess viewer(x, dir.path, name, 'd', {"LC_ALL=C.UTF-8"});
    const std::string window = showViewerWindow(x);
    ASSERT_FALSE(window.empty()) << viewer.out() << viewer.err();
    const std::string title = windowTitle(x, window);
    EXPECT_EQ(title.substr(title.size() - name.size() - 3), " - " + name) << title;
    EXPECT_TRUE(closeWindow(x, window));
    EXPECT_EQ(viewer.waitForExit(), 0) << viewer.err();
}

}  // namespace
