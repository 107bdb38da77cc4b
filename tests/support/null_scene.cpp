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
