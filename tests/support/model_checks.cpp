/*
 * Loads fixture images from an exact-size heap copy and checks that a loaded container keeps the
 * limits and index rules its consumers rely on. expectInvariants walks every mesh record up to
 * meshCount. loaded and mustLoad report a failed load through gtest, then hand back an empty
 * container so the checks that follow still run on a valid object.
 */
#include "tests/support/model_checks.h"

#include <gtest/gtest.h>

#include <memory>

LoadResult loadBytes(const Bytes& file)
{
    // At least one byte is allocated so an empty file still gets a valid pointer; the length
    // passed on stays file.size(), which is 0 in that case.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[file.size() ? file.size() : 1]);
    std::copy(file.begin(), file.end(), exact.get());
    return loadModelFromBytes(exact.get(), file.size());
}

void expectInvariants(const ModelContainer& model)
{
    // ASSERT returns from this function when a count is over its fixed limit, so the loop below
    // never indexes past the arrays.
    ASSERT_LE(model.meshCount, kMaxMeshRecords);
    ASSERT_LE(model.textureCount, kMaxTextureEntries);
    uint32_t total = 0;
    for (uint32_t b = 0; b < model.meshCount; ++b) {
        const MeshRecord& record = model.meshes[b];
        EXPECT_EQ(record.indexCount % 3, 0u) << "mesh " << b;
        if (record.vertexCount > 0) {
            ASSERT_NE(record.vertices, nullptr) << "mesh " << b;
            ASSERT_NE(record.normals, nullptr) << "mesh " << b;
        }
        if (record.indexCount > 0) {
            ASSERT_NE(record.indices, nullptr) << "mesh " << b;
        }
        // ASSERT returns at the first out-of-range index, so the remaining meshes and the
        // totalIndices comparison are then not checked.
        for (uint32_t i = 0; i < record.indexCount; ++i)
            ASSERT_LT(record.indices[i], record.vertexCount) << "mesh " << b << " index " << i;
        if (model.textureCount > 0) {
            EXPECT_LT(record.textureIndex, model.textureCount) << "mesh " << b;
        }
        total += record.indexCount;
    }
    // totalIndices must equal the sum of every mesh's indexCount; meshes of 6 and 3 indices give
    // 9.
    EXPECT_EQ(model.totalIndices, total);
}

const ModelContainer& loaded(const LoadResult& result)
{
    EXPECT_TRUE(result.model) << "load failed: " << result.failure;
    if (!result.model) {
        // Tests stop at the failed expectation; hand back an empty model so they do not crash.
        static ModelHandle empty = createModelContainer();
        return *empty;
    }
    return *result.model;
}

ModelHandle mustLoad(const Bytes& file)
{
    LoadResult result = loadBytes(file);
    EXPECT_TRUE(result.model) << "load failed: " << result.failure;
    return result.model ? std::move(result.model) : createModelContainer();
}
