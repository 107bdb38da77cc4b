#include "app/viewer_scene.h"

#include <driverChoice.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <iostream>
#include <set>

#include "app/effect_meshes.h"
#include "app/shading.h"
#include "app/run_context.h"
#include "model/game_path.h"

using irr::core::vector3df;
using irr::video::E_DRIVER_TYPE;

namespace {

struct DisplayMode {
    irr::u32 bitsPerPixel;
    bool fullScreen;
    const char* announcement;  // printed before the attempt
};

const DisplayMode kDisplayModes[] = {
    {32, false, ""},
    {16, false, "fallback to 16 bpp windowed ... "},
    {32, true, "ERR\nfallback to 32 bpp fullscreen ... "},
    {16, true, "ERR\nfallback to 16 bpp fullscreen ... "},
};

const char* const kSkyBoxFolder = "../../media/";
// Where Debian's libirrlicht-doc puts the engine's media.
const char* const kPackagedSkyBoxFolder = "/usr/share/doc/libirrlicht-dev/media/";

// A regular file only: opening a FIFO would block the viewer.
bool fileExists(const std::string& path)
{
    const RegularFile file = openRegularGameFile(path);
    if (file.descriptor < 0)
        return false;
    ::close(file.descriptor);
    return true;
}

irr::video::ITexture* skyBoxTexture(irr::video::IVideoDriver& driver, const char* side)
{
    return driver.getTexture(skyBoxImagePath(side).c_str());
}

irr::scene::ISceneNode* addSkyBox(irr::video::IVideoDriver& driver, irr::scene::ISceneManager& sceneManager)
{
    // Fetched back to top, so the engine's log lines about them keep that order.
    irr::video::ITexture* back = skyBoxTexture(driver, "bk");
    irr::video::ITexture* front = skyBoxTexture(driver, "ft");
    irr::video::ITexture* right = skyBoxTexture(driver, "rt");
    irr::video::ITexture* left = skyBoxTexture(driver, "lf");
    irr::video::ITexture* bottom = skyBoxTexture(driver, "dn");
    irr::video::ITexture* top = skyBoxTexture(driver, "up");
    irr::scene::ISceneNode* sky =
        sceneManager.addSkyBoxSceneNode(top, bottom, left, right, front, back, nullptr, -1);
    // Every side faces the camera inside the box anyway. Burning's Video loses
    // a side's triangle that the near plane cuts into a sliver when it culls
    // back faces, for some near and far values, seen straight along an axis.
    if (sky)
        sky->setMaterialFlag(irr::video::EMF_BACK_FACE_CULLING, false);
    return sky;
}

irr::SKeyMap keyMapEntry(irr::EKEY_ACTION action, irr::EKEY_CODE key)
{
    irr::SKeyMap entry;
    entry.Action = action;
    entry.KeyCode = key;
    return entry;
}

irr::scene::ICameraSceneNode* addCamera(irr::scene::ISceneManager& sceneManager)
{
    irr::SKeyMap keyMap[] = {
        keyMapEntry(irr::EKA_MOVE_FORWARD, irr::KEY_UP),
        keyMapEntry(irr::EKA_MOVE_FORWARD, irr::KEY_KEY_W),
        keyMapEntry(irr::EKA_MOVE_FORWARD, irr::KEY_LBUTTON),
        keyMapEntry(irr::EKA_MOVE_BACKWARD, irr::KEY_DOWN),
        keyMapEntry(irr::EKA_MOVE_BACKWARD, irr::KEY_KEY_S),
        keyMapEntry(irr::EKA_MOVE_BACKWARD, irr::KEY_RBUTTON),
        keyMapEntry(irr::EKA_STRAFE_LEFT, irr::KEY_LEFT),
        keyMapEntry(irr::EKA_STRAFE_LEFT, irr::KEY_KEY_A),
        keyMapEntry(irr::EKA_STRAFE_RIGHT, irr::KEY_RIGHT),
        keyMapEntry(irr::EKA_STRAFE_RIGHT, irr::KEY_KEY_D),
        keyMapEntry(irr::EKA_JUMP_UP, irr::KEY_SPACE),
        keyMapEntry(irr::EKA_CROUCH, irr::KEY_KEY_C),
    };
    const irr::s32 keyMapSize = static_cast<irr::s32>(sizeof keyMap / sizeof keyMap[0]);
    irr::scene::ICameraSceneNode* camera = sceneManager.addCameraSceneNodeFPS(
        nullptr, 100.0f, kStartMoveSpeed, 0, keyMap, keyMapSize, false, 1.0f, false, true);
    camera->setNearValue(kStartNearValue);
    camera->setFarValue(kStartFarValue);
    camera->setFOV(kFieldOfView);
    return camera;
}

// The octree node of the builder's mesh, drawn with back faces culled. Walk
// mode gives it its collision data when it needs it.
void addModelNode(ViewerScene& scene, const ModelContainer& model, SceneMeshBuilder& builder)
{
    scene.octreeNode = scene.sceneManager->addOctreeSceneNode(
        builder.mesh, nullptr, 1, octreeMinimalPolygons(model.totalIndices), false);
    if (!scene.octreeNode)
        return;
    scene.octreeNode->setMaterialFlag(irr::video::EMF_BACK_FACE_CULLING, true);
}

// Textures, materials and shading of the model in the node.
void dressModel(ViewerScene& scene, const ModelContainer& model, const char* path)
{
    const ConsolePrinter sayText = [](const char* text) { say("%s", text); };
    loadModelTextures(model, *scene.driver, scene.textureHandles, modelTextureFolders(path), sayText);
    if (!scene.octreeNode)
        return;
    assignMaterials(model, scene.textureHandles, *scene.octreeNode, sayText);
    shadeModel(scene);
    scene.effectMeshes = untexturedEffectMeshes(model, scene.textureHandles);
    showEffectsFaint(*scene.octreeNode, *scene.driver, scene.effectMeshes);
}

std::set<irr::video::ITexture*> texturesOf(const TextureHandles& handles)
{
    std::set<irr::video::ITexture*> textures;
    for (irr::video::ITexture* texture : handles.slots)
        if (texture)
            textures.insert(texture);
    return textures;
}

// Engine textures that were in use before and are no more: a run that steps
// through a folder would otherwise keep every texture it ever showed.
void releaseTexturesLeft(irr::video::IVideoDriver& driver, const std::set<irr::video::ITexture*>& before,
                         const TextureHandles& now)
{
    const std::set<irr::video::ITexture*> kept = texturesOf(now);
    for (irr::video::ITexture* texture : before)
        if (kept.count(texture) == 0)
            driver.removeTexture(texture);
}

}  // namespace

bool driverTypeOfName(const std::string& name, E_DRIVER_TYPE& driverType)
{
    struct Named {
        const char* name;
        E_DRIVER_TYPE type;
    };
    static const Named kNames[] = {
        {"opengl", irr::video::EDT_OPENGL},     {"burnings", irr::video::EDT_BURNINGSVIDEO},
        {"software", irr::video::EDT_SOFTWARE}, {"null", irr::video::EDT_NULL},
        {"a", irr::video::EDT_OPENGL},          {"b", irr::video::EDT_DIRECT3D9},
        {"c", irr::video::EDT_DIRECT3D8},       {"d", irr::video::EDT_BURNINGSVIDEO},
        {"e", irr::video::EDT_SOFTWARE},        {"f", irr::video::EDT_NULL},
    };
    std::string lower = name;
    // The menu's letters are lower case only, as at the menu.
    if (lower.size() > 1)
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const Named& named : kNames)
        if (lower == named.name) {
            driverType = named.type;
            return true;
        }
    return false;
}

E_DRIVER_TYPE chosenDriver(const std::string& driverOption)
{
    E_DRIVER_TYPE named = irr::video::EDT_COUNT;
    if (!driverOption.empty() && driverTypeOfName(driverOption, named))
        return named;
    return chooseDriver();
}

E_DRIVER_TYPE chooseDriver()
{
    const E_DRIVER_TYPE chosen = irr::driverChoiceConsole(true);
    std::fflush(stdout);
    // Without a letter to read the menu's character was never set, and so
    // neither is its answer.
    if (std::cin.fail())
        return irr::video::EDT_COUNT;
    return chosen;
}

irr::IrrlichtDevice* createDeviceWithFallbacks(E_DRIVER_TYPE driverType,
                                               irr::IEventReceiver& receiver, DeviceFactory create)
{
    const irr::core::dimension2d<irr::u32> windowSize(viewerOptions.width, viewerOptions.height);
    for (const DisplayMode& mode : kDisplayModes) {
        say("%s", mode.announcement);
        irr::IrrlichtDevice* device =
            create(driverType, windowSize, mode.bitsPerPixel, mode.fullScreen, false, false, &receiver);
        if (device) {
            say("OK\n");
            return device;
        }
    }
    say("ERR\n");
    return nullptr;
}

void setUpScene(ViewerScene& scene, const ModelContainer& model, SceneMeshBuilder& builder)
{
    scene.driver = scene.device->getVideoDriver();
    scene.sceneManager = scene.device->getSceneManager();
    scene.sceneManager->setAmbientLight(irr::video::SColorf(1.0f, 1.0f, 1.0f, 1.0f));

    // The sky box needs no mipmaps; every texture loaded after it gets them.
    scene.driver->setTextureCreationFlag(irr::video::ETCF_CREATE_MIP_MAPS, false);
    scene.skyBox = addSkyBox(*scene.driver, *scene.sceneManager);
    scene.driver->setTextureCreationFlag(irr::video::ETCF_CREATE_MIP_MAPS, true);

    builder.build(model);
    addModelNode(scene, model, builder);

    scene.camera = addCamera(*scene.sceneManager);
    placeCameraAtModel(*scene.camera, model.viewCentre);
    if (irr::gui::ICursorControl* cursor = scene.device->getCursorControl())
        cursor->setVisible(false);
    scene.headLight = addHeadLight(*scene.sceneManager);

    dressModel(scene, model, modelPath);
}

void replaceModelInScene(ViewerScene& scene, const ModelContainer& model, SceneMeshBuilder& builder,
                         const char* path)
{
    const bool wireframe = scene.octreeNode && scene.octreeNode->getMaterialCount() > 0 &&
                           scene.octreeNode->getMaterial(0).Wireframe;
    if (scene.octreeNode) {
        // The node holds its own copy of the geometry, sorted into its octree.
        scene.octreeNode->remove();
        scene.octreeNode = nullptr;
    }
    builder.build(model);
    addModelNode(scene, model, builder);
    const std::set<irr::video::ITexture*> before = texturesOf(scene.textureHandles);
    dressModel(scene, model, path);
    releaseTexturesLeft(*scene.driver, before, scene.textureHandles);
    if (scene.octreeNode && wireframe)
        scene.octreeNode->setMaterialFlag(irr::video::EMF_WIREFRAME, true);
}

void shadeModel(ViewerScene& scene)
{
    const bool ambientInFull = addsAmbientInFull(scene.driver->getDriverType());
    for (irr::scene::IMeshSceneNode* node : {scene.octreeNode, scene.posedNode})
        if (node)
            applyShading(*node, *scene.sceneManager, scene.shadeEverything, ambientInFull);
}

irr::s32 octreeMinimalPolygons(uint32_t totalIndices)
{
    return static_cast<irr::s32>(totalIndices / 24u);
}

void placeCameraAtModel(irr::scene::ICameraSceneNode& camera, const Vec3& viewCentre)
{
    const vector3df position(viewCentre.x, -viewCentre.y, viewCentre.z);
    placeCamera(camera, position, position + vector3df(0.0f, 0.0f, 1.0f));
}

void placeCamera(irr::scene::ICameraSceneNode& camera, const vector3df& position, const vector3df& target)
{
    camera.setPosition(position);
    // The first-person controls take the looking direction from the target and
    // the camera's absolute position, which the engine would bring up to date
    // only after them, in the next frame.
    camera.updateAbsolutePosition();
    camera.setTarget(target);
    // In walk mode the collision animator would take the step as a walk and
    // stop it at the first wall; told its node again, it lets the camera jump.
    if (irr::scene::ISceneNodeAnimator* walk = animatorOfType(camera, irr::scene::ESNAT_COLLISION_RESPONSE))
        static_cast<irr::scene::ISceneNodeAnimatorCollisionResponse*>(walk)->setTargetNode(&camera);
}

irr::scene::ISceneNodeAnimator* animatorOfType(irr::scene::ISceneNode& node,
                                              irr::scene::ESCENE_NODE_ANIMATOR_TYPE type)
{
    for (irr::scene::ISceneNodeAnimator* animator : node.getAnimators())
        if (animator->getType() == type)
            return animator;
    return nullptr;
}

irr::scene::ISceneNodeAnimatorCameraFPS* firstPersonControls(irr::scene::ICameraSceneNode& camera)
{
    return static_cast<irr::scene::ISceneNodeAnimatorCameraFPS*>(
        animatorOfType(camera, irr::scene::ESNAT_CAMERA_FPS));
}

std::string skyBoxImagePath(const char* side)
{
    const std::string name = std::string("irrlicht2_") + side + ".jpg";
    const std::string beside = resolveGamePath(kSkyBoxFolder + name);
    if (fileExists(beside))
        return beside;
    const std::string packaged = kPackagedSkyBoxFolder + name;
    if (fileExists(packaged))
        return packaged;
    return beside;
}
