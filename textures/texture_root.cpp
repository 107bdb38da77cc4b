#include "textures/texture_root.h"

#include <cstdio>
#include <cstring>

#include "model/game_path.h"

const char* const kDefaultTextureRoot = "gamedata\\textures\\";

std::string configuredTextureRoot()
{
    FILE* config = openGameFile("Brivane.cfg", "rb");
    if (!config)
        config = openGameFile("Brivaner.cfg", "rb");
    if (!config)
        return kDefaultTextureRoot;
    char text[kTextureRootConfigBytes];
    const size_t got = std::fread(text, 1, sizeof text, config);
    std::fclose(config);
    size_t length = strnlen(text, got);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r'))
        --length;
    return std::string(text, length);
}
