// Loading speed of object files, whose reader merges equal vertices.
//
//   object_load_benchmark [--benchmark_filter=...]
//
// The record of the main case has 60,000 distinct vertices (20,000 triangles,
// no corner shared), the worst case for merging: every corner is looked up
// and appended. The shared-corner case has the same number of corners on a
// grid where most corners repeat.
#include <benchmark/benchmark.h>

#include "model/model_loader.h"
#include "tools/object_writer.h"

namespace {

using namespace writer;

Bytes distinctVertexFile(uint32_t triangles)
{
    std::vector<CornerVertex> corners;
    for (uint32_t t = 0; t < triangles; ++t) {
        const float x = static_cast<float>(t);
        corners.push_back(CornerVertex{{x, 0, 0}, x, 0});
        corners.push_back(CornerVertex{{x, 1, 0}, x, 1});
        corners.push_back(CornerVertex{{x, 0, 1}, x, 0.5f});
    }
    const ObjectMesh mesh = objectMeshOfCorners({0, 0, 0}, {static_cast<float>(triangles), 1, 1}, {{"ground", corners}});
    return objectFile({objectMesh(mesh)}, objectSurfaces(0x907, {{"ground", "default", "terrain\\ground"}}));
}

// A grid of side x side cells, two triangles each, whose corners repeat
// between neighbouring triangles.
Bytes sharedVertexFile(uint32_t side)
{
    std::vector<CornerVertex> corners;
    const auto at = [](uint32_t i, uint32_t j) {
        return CornerVertex{{static_cast<float>(i), 0, static_cast<float>(j)}, i * 0.01f, j * 0.01f};
    };
    for (uint32_t i = 0; i < side; ++i)
        for (uint32_t j = 0; j < side; ++j) {
            for (const CornerVertex& c : {at(i, j), at(i + 1, j), at(i + 1, j + 1)})
                corners.push_back(c);
            for (const CornerVertex& c : {at(i, j), at(i + 1, j + 1), at(i, j + 1)})
                corners.push_back(c);
        }
    const ObjectMesh mesh = objectMeshOfCorners({0, 0, 0}, {1, 1, 1}, {{"ground", corners}});
    return objectFile({objectMesh(mesh)}, objectSurfaces(0x907, {{"ground", "default", "terrain\\ground"}}));
}

void loadObjectFile(benchmark::State& state, const Bytes& file, uint32_t expectedVertices)
{
    for (auto _ : state) {
        LoadResult result = loadModelFromBytes(file.data(), file.size());
        if (!result.model || result.model->meshes[0].vertexCount != expectedVertices) {
            state.SkipWithError(("load failed: " + result.failure).c_str());
            return;
        }
        benchmark::DoNotOptimize(result.model->meshes[0].vertices);
    }
    state.counters["vertices"] = expectedVertices;
    state.counters["file_bytes"] = static_cast<double>(file.size());
}

void BM_ObjectLoad60000DistinctVertices(benchmark::State& state)
{
    static const Bytes file = distinctVertexFile(20000);
    loadObjectFile(state, file, 60000);
}
BENCHMARK(BM_ObjectLoad60000DistinctVertices)->Unit(benchmark::kMillisecond);

void BM_ObjectLoadSharedGridCorners(benchmark::State& state)
{
    // 100 x 100 cells: 60,000 corners, 10,201 distinct vertices.
    static const Bytes file = sharedVertexFile(100);
    loadObjectFile(state, file, 101 * 101);
}
BENCHMARK(BM_ObjectLoadSharedGridCorners)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
