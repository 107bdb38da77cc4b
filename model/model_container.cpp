#include "model/model_container.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

ModelHandle createModelContainer()
{
    // calloc: every record, entry, count and viewCentre starts at zero, and a
    // record no reader touched holds null blocks that destroy can pass to free.
    return ModelHandle(static_cast<ModelContainer*>(std::calloc(1, sizeof(ModelContainer))));
}

void clearRecordVertices(MeshRecord& record)
{
    std::free(record.vertices);
    std::free(record.normals);
    record.vertices = nullptr;
    record.normals = nullptr;
    record.vertexCount = 0;
}

void clearRecordIndices(MeshRecord& record)
{
    std::free(record.indices);
    record.indices = nullptr;
    record.indexCount = 0;
}

void destroyModelContainer(ModelContainer* model)
{
    if (!model)
        return;
    for (MeshRecord& record : model->meshes) {
        clearRecordVertices(record);
        clearRecordIndices(record);
        std::free(record.surfaceName);
    }
    for (TextureEntry& entry : model->textures) {
        std::free(entry.textureName);
        std::free(entry.shaderName);
    }
    std::free(model);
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
