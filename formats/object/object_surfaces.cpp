// The surfaces chunk of an object file: each surface's texture and shader,
// attached as texture entries to the records of its name.
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "formats/object/object_format.h"
#include "formats/object/object_tables.h"

namespace object {

namespace {

// A surface name some record uses that no surface record has named yet.
constexpr uint32_t kNoEntry = 0xFFFFFFFF;

struct SurfaceRecord {
    std::string_view name;
    std::string_view shader;
    std::string_view texture;
};

// The three layouts differ in what lies between and behind the names.
bool readSurfaceRecord(ByteReader& data, uint32_t layout, SurfaceRecord& out, LoadReport& report)
{
    if (!readName(data, kMaxSurfaceName, "surface name", out.name, report) ||
        !readName(data, kMaxTextureName, "shader name", out.shader, report))
        return false;
    const size_t at = data.pos;
    if (layout == kSurfacesWithFlags) {
        if (!skipBytes(data, 9))
            return failAt(report, at, "surface record is cut short");
    } else if (!skipName(data, "surface record's compiler shader", report)) {
        return false;
    }
    if (layout == kSurfacesWithMaterial && !skipName(data, "surface record's material", report))
        return false;
    if (!readName(data, kMaxTextureName, "texture name", out.texture, report) ||
        !skipName(data, "surface record's map name", report))
        return false;
    if (layout != kSurfacesWithFlags && !skipBytes(data, 12))
        return failAt(report, data.pos, "surface record is cut short");
    return true;
}

std::string pairKey(std::string_view texture, std::string_view shader)
{
    std::string key(texture);
    key += '\0';
    key += shader;
    return key;
}

}  // namespace

void releaseSurfaceNames(ModelContainer& model)
{
    for (uint32_t b = 0; b < model.meshCount; ++b) {
        std::free(model.meshes[b].surfaceName);
        model.meshes[b].surfaceName = nullptr;
    }
}

// Each surface record gives the records of its name a texture entry: the first
// entry with the same texture and shader when one exists and the surface is in
// use, else a new entry (a surface no record uses still gets one). A later
// surface of the same name decides for its records. Records whose surface no
// record names get entry 0.
bool readSurfaces(ByteReader data, size_t at, uint32_t layout, ModelContainer& model,
                  LoadReport& report)
{
    if (model.textureCount != 0)
        return failAt(report, at, "a second surfaces chunk");
    uint32_t count;
    if (!readU32(data, count))
        return failAt(report, at, "surfaces chunk is too short for its count");

    std::unordered_map<std::string_view, uint32_t> entryOfSurface;
    for (uint32_t b = 0; b < model.meshCount; ++b)
        if (model.meshes[b].surfaceName)
            entryOfSurface.emplace(model.meshes[b].surfaceName, kNoEntry);
    std::unordered_map<std::string, uint32_t> entryOfPair;

    for (uint32_t s = 0; s < count; ++s) {
        SurfaceRecord surface;
        if (!readSurfaceRecord(data, layout, surface, report))
            return false;
        const auto used = entryOfSurface.find(surface.name);
        std::string key = pairKey(surface.texture, surface.shader);
        const auto existing = entryOfPair.find(key);
        if (used != entryOfSurface.end() && existing != entryOfPair.end()) {
            used->second = existing->second;
            continue;
        }
        const uint32_t entry = model.textureCount;
        if (!appendTextureEntry(model, surface.texture.data(), surface.texture.size(),
                                surface.shader.data(), surface.shader.size())) {
            if (model.textureCount >= kMaxTextureEntries)
                return failLoad(report, "the model has more than %u textures, the viewer's limit",
                                kMaxTextureEntries);
            return failLoad(report, "out of memory for texture names");
        }
        if (used != entryOfSurface.end())
            used->second = entry;
        entryOfPair.emplace(std::move(key), entry);
    }

    for (uint32_t b = 0; b < model.meshCount; ++b) {
        MeshRecord& record = model.meshes[b];
        if (!record.surfaceName)
            continue;
        const uint32_t entry = entryOfSurface[record.surfaceName];
        record.textureIndex = entry == kNoEntry ? 0 : entry;
    }
    releaseSurfaceNames(model);
    return true;
}

}  // namespace object
