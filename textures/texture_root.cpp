#include "textures/texture_root.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>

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
    size_t length = got > 0 ? strnlen(text, static_cast<size_t>(got)) : 0;
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r'))
        --length;
    return std::string(text, length);
}

namespace {

// The path with its components as one absolute, lexically normal path.
std::filesystem::path absoluteNormalPath(const std::string& path)
{
    std::filesystem::path absolute(path);
    if (absolute.is_relative()) {
        std::error_code error;
        const std::filesystem::path here = std::filesystem::current_path(error);
        if (!error)
            absolute = here / absolute;
    }
    return absolute.lexically_normal();
}

}  // namespace

std::string texturesBesideGamedata(const std::string& path)
{
    std::filesystem::path gamedata;
    std::filesystem::path walked;
    for (const std::filesystem::path& component : absoluteNormalPath(path)) {
        walked /= component;
        if (equalIgnoringAsciiCase(component.c_str(), "gamedata"))
            gamedata = walked;
    }
    if (gamedata.empty())
        return "";
    std::filesystem::path folder = gamedata / "textures";
    if (std::filesystem::path(path).is_relative()) {
        std::error_code error;
        const std::filesystem::path here = std::filesystem::current_path(error);
        const std::filesystem::path relative = folder.lexically_relative(here);
        if (!error && !relative.empty())
            folder = relative;
    }
    return folder.string() + "/";
}
