#include "textures/texture_pass.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/start_up.h"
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

// The text with control bytes shown as '?': a name from a model file may hold
// a line break, and every report is to stay one line.
std::string printable(std::string text)
{
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return text;
}

void reportMissingTexture(const char* textureName, const std::string& problem)
{
    std::fprintf(stderr, "meshlark: texture %s: %s\n", printable(textureName).c_str(),
                 printable(problem).c_str());
}

// The engine texture of one name, converted first when needed, or null with
// a line on standard error.
irr::video::ITexture* loadTexture(const char* textureName, irr::video::IVideoDriver& driver)
{
    const PreparedTexture prepared = prepareTexture(textureName, textureRoot);
    if (!hasConvertedFile(prepared)) {
        reportMissingTexture(textureName, prepared.problem);
        return nullptr;
    }
    irr::video::ITexture* texture = driver.getTexture(prepared.convertedPath.c_str());
    if (!texture)
        reportMissingTexture(textureName, "the engine cannot load " + prepared.convertedPath);
    return texture;
}

}  // namespace

void loadModelTextures(const ModelContainer& model, irr::video::IVideoDriver& driver,
                       TextureHandles& textureHandles)
{
    say("Loading textures START ... \n");
    for (irr::video::ITexture*& slot : textureHandles.slots)
        slot = nullptr;
    for (uint32_t i = 0; i < model.textureCount; ++i) {
        // Entries differ by shader too, so one texture often has several;
        // it is prepared, and reported, once.
        const uint32_t earlier = firstEntryNamedAlike(model, i);
        textureHandles.slots[i] = earlier < i ? textureHandles.slots[earlier]
                                              : loadTexture(nameOf(model.textures[i]), driver);
    }
    say("Loading textures END ... OK\n");
}
