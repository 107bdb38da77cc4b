#include "model/model_container.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "model/skeleton.h"

#if defined(__SANITIZE_ADDRESS__)
#define MESHLARK_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define MESHLARK_LEAK_CHECKED 1
#endif
#endif
#ifdef MESHLARK_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

// The container lives in an anonymous mapping of its own rather than in a
// calloc block. The kernel supplies zero pages as a load first writes them, so
// creating and releasing a container costs a few pages, not its whole 2.9 MB:
// calloc clears every byte once the allocator reuses memory, and a batch of
// loads pays that on every file. The leak checker does not look inside such
// mappings, so in sanitizer builds the mapping is one of its roots: blocks
// that hang off a live container are reachable, not leaked.
namespace {

void* mapZeroedPages(size_t size)
{
    void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return nullptr;
#ifdef MESHLARK_LEAK_CHECKED
    __lsan_register_root_region(memory, size);
#endif
    return memory;
}

void unmapPages(void* memory, size_t size)
{
#ifdef MESHLARK_LEAK_CHECKED
    __lsan_unregister_root_region(memory, size);
#endif
    ::munmap(memory, size);
}

// Readers fill records from index 0 up and copy names only into records
// below meshCount and into the record at meshCount, which some fill ahead of
// opening it.
uint32_t recordsInUse(const ModelContainer& model)
{
    return model.meshCount < kMaxMeshRecords ? model.meshCount + 1 : kMaxMeshRecords;
}

}  // namespace

ModelHandle createModelContainer()
{
    return ModelHandle(static_cast<ModelContainer*>(mapZeroedPages(sizeof(ModelContainer))));
}

void clearRecordVertices(MeshRecord& record)
{
    record.vertices = nullptr;
    record.normals = nullptr;
    record.vertexCount = 0;
}

void clearRecordIndices(MeshRecord& record)
{
    record.indices = nullptr;
    record.indexCount = 0;
}

namespace {

uint32_t texturesInUse(const ModelContainer& model) { return std::min(model.textureCount, kMaxTextureEntries); }

void releaseBlocks(ModelContainer& model)
{
    for (uint32_t b = 0; b < recordsInUse(model); ++b)
        std::free(model.meshes[b].surfaceName);
    for (uint32_t t = 0; t < texturesInUse(model); ++t) {
        std::free(model.textures[t].textureName);
        std::free(model.textures[t].shaderName);
    }
    dropSkeleton(model);
    releaseArena(model.blocks);
}

// Back to the state createModelContainer gives, touching only the records and
// entries a load used: the rest of the pages may never have been written.
// What the container owned is released or passed on before.
void forgetContents(ModelContainer& model)
{
    std::memset(model.meshes, 0, sizeof(MeshRecord) * recordsInUse(model));
    std::memset(model.textures, 0, sizeof(TextureEntry) * texturesInUse(model));
    model.meshCount = 0;
    model.textureCount = 0;
    model.totalIndices = 0;
    model.formatTag = 0;
    model.viewCentre = Vec3{0, 0, 0};
    model.skeleton = nullptr;
    model.blocks = BlockArena{};
}

}  // namespace

void destroyModelContainer(ModelContainer* model)
{
    if (!model)
        return;
    releaseBlocks(*model);
    unmapPages(model, sizeof(ModelContainer));
}

void moveModelContents(ModelContainer& from, ModelContainer& into)
{
    if (&from == &into)
        return;
    releaseBlocks(into);
    forgetContents(into);
    std::memcpy(into.meshes, from.meshes, sizeof(MeshRecord) * recordsInUse(from));
    std::memcpy(into.textures, from.textures, sizeof(TextureEntry) * texturesInUse(from));
    into.meshCount = from.meshCount;
    into.textureCount = from.textureCount;
    into.totalIndices = from.totalIndices;
    into.formatTag = from.formatTag;
    into.viewCentre = from.viewCentre;
    into.skeleton = from.skeleton;
    into.blocks = from.blocks;
    forgetContents(from);
}

uint32_t findTextureEntry(const ModelContainer& model, const char* textureName,
                          const char* shaderName)
{
    for (uint32_t i = 0; i < model.textureCount; ++i) {
        const TextureEntry& entry = model.textures[i];
        if (std::strcmp(entry.textureName, textureName) == 0 &&
            std::strcmp(entry.shaderName, shaderName) == 0)
            return i;
    }
    return model.textureCount;
}

char* copyName(const char* bytes, size_t n)
{
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (copy) {
        if (n > 0)
            std::memcpy(copy, bytes, n);
        copy[n] = '\0';
    }
    return copy;
}

bool appendTextureEntry(ModelContainer& model, const char* textureName, size_t textureLength,
                        const char* shaderName, size_t shaderLength)
{
    if (model.textureCount >= kMaxTextureEntries)
        return false;
    TextureEntry& entry = model.textures[model.textureCount];
    entry.textureName = copyName(textureName, textureLength);
    entry.shaderName = copyName(shaderName, shaderLength);
    if (!entry.textureName || !entry.shaderName) {
        std::free(entry.textureName);
        std::free(entry.shaderName);
        entry = TextureEntry{};
        return false;
    }
    ++model.textureCount;
    return true;
}

Vec3 boxCentre(const Vec3& min, const Vec3& max)
{
    return Vec3{(min.x + max.x) * 0.5f, -((min.y + max.y) * 0.5f), (min.z + max.z) * 0.5f};
}

float halfDiagonal(const Vec3& min, const Vec3& max)
{
    const float dx = min.x - max.x;
    const float dy = min.y - max.y;
    const float dz = min.z - max.z;
    return 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz);
}

void setRecordBox(MeshRecord& record, const Vec3& min, const Vec3& max)
{
    record.boundsMin = min;
    record.boundsMax = max;
    record.centre = boxCentre(min, max);
    record.radius = halfDiagonal(min, max);
}

void offerViewCentre(ModelContainer& model, const Vec3& centre)
{
    if (model.viewCentre.x == 0.0f)
        model.viewCentre = centre;
}
