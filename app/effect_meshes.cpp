#include "app/effect_meshes.h"

#include <cstring>

#include "textures/material_assignment.h"

namespace {

const char* const kFaintTextureName = "meshlark: faint effect";
// Added to the picture behind: a glow you can see through.
const irr::video::SColor kFaintColour(255, 64, 58, 44);

bool mentions(const char* text, const char* part) { return text && std::strstr(text, part) != nullptr; }

// A texture rather than a colour: both drivers add a textured material to
// what is behind it, while an untextured one may be drawn solid.
irr::video::ITexture* faintTexture(irr::video::IVideoDriver& driver)
{
    if (irr::video::ITexture* made = driver.findTexture(kFaintTextureName))
        return made;
    irr::video::IImage* image = driver.createImage(irr::video::ECF_A8R8G8B8, irr::core::dimension2d<irr::u32>(2, 2));
    if (!image)
        return nullptr;
    image->fill(kFaintColour);
    irr::video::ITexture* texture = driver.addTexture(kFaintTextureName, image);
    image->drop();
    return texture;
}

}  // namespace

bool isEffectShader(const char* shaderName, const char* textureName)
{
    const irr::video::E_MATERIAL_TYPE type = materialTypeForShader(shaderName, textureName);
    if (type == irr::video::EMT_TRANSPARENT_ADD_COLOR || mentions(shaderName, "emissive") ||
        mentions(shaderName, "glow") || mentions(shaderName, "flare"))
        return true;
    // Glow and light planes drawn through an alpha-tested or blended shader
    // (an artefact's fire, a ghost's glow) say what they are in their
    // texture's name; a solid surface is no effect, whatever its texture.
    return type != irr::video::EMT_SOLID &&
           (mentions(textureName, "glow") || mentions(textureName, "flare") || mentions(textureName, "light"));
}

std::vector<bool> untexturedEffectMeshes(const ModelContainer& model, const TextureHandles& textureHandles)
{
    std::vector<bool> effects(model.meshCount, false);
    for (uint32_t i = 0; i < model.meshCount; ++i) {
        const uint32_t entry = model.meshes[i].textureIndex;
        if (entry >= model.textureCount || textureHandles.slots[entry])
            continue;
        effects[i] = isEffectShader(model.textures[entry].shaderName, model.textures[entry].textureName);
    }
    return effects;
}

uint32_t countOf(const std::vector<bool>& flags)
{
    uint32_t count = 0;
    for (bool flag : flags)
        count += flag;
    return count;
}

void showEffectsFaint(irr::scene::ISceneNode& node, irr::video::IVideoDriver& driver, const std::vector<bool>& effects)
{
    if (countOf(effects) == 0)
        return;
    irr::video::ITexture* texture = faintTexture(driver);
    for (irr::u32 i = 0; i < node.getMaterialCount() && i < effects.size(); ++i) {
        if (!effects[i])
            continue;
        irr::video::SMaterial& material = node.getMaterial(i);
        material.setTexture(0, texture);
        material.MaterialType = irr::video::EMT_TRANSPARENT_ADD_COLOR;
        material.Lighting = false;
        material.BackfaceCulling = false;
        material.ZWriteEnable = false;
    }
}
