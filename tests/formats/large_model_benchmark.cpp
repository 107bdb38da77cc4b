// Loading speed of model files from disk, against reading their bytes and
// against copying out what a loader keeps of them.
//
//   large_model_benchmark [--pause=SECONDS] [--isolated-runs=N] [--benchmark_filter=...]
//
// The large model is the one make-large-model writes (writers/large_model.h):
// an OGF version-4 file of about 143 MB, 200 children of 100 x 100 vertices
// of the 1-link layout (60 bytes each), 2,000,000 vertices and 3,920,400
// triangles. It is generated once per run into a scratch folder (warm in the
// page cache from the writing) and removed at the end. Each round times, in
// turn, these over the same file, so a machine busy with other work slows
// all alike:
//   - dd: reading its bytes as `dd if=FILE of=/dev/null bs=1M` does (one
//     1 MiB buffer, read() until the end);
//   - the copy-out floor: mapping it and copying out the 88 MB a loader keeps
//     (each vertex's position, u/v and normal, every index) into fresh memory
//     of ordinary pages, and nothing else (tests/support/copy_out_floor.h);
//   - the same copy into transparent huge pages: beside the floor it tells
//     whether huge pages come warm on this machine at the moment (cheaper
//     than ordinary ones) or cold (far dearer);
//   - the load, loadModel, and apart from it the model's release.
// Back to back, the rounds follow one another at once, as when a folder is
// checked or a viewer steps through models: memory freed by one is taken
// again warm by the next. Isolated, each of them waits --pause seconds first
// (5 unless given), as a model opened once by itself does; --isolated-runs
// rounds (5 unless given). The counters give medians in milliseconds and the
// ratios of the medians: load_per_floor is the figure to watch.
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
#include <thread>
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

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Settings {
    double pauseSeconds = 5;
    int isolatedRuns = 5;
};

Settings gSettings;

// The times of each thing a round measures, in milliseconds.
struct Rounds {
    std::vector<double> dd, floor, hugeFloor, load, release;
    size_t fileBytes = 0;
    size_t keptBytes = 0;
};

void pauseBeforeEach(bool isolated)
{
    if (isolated)
        std::this_thread::sleep_for(std::chrono::duration<double>(gSettings.pauseSeconds));
}

// One round: dd, the floor in ordinary and in huge pages, the load and the
// release. The load's failure, or an empty string.
std::string measureRound(const std::string& path, bool isolated, std::vector<uint8_t>& buffer, Rounds& rounds)
{
    pauseBeforeEach(isolated);
    Clock::time_point start = Clock::now();
    rounds.fileBytes = readLikeDd(path, buffer);
    rounds.dd.push_back(millisecondsSince(start));

    pauseBeforeEach(isolated);
    start = Clock::now();
    rounds.keptBytes = copyOutModel(path, CopyOutPages::Ordinary);
    rounds.floor.push_back(millisecondsSince(start));

    pauseBeforeEach(isolated);
    start = Clock::now();
    benchmark::DoNotOptimize(copyOutModel(path, CopyOutPages::Huge));
    rounds.hugeFloor.push_back(millisecondsSince(start));

    pauseBeforeEach(isolated);
    start = Clock::now();
    LoadResult result = loadModel(path.c_str());
    rounds.load.push_back(millisecondsSince(start));
    if (!result.model || result.model->meshCount != kLargeChildren)
        return "load failed: " + result.failure;
    start = Clock::now();
    result.model.reset();
    rounds.release.push_back(millisecondsSince(start));
    return "";
}

void reportRounds(benchmark::State& state, const Rounds& rounds)
{
    const double load = median(rounds.load), floor = median(rounds.floor), dd = median(rounds.dd);
    const double hugeFloor = median(rounds.hugeFloor);
    state.counters["file_MB"] = static_cast<double>(rounds.fileBytes) / 1e6;
    state.counters["kept_MB"] = static_cast<double>(rounds.keptBytes) / 1e6;
    state.counters["load_ms"] = load;
    state.counters["release_ms"] = median(rounds.release);
    state.counters["floor_ms"] = floor;
    state.counters["huge_floor_ms"] = hugeFloor;
    state.counters["dd_ms"] = dd;
    state.counters["load_per_floor"] = load / floor;
    state.counters["load_per_dd"] = load / dd;
    state.counters["huge_per_floor"] = hugeFloor / floor;
    state.counters["rounds"] = static_cast<double>(rounds.load.size());
}

void measureLargeModel(benchmark::State& state, bool isolated)
{
    const std::string path = largeModelFile();
    if (path.empty()) {
        state.SkipWithError("cannot write the large model");
        return;
    }
    std::vector<uint8_t> buffer(1 << 20);
    readLikeDd(path, buffer);  // warms the page cache
    Rounds rounds;
    for (auto _ : state) {
        const std::string failure = measureRound(path, isolated, buffer, rounds);
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            return;
        }
        state.SetIterationTime(rounds.load.back() / 1000);
    }
    reportRounds(state, rounds);
}

void BM_LargeModelBackToBack(benchmark::State& state) { measureLargeModel(state, false); }
BENCHMARK(BM_LargeModelBackToBack)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

// Registered in main, once the number of rounds is known.
void BM_LargeModelIsolated(benchmark::State& state) { measureLargeModel(state, true); }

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

// Takes --pause=SECONDS and --isolated-runs=N out of the arguments; false
// for a value out of range.
bool takeOwnArguments(int& argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        char* end = nullptr;
        if (argument.rfind("--pause=", 0) == 0) {
            gSettings.pauseSeconds = std::strtod(argv[i] + 8, &end);
            if (*end || !(gSettings.pauseSeconds >= 0 && gSettings.pauseSeconds <= 600))
                return false;
        } else if (argument.rfind("--isolated-runs=", 0) == 0) {
            const long runs = std::strtol(argv[i] + 16, &end, 10);
            if (*end || runs < 1 || runs > 1000)
                return false;
            gSettings.isolatedRuns = static_cast<int>(runs);
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!takeOwnArguments(argc, argv)) {
        std::fprintf(stderr, "large_model_benchmark: --pause takes 0 to 600 seconds, --isolated-runs 1 to 1000\n");
        return 1;
    }
    benchmark::RegisterBenchmark("BM_LargeModelIsolated", BM_LargeModelIsolated)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(gSettings.isolatedRuns);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    removeScratch();
    return 0;
}
