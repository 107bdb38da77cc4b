// Speed of meshlark-info --check over a folder of many small models.
//
//   folder_check_benchmark [--benchmark_filter=...]
//
// Builds a folder of 5,000 generated models (nine of ten version-4 OGF files
// of two meshes, one of ten an object file) in 50 subfolders, which name 200
// distinct DDS textures, and checks it with one worker and with one per core.
// Each run reports files per second and the ratio of its time to reading the
// same model files with cat (xargs cat > /dev/null, warm cache); the check
// also reads the 128-byte header of each texture, which cat does not.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "info/folder_check.h"
#include "tests/support/run_program.h"
#include "writers/dds_writer.h"
#include "writers/object_writer.h"

namespace {

using namespace writer;

constexpr int kModels = 5000;
constexpr int kFolders = 50;
constexpr int kTextures = 200;

std::string textureName(int i) { return "bench\\tex_" + std::to_string(i % kTextures); }

// A grid of side x side quads in the z = 0 plane.
OgfMesh gridMesh(const std::string& texture, int side)
{
    OgfMesh mesh{texture, "default", 0x112, {}, {}, {0, 0, 0}, {float(side), float(side), 0}, float(side)};
    for (int y = 0; y <= side; ++y)
        for (int x = 0; x <= side; ++x)
            mesh.vertices.push_back(Vertex{{float(x), float(y), 0}, {0, 0, 1}, x / float(side), y / float(side)});
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const uint16_t a = uint16_t(y * (side + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + side + 1),
                           d = uint16_t(c + 1);
            for (uint16_t index : {a, b, c, b, d, c})
                mesh.indices.push_back(index);
        }
    return mesh;
}

Bytes objectModel(const std::string& texture)
{
    std::vector<CornerVertex> corners;
    for (int t = 0; t < 12; ++t)
        for (const CornerVertex& c : {CornerVertex{{float(t), 0, 0}, 0, 0}, CornerVertex{{float(t), 1, 0}, 0, 1},
                                      CornerVertex{{float(t) + 1, 0, 0}, 1, 0}})
            corners.push_back(c);
    const ObjectMesh mesh = objectMeshOfCorners({0, 0, 0}, {13, 1, 0}, {{"surface", corners}});
    return objectFile({objectMesh(mesh)}, objectSurfaces(0x907, {{"surface", "models\\model", texture}}));
}

Bytes model(int i)
{
    if (i % 10 == 9)
        return objectModel(textureName(i));
    return ogfHeaderV4({0, 0, 0}, {4, 4, 0}, 3) +
           children(9, {ogfMeshV4(gridMesh(textureName(i), 3)), ogfMeshV4(gridMesh(textureName(i + 7), 3))});
}

struct BenchFolder {
    TempDir dir;
    std::string listFile;  // the model files, one per line, for xargs
    uint64_t modelBytes = 0;

    BenchFolder()
    {
        std::ofstream list(dir.file("models.txt"));
        for (int i = 0; i < kModels; ++i) {
            const std::string path = dir.file("gamedata/meshes/f" + std::to_string(i % kFolders) + "/m" +
                                              std::to_string(i) + (i % 10 == 9 ? ".object" : ".ogf"));
            const Bytes bytes = model(i);
            writeFile(path, bytes);
            modelBytes += bytes.size();
            list << path << "\n";
        }
        listFile = dir.file("models.txt");
        const Bytes texture = dds::ddsFile(dds::solidImage(8, 8, {90, 120, 30, 255}), dds::Compression::Dxt1, 4);
        for (int t = 0; t < kTextures; ++t)
            writeFile(dir.file("gamedata/textures/bench/tex_" + std::to_string(t) + ".dds"), texture);
    }
};

BenchFolder& benchFolder()
{
    static BenchFolder folder;
    return folder;
}

double secondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The best of five runs of cat over the model files, after one to warm the cache.
double catSeconds()
{
    static const double best = [] {
        const std::string command = "xargs cat < '" + benchFolder().listFile + "' > /dev/null";
        double fastest = 1e9;
        for (int run = 0; run < 6; ++run) {
            const double seconds = secondsOf([&] {
                if (std::system(command.c_str()) != 0)
                    std::abort();
            });
            if (run > 0)
                fastest = std::min(fastest, seconds);
        }
        return fastest;
    }();
    return best;
}

void checkBenchFolder(benchmark::State& state)
{
    BenchFolder& folder = benchFolder();
    const double cat = catSeconds();
    CheckOptions options;
    options.folder = folder.dir.file("gamedata/meshes");
    options.workers = static_cast<unsigned>(state.range(0));
    double checking = 0;
    for (auto _ : state) {
        FolderCheck check;
        checking += secondsOf([&] { check = checkFolder(options); });
        if (check.totals.files != kModels || !everythingIsWell(check)) {
            state.SkipWithError("the generated folder did not check clean");
            return;
        }
        benchmark::DoNotOptimize(check.totals.vertices);
    }
    const double perRun = checking / static_cast<double>(state.iterations());
    state.counters["workers"] = options.workers ? options.workers : std::thread::hardware_concurrency();
    state.counters["files_per_s"] = kModels / perRun;
    state.counters["cat_ms"] = cat * 1000;
    state.counters["ratio_to_cat"] = perRun / cat;
    state.counters["model_MB"] = static_cast<double>(folder.modelBytes) / 1e6;
}
BENCHMARK(checkBenchFolder)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
