#include "textures/texture_pass.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "textures/texture_preparation.h"

namespace {

const char* nameOf(const TextureEntry& entry) { return entry.textureName ? entry.textureName : ""; }

// The first entry before i with the same texture name, byte for byte, or i.
uint32_t firstEntryNamedAlike(const ModelContainer& model, uint32_t i)
{
    for (uint32_t j = 0; j < i; ++j)
        if (std::strcmp(nameOf(model.textures[j]), nameOf(model.textures[i])) == 0)
            return j;
    return i;
}

void reportTexture(const char* textureName, const std::string& text)
{
    std::fprintf(stderr, "meshlark: texture %s: %s\n", oneLineText(textureName).c_str(), oneLineText(text).c_str());
}

// prepareTexture, with its notice, if any, on standard error.
PreparedTexture prepareAndTell(const char* textureName, const GameFolders& folders, bool convertEvenIfCached)
{
    PreparedTexture prepared = prepareTexture(textureName, folders, convertEvenIfCached);
    if (!prepared.notice.empty())
        reportTexture(textureName, prepared.notice);
    return prepared;
}

// The engine texture of one name, converted first when needed, or null with
// a line on standard error. A converted file from an earlier run that the
// engine cannot load, though whole by its header, is converted again once.
irr::video::ITexture* loadTexture(const char* textureName, const GameFolders& folders,
                                  irr::video::IVideoDriver& driver, std::string& layer)
{
    PreparedTexture prepared = prepareAndTell(textureName, folders, false);
    layer = prepared.layer;
    if (!hasConvertedFile(prepared)) {
        reportTexture(textureName, prepared.problem);
        return nullptr;
    }
    if (irr::video::ITexture* texture = driver.getTexture(prepared.convertedPath.c_str()))
        return texture;
    const std::string refused = "the engine cannot load " + prepared.convertedPath;
    if (prepared.outcome != TextureOutcome::Reused) {
        reportTexture(textureName, refused);
        return nullptr;
    }
    prepared = prepareAndTell(textureName, folders, true);
    layer = prepared.layer;
    if (!hasConvertedFile(prepared)) {
        reportTexture(textureName, refused + ", and converting it again failed: " + prepared.problem);
        return nullptr;
    }
    reportTexture(textureName, refused + "; converted it again");
    irr::video::ITexture* texture = driver.getTexture(prepared.convertedPath.c_str());
    if (!texture)
        reportTexture(textureName, "the engine cannot load " + prepared.convertedPath + " converted again either");
    return texture;
}

}  // namespace

void loadModelTextures(const ModelContainer& model, irr::video::IVideoDriver& driver,
                       TextureHandles& textureHandles, const GameFolders& folders, ConsolePrinter print)
{
    print("Loading textures START ... \n");
    for (irr::video::ITexture*& slot : textureHandles.slots)
        slot = nullptr;
    for (std::string& layer : textureHandles.layers)
        layer.clear();
    for (uint32_t i = 0; i < model.textureCount; ++i) {
        // Entries differ by shader too, so one texture often has several;
        // it is prepared, and reported, once.
        const uint32_t earlier = firstEntryNamedAlike(model, i);
        if (earlier < i) {
            textureHandles.slots[i] = textureHandles.slots[earlier];
            textureHandles.layers[i] = textureHandles.layers[earlier];
        } else {
            textureHandles.slots[i] =
                loadTexture(nameOf(model.textures[i]), folders, driver, textureHandles.layers[i]);
            if (!textureHandles.slots[i])
                textureHandles.layers[i].clear();
        }
    }
    print("Loading textures END ... OK\n");
}

void loadModelTextures(const ModelContainer& model, irr::video::IVideoDriver& driver,
                       TextureHandles& textureHandles, const TextureFolders& folders, ConsolePrinter print)
{
    loadModelTextures(model, driver, textureHandles, gameFoldersOf(folders), print);
}
