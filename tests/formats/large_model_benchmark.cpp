// Loading speed of model files from disk, against reading their bytes.
//
//   large_model_benchmark [--benchmark_filter=...]
//
// The large model is an OGF version-4 file of about 143 MB: 2,000,000 vertices
// of the 3-link layout (70 bytes each) in children of at most 65,536 vertices,
// one triangle for every four vertices. It is generated once per run into a
// scratch folder (warm in the page cache from the writing) and removed at the
// end. Its load is set against reading the same bytes as
// `dd if=FILE of=/dev/null bs=1M` does: one 1 MiB buffer, read() until the end.
// The two are timed in turn in every iteration, so a machine busy with other
// work slows both alike; the counters give both means and their ratio (and,
// apart, the mean time the model's release takes). Beyond reading the bytes,
// most of a load goes to the kernel's first touch of the 64 MB of fresh pages
// that the model's vertex and normal arrays take.
//
// The small model is a version-4 file of two meshes (a few hundred bytes): its
// figure is loads per second, from the file and from bytes in memory. Run it
// in a sanitizer build too (configure with -DMESHLARK_BENCHMARKS=ON) for the
// figure under AddressSanitizer.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/model_loader.h"
#include "writers/model_writer.h"

namespace {

using namespace writer;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kLargeVertices = 2000000;
constexpr uint32_t kVerticesPerChild = 65536;
constexpr uint32_t kThreeLinkLayout = 3;

std::string scratchFolder()
{
    static const std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/meshlark-bench-XXXXXX";
        return ::mkdtemp(pattern.data()) ? pattern : std::string();
    }();
    return folder;
}

std::string scratchFile(const char* name) { return scratchFolder() + "/" + name; }

bool writeWhole(int fd, const Bytes& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

OgfMesh largeChild(uint32_t first, uint32_t count)
{
    OgfMesh mesh{"detail\\large", "models\\model", kThreeLinkLayout, {}, {}, {0, 0, 0}, {1, 1, 1}, 1};
    mesh.vertices.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const float x = static_cast<float>(first + i) * 0.001f;
        mesh.vertices.push_back(Vertex{{x, 1 - x, x * 0.5f}, {0, 1, 0}, x, 1 - x});
    }
    for (uint32_t t = 0; t + 2 < count; t += 4)
        for (uint32_t corner = 0; corner < 3; ++corner)
            mesh.indices.push_back(static_cast<uint16_t>(t + corner));
    return mesh;
}

// The header chunk, then a children chunk written child by child (so the whole
// file is never in memory at once); the children chunk's size is patched in
// at the end.
std::string largeModelFile()
{
    static const std::string path = [] {
        const std::string file = scratchFile("large.ogf");
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            return std::string();
        const Bytes head = ogfHeaderV4({0, 0, 0}, {2000, 1, 1000}, 1200);
        bool written = writeWhole(fd, head + u32(9) + u32(0));
        uint64_t childrenSize = 0;
        for (uint32_t first = 0, child = 0; written && first < kLargeVertices; ++child) {
            const uint32_t count = std::min(kVerticesPerChild, kLargeVertices - first);
            const Bytes bytes = chunk(child, ogfMeshV4(largeChild(first, count)));
            written = writeWhole(fd, bytes);
            childrenSize += bytes.size();
            first += count;
        }
        const Bytes size = u32(static_cast<uint32_t>(childrenSize));
        written = written && ::pwrite(fd, size.data(), size.size(), head.size() + 4) == 4;
        return ::close(fd) == 0 && written ? file : std::string();
    }();
    return path;
}

std::string smallModelFile()
{
    static const std::string path = [] {
        const OgfMesh mesh{"ston\\ston_wall", "default", 0x112,
                           {{{0, 0, 0}, {0, 0, 1}, 0, 0}, {{1, 0, 0}, {0, 0, 1}, 1, 0}, {{0, 1, 0}, {0, 0, 1}, 0, 1}},
                           {0, 1, 2}, {0, 0, 0}, {1, 1, 0}, 1};
        const Bytes file = ogfHeaderV4({0, 0, 0}, {1, 1, 1}, 1) + children(9, {ogfMeshV4(mesh), ogfMeshV4(mesh)});
        const std::string name = scratchFile("small.ogf");
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const bool written = fd >= 0 && writeWhole(fd, file);
        return fd >= 0 && ::close(fd) == 0 && written ? name : std::string();
    }();
    return path;
}

// What `dd if=FILE of=/dev/null bs=1M` does with the file; returns the bytes read.
size_t readLikeDd(const std::string& path, std::vector<uint8_t>& buffer)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return 0;
    size_t total = 0;
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;)
        total += static_cast<size_t>(n);
    ::close(fd);
    return total;
}

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_LargeModelLoadAgainstDd(benchmark::State& state)
{
    const std::string path = largeModelFile();
    if (path.empty()) {
        state.SkipWithError("cannot write the large model");
        return;
    }
    std::vector<uint8_t> buffer(1 << 20);
    const size_t fileBytes = readLikeDd(path, buffer);  // warms the page cache
    double loadTotal = 0, releaseTotal = 0, ddTotal = 0, loadBest = 1e30, ddBest = 1e30;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(readLikeDd(path, buffer));
        const double dd = millisecondsSince(start);

        start = Clock::now();
        LoadResult result = loadModel(path.c_str());
        const double load = millisecondsSince(start);
        if (!result.model || result.model->meshCount != 31) {
            state.SkipWithError(("load failed: " + result.failure).c_str());
            return;
        }
        start = Clock::now();
        result.model.reset();
        releaseTotal += millisecondsSince(start);

        state.SetIterationTime(load / 1000);
        loadTotal += load;
        ddTotal += dd;
        loadBest = std::min(loadBest, load);
        ddBest = std::min(ddBest, dd);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["file_MB"] = static_cast<double>(fileBytes) / 1e6;
    state.counters["load_ms"] = loadTotal / n;
    state.counters["release_ms"] = releaseTotal / n;
    state.counters["dd_ms"] = ddTotal / n;
    state.counters["load_per_dd"] = loadTotal / ddTotal;
    state.counters["best_load_per_dd"] = loadBest / ddBest;
}
BENCHMARK(BM_LargeModelLoadAgainstDd)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_SmallModelLoadFromFile(benchmark::State& state)
{
    const std::string path = smallModelFile();
    for (auto _ : state) {
        LoadResult result = loadModel(path.c_str());
        if (!result.model || result.model->meshCount != 2) {
            state.SkipWithError(("load failed: " + result.failure).c_str());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());  // items: loads
}
BENCHMARK(BM_SmallModelLoadFromFile)->Unit(benchmark::kMicrosecond);

void BM_SmallModelLoadFromBytes(benchmark::State& state)
{
    const std::string path = smallModelFile();
    std::vector<uint8_t> buffer(1 << 20);
    buffer.resize(readLikeDd(path, buffer));
    for (auto _ : state) {
        LoadResult result = loadModelFromBytes(buffer.data(), buffer.size());
        if (!result.model || result.model->meshCount != 2) {
            state.SkipWithError(("load failed: " + result.failure).c_str());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SmallModelLoadFromBytes)->Unit(benchmark::kMicrosecond);

void removeScratch()
{
    if (scratchFolder().empty())
        return;
    for (const char* name : {"large.ogf", "small.ogf"})
        std::remove(scratchFile(name).c_str());
    ::rmdir(scratchFolder().c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    removeScratch();
    return 0;
}
