// Fuzz target: the model loader over a file image of any kind.
//
// Besides surviving every input, the loader keeps its promises: a failed load
// gives a one-line reason, every warning is one line, and a loaded model
// holds the container's invariants (model/model_container.h) with blocks as
// long as their counts say, which the reads below let AddressSanitizer see.
#include <cstring>
#include <string>

#include "formats/model_loader.h"
#include "model/byte_reader.h"
#include "fuzz/fuzz_target.h"

namespace {

void require(bool promise, const char* what)
{
    if (!promise)
        fuzzFailure("model_loader", what);
}

bool isOneLine(const std::string& text)
{
    return !text.empty() && text.find('\n') == std::string::npos;
}

// Every element a consumer may read is read once; the sum keeps the reads.
volatile float sink;

void checkBlocks(const MeshRecord& record)
{
    if (record.vertexCount > 0) {
        require(record.vertices && record.normals, "a record with vertices has no vertex block");
        const MeshVertex& last = record.vertices[record.vertexCount - 1];
        sink = last.x + last.u + last.v + record.normals[record.vertexCount - 1].z;
    }
    require(record.indexCount == 0 || record.indices, "a record with indices has no index block");
}

MESHLARK_PER_ELEMENT uint32_t checkRecord(const ModelContainer& model, const MeshRecord& record)
{
    checkBlocks(record);
    require(record.indexCount % 3 == 0, "an index count is no multiple of 3");
    for (uint32_t i = 0; i < record.indexCount; ++i)
        require(record.indices[i] < record.vertexCount, "an index refers past its vertices");
    require(model.textureCount == 0 || record.textureIndex < model.textureCount,
            "a texture index refers past the texture table");
    return record.indexCount;
}

void checkModel(const ModelContainer& model)
{
    require(model.meshCount <= kMaxMeshRecords, "more mesh records than the container holds");
    require(model.textureCount <= kMaxTextureEntries, "more texture entries than the container holds");
    require(std::strcmp(formatName(model.formatTag), "unknown") != 0, "a model of no known kind");
    uint32_t total = 0;
    for (uint32_t b = 0; b < model.meshCount; ++b)
        total += checkRecord(model, model.meshes[b]);
    require(model.totalIndices == total, "totalIndices is not the sum of the index counts");
    for (uint32_t t = 0; t < model.textureCount; ++t) {
        const TextureEntry& entry = model.textures[t];
        require(entry.textureName && entry.shaderName, "a texture entry lacks a name");
        sink = static_cast<float>(std::strlen(entry.textureName) + std::strlen(entry.shaderName));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxFuzzInput)
        return 0;
    const LoadResult result = loadModelFromBytes(data, size);
    for (const std::string& warning : result.warnings)
        require(isOneLine(warning), "a warning is empty or more than one line");
    if (!result.model) {
        require(isOneLine(result.failure), "a failed load gives no one-line reason");
        return 0;
    }
    require(result.failure.empty(), "a loaded model comes with a failure");
    checkModel(*result.model);
    return 0;
}
