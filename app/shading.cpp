#include "app/shading.h"

#include "textures/material_assignment.h"

using irr::video::SColor;
using irr::video::SColorf;
using irr::video::SMaterial;

namespace {

// A face turned to the light is lit by the emissive share and the whole of
// the diffuse one, an edge-on face by the emissive share alone. Untextured
// meshes get a light grey base colour (204 at most), textured ones full
// white, which shows the texture as it is on faces turned to the camera.
const float kAmbientShare = 0.35f;
const float kGreyBase = 0.8f;

const SColorf kWhiteLight(1.0f, 1.0f, 1.0f, 1.0f);
const SColorf kNoLight(0.0f, 0.0f, 0.0f, 1.0f);

SColor grey(float level)
{
    const irr::u32 value = static_cast<irr::u32>(level * 255.0f + 0.5f);
    return SColor(255, value, value, value);
}

bool isTextured(const SMaterial& material) { return material.getTexture(0) != nullptr; }

void shade(SMaterial& material, bool textured)
{
    const ShadedColours colours = shadedColours(textured);
    material.AmbientColor = SColor(255, 0, 0, 0);
    material.EmissiveColor = colours.emissive;
    material.DiffuseColor = colours.diffuse;
    // The material's own colours, not the vertices' white.
    material.ColorMaterial = irr::video::ECM_NONE;
}

void showPlain(SMaterial& material, bool darkAmbient)
{
    const SMaterial plain = materialTemplate();
    material.AmbientColor = plain.AmbientColor;
    material.DiffuseColor = plain.DiffuseColor;
    material.ColorMaterial = plain.ColorMaterial;
    material.EmissiveColor = darkAmbient ? SColor(255, 255, 255, 255) : plain.EmissiveColor;
}

bool isShaded(const SMaterial& material, bool shadeEverything) { return shadeEverything || !isTextured(material); }

bool anyShaded(irr::scene::ISceneNode& node, bool shadeEverything)
{
    for (irr::u32 i = 0; i < node.getMaterialCount(); ++i)
        if (isShaded(node.getMaterial(i), shadeEverything))
            return true;
    return false;
}

}  // namespace

irr::scene::ILightSceneNode* addHeadLight(irr::scene::ISceneManager& sceneManager)
{
    irr::scene::ILightSceneNode* light =
        sceneManager.addLightSceneNode(nullptr, irr::core::vector3df(0, 0, 0), kWhiteLight, 1.0f, -1);
    if (!light)
        return nullptr;
    light->setLightType(irr::video::ELT_DIRECTIONAL);
    irr::video::SLight& data = light->getLightData();
    data.AmbientColor = kNoLight;
    data.SpecularColor = kNoLight;
    return light;
}

void followCamera(irr::scene::ILightSceneNode& light, const irr::scene::ICameraSceneNode& camera)
{
    // A directional light shines along its node's +z axis.
    const irr::core::vector3df view = camera.getTarget() - camera.getAbsolutePosition();
    light.setRotation(view.getHorizontalAngle());
    light.updateAbsolutePosition();
}

ShadedColours shadedColours(bool textured)
{
    const float base = textured ? 1.0f : kGreyBase;
    return ShadedColours{grey(base * kAmbientShare), grey(base * (1.0f - kAmbientShare))};
}

bool addsAmbientInFull(irr::video::E_DRIVER_TYPE driverType) { return driverType == irr::video::EDT_BURNINGSVIDEO; }

void applyShading(irr::scene::ISceneNode& node, irr::scene::ISceneManager& sceneManager, bool shadeEverything,
                  bool ambientInFull)
{
    const bool darkAmbient = ambientInFull && anyShaded(node, shadeEverything);
    sceneManager.setAmbientLight(darkAmbient ? kNoLight : kWhiteLight);
    for (irr::u32 i = 0; i < node.getMaterialCount(); ++i) {
        SMaterial& material = node.getMaterial(i);
        if (isShaded(material, shadeEverything))
            shade(material, isTextured(material));
        else
            showPlain(material, darkAmbient);
    }
}
