// A model texture as PNG bytes: its DDS file found as the viewer finds it,
// checked (dds_check.h), decoded by DevIL and encoded to PNG in memory, once
// per run for each texture folder and name.
#include <IL/il.h>
#include <IL/ilu.h>

#include "gltf/gltf_document.h"
#include "textures/dds_check.h"
#include "textures/texture_preparation.h"

namespace {

void startImageLibrary()
{
    static bool started = false;
    if (started)
        return;
    ilInit();
    iluInit();
    started = true;
}

std::string imageLibraryReason()
{
    const ILenum error = ilGetError();
    while (ilGetError() != IL_NO_ERROR) {
    }
    const char* text = error == IL_NO_ERROR ? "it gives no reason" : iluErrorString(error);
    return text ? text : "unknown error";
}

// DevIL decodes the checked DDS bytes and writes them as 8-bit RGBA PNG.
std::string encodePng(const std::vector<uint8_t>& dds, const std::string& source, std::vector<uint8_t>& png)
{
    startImageLibrary();
    while (ilGetError() != IL_NO_ERROR) {
    }
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    std::string problem;
    if (!ilLoadL(IL_DDS, dds.data(), static_cast<ILuint>(dds.size())))
        problem = "DevIL cannot read " + source + ": " + imageLibraryReason();
    else if (!ilConvertImage(IL_RGBA, IL_UNSIGNED_BYTE))
        problem = "DevIL cannot convert " + source + ": " + imageLibraryReason();
    else {
        // Room for the worst case: every row stored, not compressed, with
        // zlib's and PNG's overheads; DevIL writes no further than the room.
        const size_t width = static_cast<size_t>(ilGetInteger(IL_IMAGE_WIDTH));
        const size_t height = static_cast<size_t>(ilGetInteger(IL_IMAGE_HEIGHT));
        const size_t raw = height * (width * 4 + 1);
        const size_t room = raw + raw / 100 + 65536;
        png.assign(room, 0);
        const ILuint written = ilSaveL(IL_PNG, png.data(), static_cast<ILuint>(room));
        if (written == 0)
            problem = "DevIL cannot encode " + source + " as PNG: " + imageLibraryReason();
        else
            png.resize(written);
    }
    ilDeleteImages(1, &image);
    if (!problem.empty())
        png.clear();
    return problem;
}

// The PNG of a texture whose lookup is done: refused names first, then what
// was found.
PngTexture makePngTexture(const std::string& refused, const TextureSourceFile& source)
{
    PngTexture texture;
    if (!refused.empty()) {
        texture.problem = refused;
        return texture;
    }
    if (!source.exists) {
        texture.problem = "not found (looked for " + source.tried + ")";
        return texture;
    }
    std::vector<uint8_t> dds;
    texture.problem = readCheckedDds(source.path, dds);
    if (texture.problem.empty())
        texture.problem = encodePng(dds, source.path, texture.png);
    texture.found = texture.problem.empty();
    return texture;
}

}  // namespace

// Keyed by the DDS file found, so that the models of one game folder share a
// texture's PNG and those of another mod get that mod's own.
const PngTexture& pngTexture(const char* textureName, const GameFolders& folders, GltfTextureCache& cache)
{
    const std::string name = textureName ? textureName : "";
    const std::string refused = textureNameProblem(name.c_str());
    TextureSourceFile source{};
    if (refused.empty())
        source = findTextureSource(name.c_str(), folders);
    const std::string key = !refused.empty() ? "refused\n" + name
                            : source.exists  ? source.path
                                             : "missing\n" + source.tried;
    auto known = cache.byKey.find(key);
    if (known != cache.byKey.end())
        return known->second;
    PngTexture made = makePngTexture(refused, source);
    if (made.found)
        ++cache.encoded;
    return cache.byKey.emplace(key, std::move(made)).first->second;
}
