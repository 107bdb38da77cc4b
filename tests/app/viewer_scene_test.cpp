// Display device and scene: the driver menu, the device fallbacks and the
// scene the render loop gets, on the engine's null device.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <set>
#include <sstream>

#include "tests/support/model_checks.h"
#include "tests/support/null_scene.h"

using namespace writer;
using irr::video::E_DRIVER_TYPE;

namespace {

// The exact text chooseDriver must print on every call, whatever it then reads, even when there is
// nothing to read; the letters map in this order to the drivers in the cases table below.
const char* const kMenu =
    "Please select the driver you want:\n"
    " (a) OpenGL 1.x/2.x/3.x\n"
    " (b) Direct3D 9.0c\n"
    " (c) Direct3D 8.1\n"
    " (d) Burning's Video\n"
    " (e) Software Renderer\n"
    " (f) NullDriver\n";

// chooseDriver with the text as standard input; the menu it printed goes to
// *printed.
E_DRIVER_TYPE chooseDriverWith(const std::string& input, std::string* printed)
{
    std::istringstream in(input);
    // cin now reads from the string stream's buffer, which must stay alive until the buffer is
    // swapped back; the console buffer is kept so it can be restored.
    std::streambuf* const console = std::cin.rdbuf(in.rdbuf());
    // Resets the fail and end-of-file bits left by an earlier call, for example after the empty
    // input; without this the next read would fail at once whatever the text.
    std::cin.clear();
    // Capture starts before the call so that the whole menu is caught, not just what follows the
    // read.
    testing::internal::CaptureStdout();
    const E_DRIVER_TYPE chosen = chooseDriver();
    *printed = testing::internal::GetCapturedStdout();
    // The console buffer goes back first, and the flags are cleared again so later tests reading
    // cin do not inherit an end-of-file state from this input.
    std::cin.rdbuf(console);
    std::cin.clear();
    return chosen;
}

// EDT_COUNT is the "no driver" result: an upper-case letter, a letter past f, a digit and input
// with no letter all give it. Leading white space, newlines included, is skipped, only the first
// letter counts, and a letter with no newline ("f") is accepted.
TEST(DriverChoice, LettersAToFPickTheDriversAndAnythingElseNone)
{
    struct Case {
        const char* input;
        E_DRIVER_TYPE driver;
    };
    const Case cases[] = {
        {"a\n", irr::video::EDT_OPENGL},
        {"b\n", irr::video::EDT_DIRECT3D9},
        {"c\n", irr::video::EDT_DIRECT3D8},
        {"d\n", irr::video::EDT_BURNINGSVIDEO},
        {"e\n", irr::video::EDT_SOFTWARE},
        {"f", irr::video::EDT_NULL},
        {"  \n d and more\n", irr::video::EDT_BURNINGSVIDEO},  // white space skipped
        {"A\n", irr::video::EDT_COUNT},
        {"g\n", irr::video::EDT_COUNT},
        {"0\n", irr::video::EDT_COUNT},
        {"", irr::video::EDT_COUNT},     // nothing to read
        {" \n\n", irr::video::EDT_COUNT},  // only white space, then the end
    };
    for (const Case& c : cases) {
        std::string printed;
        // The input is printed in quotes on failure, so that white-space cases can be told apart.
        EXPECT_EQ(chooseDriverWith(c.input, &printed), c.driver) << '"' << c.input << '"';
        EXPECT_EQ(printed, kMenu);
    }
}

// The real program: with no letter or a wrong one it ends after the menu.
TEST(DriverChoice, ProgramEndsAfterTheMenuWithoutADriver)
{
    TempDir dir;
    // The expected output starts with "Loading: m.ogf ... OK", so this minimal model must load.
    writeFile(dir.file("m.ogf"), ogfHeaderV4({0, 0, 0}, {1, 1, 1}, 1) + children(9, {}));
    for (const char* input : {"A\n", "g\n", ""}) {
        const ProgramRun run = runProgram({MESHLARK_BIN, "m.ogf"}, {dir.path, input, {"DISPLAY="}, 60});
        EXPECT_EQ(run.exitCode, 1) << '"' << input << '"';
        // Nothing may follow the menu: without a driver the program stops before any attempt to
        // create a device.
        EXPECT_EQ(run.out, std::string("Loading: m.ogf ... OK\n") + kMenu) << '"' << input << '"';
    }
}

// Direct3D does not exist on Linux: every attempt fails, with the fallback
// texts in order between the engine's own lines.
TEST(DriverChoice, ProgramReportsEveryFailedAttempt)
{
    TempDir dir;
    writeFile(dir.file("m.ogf"), ogfHeaderV4({0, 0, 0}, {1, 1, 1}, 1) + children(9, {}));
    // "b" picks Direct3D 9, which cannot be created here, so all four display modes are tried.
    const ProgramRun run = runProgram({MESHLARK_BIN, "m.ogf"}, {dir.path, "b\n", {"DISPLAY="}, 60});
    EXPECT_EQ(run.exitCode, 1);
    size_t at = 0;
    for (const char* text : {"Please select the driver you want:\n", "fallback to 16 bpp windowed ... ",
                             "ERR\nfallback to 32 bpp fullscreen ... ",
                             "ERR\nfallback to 16 bpp fullscreen ... "}) {
        // Each search starts where the previous text was found, so the texts must appear in this
        // order, with other output allowed between them.
        at = run.out.find(text, at);
        ASSERT_NE(at, std::string::npos) << text << " missing in:\n" << run.out;
    }
    // The fourth attempt's ERR is the last thing printed.
    EXPECT_EQ(run.out.substr(run.out.size() - 4), "ERR\n") << run.out;
}

// A stand-in for the engine's createDevice that fails a number of times,
// then hands out a device made beforehand.
struct FakeDevices {
    // Every argument createDevice received, kept so that the test can check each attempt.
    struct Attempt {
        E_DRIVER_TYPE driver;
        irr::core::dimension2d<irr::u32> size;
        irr::u32 bits;
        bool fullScreen, stencil, vsync;
        irr::IEventReceiver* receiver;
    };
    // The members are static because create is handed over as a plain function pointer and has no
    // object to reach.
    static std::vector<Attempt> attempts;
    static int failures;
    static irr::IrrlichtDevice* device;

    static irr::IrrlichtDevice* create(E_DRIVER_TYPE driver, const irr::core::dimension2d<irr::u32>& size,
                                       irr::u32 bits, bool fullScreen, bool stencil, bool vsync,
                                       irr::IEventReceiver* receiver)
    {
        attempts.push_back({driver, size, bits, fullScreen, stencil, vsync, receiver});
        // Attempt n (counting from 1) succeeds once n exceeds failures: with failures 2, attempts
        // 1 and 2 return null and attempt 3 returns device; with failures 4, all four return null.
        return static_cast<int>(attempts.size()) > failures ? device : nullptr;
    }
};
std::vector<FakeDevices::Attempt> FakeDevices::attempts;
int FakeDevices::failures = 0;
irr::IrrlichtDevice* FakeDevices::device = nullptr;

TEST(DeviceCreation, FallsBackThroughFourDisplayModes)
{
    const std::string ok = "OK\n";
    const std::string second = "fallback to 16 bpp windowed ... ";
    const std::string third = "ERR\nfallback to 32 bpp fullscreen ... ";
    const std::string fourth = "ERR\nfallback to 16 bpp fullscreen ... ";
    // printed[k] is the output after k failures; from the second attempt on, each text starts with
    // the ERR of the attempt before it. For k 2 it is "fallback to 16 bpp windowed ...
    // ERR\nfallback to 32 bpp fullscreen ... OK\n".
    const std::string printed[] = {ok, second + ok, second + third + ok, second + third + fourth + ok,
                                   second + third + fourth + "ERR\n"};
    const struct {
        irr::u32 bits;
        bool fullScreen;
    } modes[] = {{32, false}, {16, false}, {32, true}, {16, true}};

    // A real null device is created once, handed out by every successful fake call, and dropped at
    // the end.
    FakeDevices::device = irr::createDevice(irr::video::EDT_NULL);
    ASSERT_NE(FakeDevices::device, nullptr);
    KeyStateReceiver keys;
    // Covers every failure count from none to all four attempts.
    for (int failures = 0; failures <= 4; ++failures) {
        FakeDevices::attempts.clear();
        FakeDevices::failures = failures;
        testing::internal::CaptureStdout();
        irr::IrrlichtDevice* device =
            createDeviceWithFallbacks(irr::video::EDT_BURNINGSVIDEO, keys, &FakeDevices::create);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), printed[failures]) << failures << " failures";
        EXPECT_EQ(device, failures < 4 ? FakeDevices::device : nullptr);
        // A success ends the tries, so one more attempt is made than there were failures, and
        // never more than four.
        ASSERT_EQ(FakeDevices::attempts.size(), static_cast<size_t>(std::min(failures + 1, 4)));
        for (size_t i = 0; i < FakeDevices::attempts.size(); ++i) {
            const FakeDevices::Attempt& attempt = FakeDevices::attempts[i];
            EXPECT_EQ(attempt.driver, irr::video::EDT_BURNINGSVIDEO);
            EXPECT_EQ(attempt.size, irr::core::dimension2d<irr::u32>(640, 480));
            EXPECT_EQ(attempt.bits, modes[i].bits) << "attempt " << i + 1;
            EXPECT_EQ(attempt.fullScreen, modes[i].fullScreen) << "attempt " << i + 1;
            EXPECT_FALSE(attempt.stencil);
            EXPECT_FALSE(attempt.vsync);
            EXPECT_EQ(attempt.receiver, &keys);
        }
    }
    FakeDevices::device->drop();
}

TEST(SceneSetUp, OctreeNodesHoldAnEighthOfTheTriangles)
{
    // The expected values equal the count divided by 24 and rounded down (2400 gives 100, 23 gives
    // 0, 47 gives 1); the last case uses the largest 32-bit count.
    EXPECT_EQ(octreeMinimalPolygons(2400), 100);
    EXPECT_EQ(octreeMinimalPolygons(23), 0);
    EXPECT_EQ(octreeMinimalPolygons(24), 1);
    EXPECT_EQ(octreeMinimalPolygons(47), 1);
    EXPECT_EQ(octreeMinimalPolygons(0xFFFFFFFFu), 178956970);
}

TEST(SceneSetUp, CameraStandsAtTheViewCentreLookingAlongZ)
{
    irr::IrrlichtDevice* device = irr::createDevice(irr::video::EDT_NULL);
    ASSERT_NE(device, nullptr);
    irr::scene::ICameraSceneNode* camera = device->getSceneManager()->addCameraSceneNode();
    // The container holds the view centre with y negated.
    placeCameraAtModel(*camera, Vec3{1, 2, 3});
    // y is negated, and the target lies one unit further along +z.
    EXPECT_EQ(camera->getPosition(), irr::core::vector3df(1, -2, 3));
    EXPECT_EQ(camera->getTarget(), irr::core::vector3df(1, -2, 4));
    placeCameraAtModel(*camera, Vec3{0, 0, 0});
    EXPECT_EQ(camera->getPosition(), irr::core::vector3df(0, 0, 0));
    EXPECT_EQ(camera->getTarget(), irr::core::vector3df(0, 0, 1));
    device->drop();
}

// One triangle in the z = 0 plane spanning x to x + 1, with normals along +y, and its bounds set
// to exactly that span.
OgfMesh triangleMesh(float x)
{
    const std::vector<Vertex> vertices = {
        {{x, 0, 0}, {0, 1, 0}, 0, 0}, {{x + 1, 0, 0}, {0, 1, 0}, 1, 0}, {{x, 1, 0}, {0, 1, 0}, 0, 1}};
    return OgfMesh{"t", "s", 0x112, vertices, {0, 1, 2}, {x, 0, 0}, {x + 1, 1, 0}, 1};
}

// Searches only the root's direct children and returns the first of the type, or null.
irr::scene::ISceneNode* childOfType(irr::scene::ISceneManager& sceneManager,
                                    irr::scene::ESCENE_NODE_TYPE type)
{
    for (irr::scene::ISceneNode* node : sceneManager.getRootSceneNode()->getChildren())
        if (node->getType() == type)
            return node;
    return nullptr;
}

TEST(SceneSetUp, BuildsTheSceneTheLoopNeeds)
{
    // In the file the root box's centre is (1, 2, 3).
    const ModelHandle model = mustLoad(ogfHeaderV4({0, 0, 0}, {2, 4, 6}, 4) +
                                       children(9, {ogfMeshV4(triangleMesh(0)), ogfMeshV4(triangleMesh(5))}));
    NullScene null(*model);
    const ViewerScene& scene = null.scene;
    ASSERT_NE(scene.driver, nullptr);
    ASSERT_NE(scene.sceneManager, nullptr);

    // A sum of 4 is what full white (1, 1, 1, 1) gives.
    const irr::video::SColorf& ambient = scene.sceneManager->getAmbientLight();
    EXPECT_EQ(ambient.r + ambient.g + ambient.b + ambient.a, 4.0f);
    EXPECT_TRUE(scene.driver->getTextureCreationFlag(irr::video::ETCF_CREATE_MIP_MAPS));

    // The sky box has all six sides from the engine's media.
    irr::scene::ISceneNode* sky = childOfType(*scene.sceneManager, irr::scene::ESNT_SKY_BOX);
    ASSERT_NE(sky, nullptr);
    std::set<std::string> sides;
    for (irr::u32 i = 0; i < sky->getMaterialCount(); ++i)
        if (irr::video::ITexture* texture = sky->getMaterial(i).getTexture(0))
            sides.insert(texture->getName().getPath().c_str());
    // Six distinct texture paths, one for each side, with no side left without a texture.
    EXPECT_EQ(sides.size(), 6u);
    for (const std::string& side : sides)
        EXPECT_NE(side.find("irrlicht2_"), std::string::npos) << side;
    // Every side faces the camera inside; culling would only lose triangles
    // that the near plane cuts thin.
    for (irr::u32 i = 0; i < sky->getMaterialCount(); ++i)
        EXPECT_FALSE(sky->getMaterial(i).BackfaceCulling) << "side " << i;

    // The model's node: one material per mesh record, back faces culled.
    ASSERT_NE(scene.octreeNode, nullptr);
    EXPECT_EQ(scene.octreeNode->getType(), irr::scene::ESNT_OCTREE);
    // The model node has ID 1, while the camera has ID 0.
    EXPECT_EQ(scene.octreeNode->getID(), 1);
    EXPECT_EQ(scene.octreeNode->getMesh(), null.builder.mesh);
    // Two mesh records in the file give two materials.
    ASSERT_EQ(scene.octreeNode->getMaterialCount(), 2u);
    for (irr::u32 i = 0; i < 2; ++i)
        EXPECT_TRUE(scene.octreeNode->getMaterial(i).BackfaceCulling);

    // Collision data waits for walk mode.
    EXPECT_EQ(scene.octreeNode->getTriangleSelector(), nullptr);
    EXPECT_FALSE(scene.walking);

    // The camera: active, at the box centre, the projection and the key map.
    ASSERT_NE(scene.camera, nullptr);
    EXPECT_EQ(scene.sceneManager->getActiveCamera(), scene.camera);
    EXPECT_EQ(scene.camera->getID(), 0);
    EXPECT_EQ(scene.camera->getPosition(), irr::core::vector3df(1, 2, 3));
    EXPECT_EQ(scene.camera->getTarget(), irr::core::vector3df(1, 2, 4));
    EXPECT_EQ(scene.camera->getNearValue(), 0.1f);
    EXPECT_EQ(scene.camera->getFarValue(), 1500.0f);
    // The field of view is π/2 in float, a right angle.
    EXPECT_EQ(scene.camera->getFOV(), 1.5707964f);
    irr::scene::ISceneNodeAnimatorCameraFPS* controls = firstPersonControls(*scene.camera);
    ASSERT_NE(controls, nullptr);
    EXPECT_EQ(controls->getRotateSpeed(), 100.0f);
    EXPECT_EQ(controls->getMoveSpeed(), 0.01f);
    const std::vector<std::pair<irr::EKEY_ACTION, irr::EKEY_CODE>> keyMap = {
        {irr::EKA_MOVE_FORWARD, irr::KEY_UP},       {irr::EKA_MOVE_FORWARD, irr::KEY_KEY_W},
        {irr::EKA_MOVE_FORWARD, irr::KEY_LBUTTON},  {irr::EKA_MOVE_BACKWARD, irr::KEY_DOWN},
        {irr::EKA_MOVE_BACKWARD, irr::KEY_KEY_S},   {irr::EKA_MOVE_BACKWARD, irr::KEY_RBUTTON},
        {irr::EKA_STRAFE_LEFT, irr::KEY_LEFT},      {irr::EKA_STRAFE_LEFT, irr::KEY_KEY_A},
        {irr::EKA_STRAFE_RIGHT, irr::KEY_RIGHT},    {irr::EKA_STRAFE_RIGHT, irr::KEY_KEY_D},
        {irr::EKA_JUMP_UP, irr::KEY_SPACE},         {irr::EKA_CROUCH, irr::KEY_KEY_C},
    };
    const irr::core::array<irr::SKeyMap>& mapped = controls->getKeyMap();
    // The entries are compared in order, so both the order and the count of bindings matter.
    ASSERT_EQ(mapped.size(), keyMap.size());
    for (irr::u32 i = 0; i < mapped.size(); ++i) {
        EXPECT_EQ(mapped[i].Action, keyMap[i].first) << "entry " << i + 1;
        EXPECT_EQ(mapped[i].KeyCode, keyMap[i].second) << "entry " << i + 1;
    }

    // The cursor is hidden while first-person controls steer the camera.
    EXPECT_FALSE(scene.device->getCursorControl()->isVisible());
}

TEST(SceneSetUp, AModelWithoutMeshesStillGetsItsNode)
{
    // An empty container has no meshes and a zero bounding box.
    const ModelHandle model = createModelContainer();
    NullScene null(*model);
    ASSERT_NE(null.scene.octreeNode, nullptr);
    // The node exists with zero materials, and the camera goes to the origin.
    EXPECT_EQ(null.scene.octreeNode->getMaterialCount(), 0u);
    EXPECT_EQ(null.scene.camera->getPosition(), irr::core::vector3df(0, 0, 0));
}

// Runs skyBoxImagePath("up") with the working directory at dir/work/here.
std::string skyImageFrom(const TempDir& dir)
{
    // The working directory changes only for this scope; the path is computed before it is
    // restored.
    const InWorkingDirectory inside(dir.path + "/work/here");
    return skyBoxImagePath("up");
}

TEST(SceneSetUp, SkyBoxImagesComeFromBesideTheWorkingDirectoryFirst)
{
    TempDir dir;
    // Creates dir/work/here so that it can be entered, while leaving no media folder anywhere near
    // it.
    writeFile(dir.file("work/here/model.ogf"), std::string("x"));
    // Without a media folder two levels up, the installed engine media are used.
    EXPECT_EQ(skyImageFrom(dir), "/usr/share/doc/libirrlicht-dev/media/irrlicht2_up.jpg");

    // Found whatever the case of its letters, like every file the viewer opens.
    writeFile(dir.file("Media/IRRLICHT2_UP.jpg"), std::string("jpeg"));
    // "../../" is dir as seen from dir/work/here.
    EXPECT_EQ(skyImageFrom(dir), "../../Media/IRRLICHT2_UP.jpg");
    writeFile(dir.file("media/irrlicht2_up.jpg"), std::string("jpeg"));
    // Once a lower-case media/irrlicht2_up.jpg exists as well, that one is returned instead of the
    // upper-case one.
    EXPECT_EQ(skyImageFrom(dir), "../../media/irrlicht2_up.jpg");
}

}  // namespace
