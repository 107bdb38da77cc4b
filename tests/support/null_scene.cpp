#include "tests/support/null_scene.h"

#include <unistd.h>

#include <cstdlib>

NullScene::NullScene(const ModelContainer& model)
{
    scene.device = irr::createDevice(irr::video::EDT_NULL, irr::core::dimension2d<irr::u32>(640, 480),
                                     32, false, false, false, &keys);
    if (!scene.device)
        std::abort();
    char* before = getcwd(nullptr, 0);
    if (chdir(workDir.path.c_str()) != 0)
        std::abort();
    setUpScene(scene, model, builder);
    if (chdir(before) != 0)
        std::abort();
    std::free(before);
}

NullScene::~NullScene()
{
    if (scene.selector)
        scene.selector->drop();
    scene.device->drop();
}

irr::SEvent keyEvent(irr::EKEY_CODE key, bool pressedDown)
{
    irr::SEvent event;
    event.EventType = irr::EET_KEY_INPUT_EVENT;
    event.KeyInput.Key = key;
    event.KeyInput.PressedDown = pressedDown;
    event.KeyInput.Char = 0;
    event.KeyInput.Shift = false;
    event.KeyInput.Control = false;
    return event;
}
