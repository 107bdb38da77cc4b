// Loading speed of object files, whose reader merges equal vertices.
//
//   object_load_benchmark [--benchmark_filter=...]
//
// The record of the main case has 60,000 distinct vertices (20,000 triangles,
// no corner shared), the worst case for merging: every corner is looked up
// and appended. The shared-corner case has the same number of corners on a
// grid where most corners repeat.
//
// The LZHUF decoder's cases report its speed as output_MB_per_s (millions of
// expanded bytes per second): the data of the grid file, which is what
// compressed object files hold, and random bytes, the worst case (every
// symbol a literal, no match to copy). The compressed grid file is loaded
// whole too, to set against the plain one.
#include <benchmark/benchmark.h>

#include <random>

#include "formats/model_loader.h"
#include "formats/object/lzhuf.h"
#include "writers/lzhuf_writer.h"
#include "writers/object_writer.h"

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

void BM_CompressedObjectLoadSharedGridCorners(benchmark::State& state)
{
    static const Bytes file = compressedObjectFile(sharedVertexFile(100));
    loadObjectFile(state, file, 101 * 101);
}
BENCHMARK(BM_CompressedObjectLoadSharedGridCorners)->Unit(benchmark::kMillisecond);

void expandStream(benchmark::State& state, const Bytes& data)
{
    const Bytes stream = lzhufStream(data);
    Bytes out(data.size());
    for (auto _ : state) {
        LzhufFailure failure;
        if (!expandLzhuf(stream.data(), stream.size(), out.data(), out.size(), failure)) {
            state.SkipWithError(failure.reason);
            return;
        }
        benchmark::DoNotOptimize(out.data());
    }
    if (out != data)
        state.SkipWithError("the expanded bytes differ from the data");
    state.counters["output_MB_per_s"] =
        benchmark::Counter(static_cast<double>(data.size()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["ratio"] = static_cast<double>(data.size()) / static_cast<double>(stream.size());
}

void BM_LzhufExpandObjectData(benchmark::State& state)
{
    const Bytes file = sharedVertexFile(100);
    expandStream(state, Bytes(file.begin() + 8, file.end()));
}
BENCHMARK(BM_LzhufExpandObjectData)->Unit(benchmark::kMillisecond);

void BM_LzhufExpandRandomBytes(benchmark::State& state)
{
    std::mt19937 random(7);
    Bytes data(1 << 20);
    for (uint8_t& byte : data)
        byte = static_cast<uint8_t>(random());
    expandStream(state, data);
}
BENCHMARK(BM_LzhufExpandRandomBytes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
