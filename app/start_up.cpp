#include "app/start_up.h"

#include <IL/il.h>
#include <IL/ilu.h>

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app/camera_modes.h"
#include "app/key_state_receiver.h"
#include "app/render_loop.h"
#include "app/viewer_scene.h"
#include "formats/model_loader.h"
#include "model/game_path.h"
#include "scene/scene_mesh_builder.h"
#include "textures/texture_root.h"

char modelPath[kModelPathSize];
char textureRoot[kTextureRootSize];
ViewerOptions viewerOptions;
std::vector<std::string> baseGameFolders;

namespace {

// The banner is empty; it is printed all the same, as the first thing.
const char* const kBanner = "";

void reportLoad(const char* path, const LoadResult& result)
{
    for (const std::string& warning : result.warnings)
        std::fprintf(stderr, "meshlark: %s: warning: %s\n", path, warning.c_str());
    if (!result.model)
        std::fprintf(stderr, "meshlark: %s: %s\n", path, result.failure.c_str());
}

// A motion file loads, for meshlark-info, but holds nothing to show.
void refuseMotionFile(LoadResult& result)
{
    if (result.model && result.formatTag == kFormatMotionFile) {
        result.model.reset();
        result.failure = "a motion file, which holds no geometry: open a model that names it";
    }
    if (result.model && result.formatTag == kFormatEditorMotionFile) {
        result.model.reset();
        result.failure = "an editor motion file, which holds no geometry: open a model with --motions FILE";
    }
}

void startImageLibrary()
{
    ilInit();
    iluInit();
    ilEnable(IL_FILE_OVERWRITE);
}

// The engine hands the window title to the X library as wide characters,
// which it converts by the locale: in the bare C locale it refuses a title
// with a character beyond ASCII, and the viewer has to set it itself
// (app/window_title.h). Numbers keep the C form.
void useEnvironmentLocale()
{
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
}

// Driver menu, device, scene, render loop and shutdown. The builder outlives
// the device and DevIL: its mesh is the last thing released. N and P show
// other models in the same container.
int showModel(ModelContainer& model)
{
    const irr::video::E_DRIVER_TYPE driverType = chosenDriver(viewerOptions.driver);
    if (driverType == irr::video::EDT_COUNT)
        return 1;
    KeyStateReceiver keys;
    SceneMeshBuilder builder;
    ViewerScene scene;
    scene.device = createDeviceWithFallbacks(driverType, keys);
    if (!scene.device)
        return 1;
    setUpScene(scene, model, builder);
    if (viewerOptions.framed)
        frameModel(scene, keys);
    Viewer viewer = viewerOf(scene, keys, model, builder, modelPath);
    runRenderLoop(viewer);

    scene.device->drop();
    ilShutDown();
    return 0;
}

}  // namespace

void say(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

bool copyModelPath(const char* argument)
{
    const size_t length = std::strlen(argument);
    if (length >= kModelPathSize)
        return false;
    std::memcpy(modelPath, argument, length + 1);
    return true;
}

LoadResult loadWithReport(const char* path)
{
    say("Loading: %s ... ", path);
    LoadOptions options;
    options.baseGamedata = baseGameFolders;
    LoadResult loaded = loadModel(path, options);
    refuseMotionFile(loaded);
    say(loaded.model ? "OK\n" : "ERROR\n");
    reportLoad(path, loaded);
    return loaded;
}

void settleTextureRoot()
{
    std::memset(textureRoot, 0, sizeof textureRoot);
    const std::string root = configuredTextureRoot();  // at most 260 bytes
    std::memcpy(textureRoot, root.data(), root.size());
}

GameFolders modelTextureFolders(const char* path)
{
    GameFolders folders = gameFoldersForModel(path, baseGameFolders);
    folders.textureRoot = textureRoot;
    folders.withTextureRoot = true;
    return folders;
}

bool settleBaseGameFolders()
{
    std::string problem;
    if (settleBaseGameFolders(viewerOptions.gamedata, baseGameFolders, problem))
        return true;
    std::fprintf(stderr, "meshlark: %s\n", problem.c_str());
    return false;
}

int runViewer(int argc, char** argv)
{
    useEnvironmentLocale();
    say("%s", kBanner);
    switch (parseViewerCommandLine(argc, argv, viewerOptions)) {
    case CommandLineAction::ExitOk:
        return 0;
    case CommandLineAction::ExitError:
        return 1;
    case CommandLineAction::Run:
        break;
    }
    if (viewerOptions.modelPath.empty()) {
        say("usage: meshlark meshfile.ext\n");
        say("meshfile.ext can be: xray ogf, object or orion msh\n");
        return 1;
    }
    irr::video::E_DRIVER_TYPE named = irr::video::EDT_COUNT;
    if (!viewerOptions.driver.empty() && !driverTypeOfName(viewerOptions.driver, named)) {
        std::fprintf(stderr,
                     "meshlark: unknown driver %s: opengl, burnings, software, null, or a letter a to f "
                     "(meshlark --help lists the options)\n",
                     viewerOptions.driver.c_str());
        return 1;
    }
    const char* path = viewerOptions.modelPath.c_str();
    if (!copyModelPath(path)) {
        std::fprintf(stderr, "meshlark: the model path is %zu bytes long, the limit is %zu\n",
                     std::strlen(path), kModelPathSize - 1);
        return 1;
    }
    settleTextureRoot();
    if (!settleBaseGameFolders())
        return 1;

    LoadResult loaded = loadWithReport(modelPath);
    if (!loaded.model)
        return 1;

    startImageLibrary();
    return showModel(*loaded.model);
}
