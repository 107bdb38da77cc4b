// The viewer's window and scene: the driver menu on the console, the engine
// device with its fallbacks, and the scene the render loop draws (a sky box,
// the model through an octree node, a first-person camera at the model's view
// centre, a head light at the camera).
#pragma once

#include <irrlicht.h>

#include <string>
#include <vector>

#include "model/model_container.h"
#include "scene/scene_mesh_builder.h"
#include "textures/texture_pass.h"

// The first-person camera as the viewer starts it.
constexpr float kStartMoveSpeed = 0.01f;  // units per millisecond
constexpr float kStartNearValue = 0.1f;
constexpr float kStartFarValue = 1500.0f;
const float kFieldOfView = irr::core::PI / 2.0f;  // vertical, in radians

// The engine objects of a run and how they show the model. The device owns
// the driver, the scene manager, the nodes and the camera. The collision data
// of walk mode belongs to the node and the camera's collision animator.
struct ViewerScene {
    irr::IrrlichtDevice* device = nullptr;
    irr::video::IVideoDriver* driver = nullptr;
    irr::scene::ISceneManager* sceneManager = nullptr;
    irr::scene::IMeshSceneNode* octreeNode = nullptr;     // null when the engine made none
    irr::scene::IMeshSceneNode* posedNode = nullptr;      // shows the model while a motion poses it
    irr::scene::ICameraSceneNode* camera = nullptr;       // the first-person camera
    irr::scene::ICameraSceneNode* orbitCamera = nullptr;  // while orbit mode is on
    irr::scene::ILightSceneNode* headLight = nullptr;     // at the active camera
    bool walking = false;          // walk mode is on
    bool shadeEverything = false;  // L: textured meshes are shaded too
    TextureHandles textureHandles{};
    irr::scene::ISceneNode* skyBox = nullptr;
    std::vector<bool> effectMeshes;  // per mesh record: drawn faint, not framed (app/effect_meshes.h)
};

// The driver a --driver value names: opengl, burnings, software, null (any
// letter case), or a letter of the menu, a to f; false for anything else.
bool driverTypeOfName(const std::string& name, irr::video::E_DRIVER_TYPE& driverType);

// The driver --driver names, else the one the menu gives.
irr::video::E_DRIVER_TYPE chosenDriver(const std::string& driverOption);

// Shows the engine's driver menu and reads one letter from standard input:
// a to f pick a driver; anything else, and no letter at all (empty input or
// its end), give EDT_COUNT.
irr::video::E_DRIVER_TYPE chooseDriver();

// The engine's createDevice, or a stand-in for it in tests.
using DeviceFactory = irr::IrrlichtDevice* (*)(irr::video::E_DRIVER_TYPE,
                                               const irr::core::dimension2d<irr::u32>&, irr::u32,
                                               bool, bool, bool, irr::IEventReceiver*);

// A device with a window of the size the command line asks (640 x 480 unless
// --size says otherwise) for the driver (the window title lets the user
// resize it, app/window_title.h): 32 bpp windowed, else 16 bpp windowed,
// else 32 and 16 bpp full screen, printing the fallback lines and "OK" or the
// final "ERR". Null when every attempt failed.
irr::IrrlichtDevice* createDeviceWithFallbacks(irr::video::E_DRIVER_TYPE driverType,
                                               irr::IEventReceiver& receiver,
                                               DeviceFactory create = &irr::createDevice);

// Fills the scene of a device that scene.device holds: light, sky box, the
// builder's mesh of the model in an octree node, the camera, the hidden
// cursor, the head light, then the model's textures, materials and shading.
void setUpScene(ViewerScene& scene, const ModelContainer& model, SceneMeshBuilder& builder);

// Shows another model in the scene that setUpScene made: the builder's mesh
// made anew from it in a new octree node (with the wireframe setting of the
// node before), then its textures, materials and shading. The textures of the
// model shown before that the new one does not use leave the engine's cache;
// they are looked up as for a model opened at path. The cameras stay where
// they are.
void replaceModelInScene(ViewerScene& scene, const ModelContainer& model, SceneMeshBuilder& builder,
                         const char* path);

// The lighting of the model's materials as scene.shadeEverything says
// (app/shading.h).
void shadeModel(ViewerScene& scene);

// Minimal polygons per octree node: one eighth of the model's triangles.
irr::s32 octreeMinimalPolygons(uint32_t totalIndices);

// Puts the camera at the model's view centre (stored with y negated),
// looking along +z.
void placeCameraAtModel(irr::scene::ICameraSceneNode& camera, const Vec3& viewCentre);

// Puts the camera at position, looking at target, so that the first-person
// controls keep that direction from the next frame on; in walk mode the
// camera jumps there rather than walking into the model's walls.
void placeCamera(irr::scene::ICameraSceneNode& camera, const irr::core::vector3df& position,
                 const irr::core::vector3df& target);

// The node's first animator of that type, or null.
irr::scene::ISceneNodeAnimator* animatorOfType(irr::scene::ISceneNode& node,
                                              irr::scene::ESCENE_NODE_ANIMATOR_TYPE type);

// The animator that moves the first-person camera; null on any other camera.
irr::scene::ISceneNodeAnimatorCameraFPS* firstPersonControls(irr::scene::ICameraSceneNode& camera);

// The image of one side of the sky box ("up", "dn", "lf", "rt", "ft", "bk"):
// ../../media/irrlicht2_SIDE.jpg from the working directory when it is there,
// else the copy of Irrlicht's documentation package, else the first path.
std::string skyBoxImagePath(const char* side);
