// Textures and materials of the loaded model.
//
// loadModelTextures converts each texture entry's DDS file once into a TGA file
// under temp_tga and loads it into the engine, filling textureHandles slot i for
// texture entry i; every texture left without an engine texture gets one line
// on standard error. assignMaterials then gives material b of the model's scene
// node the texture and the material type of mesh record b.
#pragma once

#include <irrlicht.h>

#include <string>

#include "model/model_container.h"
#include "textures/texture_preparation.h"

// One engine texture per texture entry, or null; the engine's texture cache owns them.
struct TextureHandles {
    irr::video::ITexture* slots[kMaxTextureEntries];
    // The game folder layer each slot's DDS file came from: "" for the
    // model's own (or a converted file whose source is gone), else the
    // layer's label (model/game_folders.h).
    std::string layers[kMaxTextureEntries];
};

// Where the passes print their console lines (the viewer's own, flushed at once).
using ConsolePrinter = void (*)(const char* text);

// Looks the textures up in the layers of game folders: the model's own
// textures folder, the texture root, the base game folders
// (texture_preparation.h). DevIL must be started, with IL_FILE_OVERWRITE
// enabled. Prints "Loading textures START ... " and "Loading textures END ... OK".
void loadModelTextures(const ModelContainer& model, irr::video::IVideoDriver& driver,
                       TextureHandles& textureHandles, const GameFolders& folders, ConsolePrinter print);
void loadModelTextures(const ModelContainer& model, irr::video::IVideoDriver& driver,
                       TextureHandles& textureHandles, const TextureFolders& folders, ConsolePrinter print);

// Prints "Loading materials ... OK".
void assignMaterials(const ModelContainer& model, const TextureHandles& textureHandles,
                     irr::scene::ISceneNode& node, ConsolePrinter print);
