/*
 * Reads the texture root from the first configuration file that opens as a regular file, falling
 * back to the default root only when neither opens. It also derives the textures folder that lies
 * beside a gamedata folder.
 */
#include "textures/texture_root.h"

#include <unistd.h>

#include <cstring>

#include "model/game_folders.h"
#include "model/game_path.h"

const char* const kDefaultTextureRoot = "gamedata\\textures\\";

namespace {

// A configuration file opened only when it is a regular file: a FIFO under
// its name would block the viewer's start.
RegularFile openConfigFile()
{
    const RegularFile preferred = openRegularGameFile("Brivane.cfg");
    if (preferred.descriptor >= 0)
        return preferred;
    return openRegularGameFile("Brivaner.cfg");
}

}  // namespace

std::string configuredTextureRoot()
{
    const RegularFile config = openConfigFile();
    if (config.descriptor < 0)
        return kDefaultTextureRoot;
    char text[kTextureRootConfigBytes];
    const ssize_t got = ::read(config.descriptor, text, sizeof text);
    ::close(config.descriptor);
    // strnlen stops at the first zero byte within the bytes read. A failed or empty read yields an
    // empty root, not the default. For example, a file holding "abc\r\n" (5 bytes) trims to "abc".
    size_t length = got > 0 ? strnlen(text, static_cast<size_t>(got)) : 0;
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r'))
        --length;
    return std::string(text, length);
}

std::string texturesBesideGamedata(const std::string& path)
{
    const std::string gamedata = gamedataFolderOf(path);
    return gamedata.empty() ? "" : gamedata + "/textures/";
}
