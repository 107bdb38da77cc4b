/*
 * Creates a 640 x 480 null-driver device with keys as its event receiver, aborting if none is
 * made, and sets the scene up inside workDir.
 */
#include "tests/support/null_scene.h"

#include <cstdlib>

NullScene::NullScene(const ModelContainer& model)
{
    scene.device = irr::createDevice(irr::video::EDT_NULL, irr::core::dimension2d<irr::u32>(640, 480),
                                     32, false, false, false, &keys);
    if (!scene.device)
        std::abort();
    const InWorkingDirectory inside(workDir.path);
    setUpScene(scene, model, builder);
}

NullScene::~NullScene() { scene.device->drop(); }
