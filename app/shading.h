// How the model's meshes are lit.
//
// A mesh drawn with its texture keeps the viewer's plain look: lit by the full
// white ambient light alone, it shows its texture as it is. A mesh whose
// texture could not be shown would be a flat white silhouette that way; it is
// drawn in a light neutral grey instead, lit by its normals from a head light
// that shines from the camera along its view, so that its faces show the
// model's shape. L lights every mesh so, textured ones too, and L again gives
// back the plain look. The material types the shader names chose keep their
// blending.
//
// A shaded material takes no part of the ambient light (its ambient colour is
// black); its own emissive colour is the share a face turned away from the
// light keeps, and its diffuse colour what the head light adds to a face
// turned to it. The head light changes nothing for the plain look: a material
// whose ambient colour is white is lit to full white by the ambient light
// already.
//
// Burning's Video adds the scene's ambient light to every lit material in
// full, whatever the material's ambient colour, so there no shaded material
// could be darker than white. While anything is shaded with that driver, the
// scene's ambient light is black instead and the plain look's materials are
// white by their emissive colour: the same pixels as full white ambient light.
#pragma once

#include <irrlicht.h>

// The head light: directional, white, with no ambient or specular part of its
// own.
irr::scene::ILightSceneNode* addHeadLight(irr::scene::ISceneManager& sceneManager);

// Turns the light to shine along the camera's view; called every frame before
// drawing.
void followCamera(irr::scene::ILightSceneNode& light, const irr::scene::ICameraSceneNode& camera);

// Colours of the shaded look, for a material with or without its texture.
struct ShadedColours {
    irr::video::SColor emissive;  // what a face turned away from the light keeps
    irr::video::SColor diffuse;   // what the light adds to a face turned to it
};
ShadedColours shadedColours(bool textured);

// Whether the driver adds the scene's ambient light in full to every lit
// material (Burning's Video).
bool addsAmbientInFull(irr::video::E_DRIVER_TYPE driverType);

// Gives every material of the node its lighting: the shaded look where it has
// no texture, or everywhere when shadeEverything is on; the plain look
// elsewhere. Only the colours the lighting uses change, and the scene's
// ambient light where the driver adds it in full.
void applyShading(irr::scene::ISceneNode& node, irr::scene::ISceneManager& sceneManager, bool shadeEverything,
                  bool ambientInFull);
