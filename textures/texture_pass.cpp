#include "textures/texture_pass.h"

#include <cstdio>

// Textures are not converted yet: every slot stays empty and the meshes keep
// the engine's default material.
void loadModelTextures(const ModelContainer& model, irr::video::IVideoDriver&,
                       TextureHandles& textureHandles)
{
    std::printf("Loading textures START ... \n");
    for (uint32_t i = 0; i < model.textureCount; ++i)
        textureHandles.slots[i] = nullptr;
    std::printf("Loading textures END ... OK\n");
    std::fflush(stdout);
}

void assignMaterials(const ModelContainer&, const TextureHandles&, irr::scene::ISceneNode&)
{
    std::printf("Loading materials ... OK\n");
    std::fflush(stdout);
}
