// Material assignment: the texture and material type of every mesh.
//
// Material b of the model's scene node belongs to mesh record b. The material
// type comes from the shader name of the record's texture entry: plain opaque
// shaders stay solid, shaders that speak of transparency, decals, windows or
// weapons are alpha-blended, lights and water are additive, and every other
// shader is alpha-tested. Names are compared byte for byte, case-sensitive.
#pragma once

#include <irrlicht.h>

// The material every node material is copied from: the engine's default with
// Lighting and NormalizeNormals on, no texture.
irr::video::SMaterial materialTemplate();

// The material type that a texture entry's shader name (and, for terrain, its
// texture name) selects. Null names count as empty.
irr::video::E_MATERIAL_TYPE materialTypeForShader(const char* shaderName, const char* textureName);
