#include "app/start_up.h"

#include <IL/il.h>
#include <IL/ilu.h>

#include <clocale>
#include <cstdio>
#include <cstring>

#include "app/camera_modes.h"
#include "app/key_state_receiver.h"
#include "app/render_loop.h"
#include "app/viewer_scene.h"
#include "formats/model_loader.h"
#include "scene/scene_mesh_builder.h"

namespace {

// The banner is empty; it is printed all the same, as the first thing.
const char* const kBanner = "";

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
