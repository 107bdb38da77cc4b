// Effect meshes whose texture is missing: the glows, light planes and light
// cones of lamps and weapons (additive or emissive shaders). Drawn in the
// grey of untextured meshes they would be solid tents hiding the lamp they
// belong to; the viewer draws them faint and see-through instead, leaves
// them out of the framing and counts them in the information panel.
#pragma once

#include <irrlicht.h>

#include <cstdint>
#include <vector>

#include "model/model_container.h"
#include "textures/texture_pass.h"

// Whether a shader name and texture name make an effect: a shader whose
// material adds its colour, or whose name speaks of emissive surfaces, glows
// or flares; or a shader that is not solid with a texture whose name speaks
// of glows, flares or light. Null names count as empty.
bool isEffectShader(const char* shaderName, const char* textureName);

// Per mesh record: an effect mesh without its texture.
std::vector<bool> untexturedEffectMeshes(const ModelContainer& model, const TextureHandles& textureHandles);

uint32_t countOf(const std::vector<bool>& flags);

// Gives the node's materials of the flagged meshes the faint look: a dim
// warm texture of the viewer's own, added to what is behind, unlit.
void showEffectsFaint(irr::scene::ISceneNode& node, irr::video::IVideoDriver& driver,
                      const std::vector<bool>& effects);
