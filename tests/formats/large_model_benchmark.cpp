// Loading speed of model files from disk, against reading their bytes and
// against copying out what a loader keeps of them.
//
//   large_model_benchmark [--benchmark_filter=...]
//
// The large model is the one make-large-model writes (writers/large_model.h):
// an OGF version-4 file of about 143 MB, 200 children of 100 x 100 vertices
// of the 1-link layout (60 bytes each), 2,000,000 vertices and 3,920,400
// triangles. It is generated once per run into a scratch folder (warm in the
// page cache from the writing) and removed at the end. Each iteration times,
// in turn, three things over the same file, so a machine busy with other work
// slows all alike:
//   - dd: reading its bytes as `dd if=FILE of=/dev/null bs=1M` does (one
//     1 MiB buffer, read() until the end);
//   - the copy-out floor: mapping it and copying out the 88 MB a loader keeps
//     (each vertex's position, u/v and normal, every index) into huge-page
//     memory, and nothing else (tests/support/copy_out_floor.h);
//   - the load, loadModel, and apart from it the model's release.
// The counters give the means, the load's ratio to each (load_per_floor,
// load_per_dd) and the ratios of the best times.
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
#include "tests/support/copy_out_floor.h"
#include "tests/support/run_program.h"
#include "writers/large_model.h"
#include "writers/model_writer.h"

namespace {

using namespace writer;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kLargeChildren = writer::LargeModelShape{}.children;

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

std::string largeModelFile()
{
    static const std::string path = [] {
        const std::string file = scratchFile("large.ogf");
        return writer::writeLargeModel(file) ? file : std::string();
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
        writeFile(name, file);
        return name;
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

struct Times {
    double total = 0;
    double best = 1e30;

    void add(double ms)
    {
        total += ms;
        best = std::min(best, ms);
    }
};

void BM_LargeModelLoadAgainstFloorAndDd(benchmark::State& state)
{
    const std::string path = largeModelFile();
    if (path.empty()) {
        state.SkipWithError("cannot write the large model");
        return;
    }
    std::vector<uint8_t> buffer(1 << 20);
    const size_t fileBytes = readLikeDd(path, buffer);  // warms the page cache
    size_t keptBytes = 0;
    Times load, floor, dd;
    double releaseTotal = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(readLikeDd(path, buffer));
        dd.add(millisecondsSince(start));

        start = Clock::now();
        keptBytes = copyOutModel(path);
        floor.add(millisecondsSince(start));

        start = Clock::now();
        LoadResult result = loadModel(path.c_str());
        const double loadMs = millisecondsSince(start);
        if (!result.model || result.model->meshCount != kLargeChildren) {
            state.SkipWithError(("load failed: " + result.failure).c_str());
            return;
        }
        start = Clock::now();
        result.model.reset();
        releaseTotal += millisecondsSince(start);

        state.SetIterationTime(loadMs / 1000);
        load.add(loadMs);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["file_MB"] = static_cast<double>(fileBytes) / 1e6;
    state.counters["kept_MB"] = static_cast<double>(keptBytes) / 1e6;
    state.counters["load_ms"] = load.total / n;
    state.counters["release_ms"] = releaseTotal / n;
    state.counters["floor_ms"] = floor.total / n;
    state.counters["dd_ms"] = dd.total / n;
    state.counters["load_per_floor"] = load.total / floor.total;
    state.counters["load_per_dd"] = load.total / dd.total;
    state.counters["floor_per_dd"] = floor.total / dd.total;
    state.counters["best_load_per_floor"] = load.best / floor.best;
    state.counters["best_load_per_dd"] = load.best / dd.best;
}
BENCHMARK(BM_LargeModelLoadAgainstFloorAndDd)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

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
