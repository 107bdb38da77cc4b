// Export speed and memory: the 2,000,000-vertex model of the load benchmark
// (writers/large_model.h) exported against its load, and a folder of real
// models exported whole.
//
//   gltf_export_benchmark [--benchmark_filter=...]
//
// - LargeExportAgainstLoad: each iteration loads the large model (loadModel)
//   and exports it (exportModelToGltf) to a scratch file, timing both by
//   the wall clock and by the process's CPU time; the counters give the
//   means and export_per_load (aim: at most 3).
// - LargeExportPeakMemory: the programs themselves, run once each as child
//   processes: `meshlark-info FILE` (load and summary) and `meshlark-info
//   --gltf OUT FILE`; their peak resident memory (the kernel's maxrss) beside
//   the model's geometry and the written file's size (aim: the export's peak
//   no more than the load's plus the file).
// - RealFolderExport: `meshlark-info --gltf OUTDIR FOLDER` over a game
//   folder of 63 real models from ../shared/realfiles (every model with
//   every motion it reaches; each texture encoded once per run), its time
//   and peak memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/model_loader.h"
#include "gltf/gltf_export.h"
#include "tests/support/run_program.h"
#include "writers/dds_writer.h"
#include "writers/large_model.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string scratchFolder()
{
    static const std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/meshlark-gltf-bench-XXXXXX";
        return ::mkdtemp(pattern.data()) ? pattern : std::string();
    }();
    return folder;
}

std::string largeModelFile()
{
    static const std::string path = [] {
        const std::string file = scratchFolder() + "/large.ogf";
        return writer::writeLargeModel(file) ? file : std::string();
    }();
    return path;
}

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// CPU time of the whole process (every thread), in milliseconds: on a
// machine shared with other work it moves less than the wall clock.
double processCpuMilliseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

uint64_t fileSize(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

struct ChildRun {
    int exitCode = -1;
    double milliseconds = 0;
    double peakMiB = 0;
};

// Runs the program with its output thrown away; its peak resident memory
// from wait4.
ChildRun runMeasured(const std::vector<std::string>& argv)
{
    ChildRun run;
    const Clock::time_point start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr))
            ::_exit(127);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid > 0 && ::wait4(pid, &status, 0, &usage) == pid) {
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.peakMiB = usage.ru_maxrss / 1024.0;
    }
    run.milliseconds = millisecondsSince(start);
    return run;
}

void BM_LargeExportAgainstLoad(benchmark::State& state)
{
    const std::string path = largeModelFile();
    if (path.empty()) {
        state.SkipWithError("cannot write the large model");
        return;
    }
    const std::string out = scratchFolder() + "/large.glb";
    GltfTextureCache textures;
    double loadTotal = 0, exportTotal = 0, loadCpu = 0, exportCpu = 0;
    uint64_t written = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        double cpu = processCpuMilliseconds();
        LoadResult loaded = loadModel(path.c_str());
        loadTotal += millisecondsSince(start);
        loadCpu += processCpuMilliseconds() - cpu;
        if (!loaded.model) {
            state.SkipWithError(("load failed: " + loaded.failure).c_str());
            return;
        }
        start = Clock::now();
        cpu = processCpuMilliseconds();
        const GltfExportReport report = exportModelToGltf(*loaded.model, GltfExportOptions{}, textures, out);
        exportTotal += millisecondsSince(start);
        exportCpu += processCpuMilliseconds() - cpu;
        if (!report.written) {
            state.SkipWithError(("export failed: " + report.failure).c_str());
            return;
        }
        written = report.fileBytes;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["load_ms"] = loadTotal / n;
    state.counters["export_ms"] = exportTotal / n;
    state.counters["export_per_load"] = exportTotal / loadTotal;
    state.counters["load_cpu_ms"] = loadCpu / n;
    state.counters["export_cpu_ms"] = exportCpu / n;
    state.counters["export_per_load_cpu"] = exportCpu / loadCpu;
    state.counters["glb_MiB"] = written / 1048576.0;
}
BENCHMARK(BM_LargeExportAgainstLoad)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_LargeExportPeakMemory(benchmark::State& state)
{
    const std::string path = largeModelFile();
    const std::string out = scratchFolder() + "/large_program.glb";
    ChildRun load, exported;
    for (auto _ : state) {
        load = runMeasured({MESHLARK_INFO_BIN, path});
        exported = runMeasured({MESHLARK_INFO_BIN, "--gltf", out, path});
    }
    if (load.exitCode != 0 || exported.exitCode != 0) {
        state.SkipWithError("meshlark-info failed");
        return;
    }
    const double geometryMiB = writer::largeModelVertices({}) * (20.0 + 12.0) / 1048576.0 +
                               writer::largeModelTriangles({}) * 6.0 / 1048576.0;
    state.counters["info_ms"] = load.milliseconds;
    state.counters["info_peak_MiB"] = load.peakMiB;
    state.counters["export_ms"] = exported.milliseconds;
    state.counters["export_peak_MiB"] = exported.peakMiB;
    state.counters["geometry_MiB"] = geometryMiB;
    state.counters["glb_MiB"] = fileSize(out) / 1048576.0;
    state.counters["peak_over_load_plus_file"] = exported.peakMiB / (load.peakMiB + fileSize(out) / 1048576.0);
}
BENCHMARK(BM_LargeExportPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A game folder of 63 real models: the three real skeleton models where
// they lie (their motion files beside them) and twenty links to each in
// folders of their own, with a 256 x 256 DXT1 texture for every texture
// name they use, so that each texture is encoded to PNG once in the run.
std::string realModelFolder()
{
    const std::string real = std::string(MESHLARK_REAL_FILES) + "/gamedata/meshes";
    struct stat info;
    if (::stat(real.c_str(), &info) != 0)
        return "";
    const std::string game = scratchFolder() + "/game/gamedata";
    writeFile(game + "/meshes/keep", std::string());
    if (::symlink((real + "/dynamics").c_str(), (game + "/meshes/dynamics").c_str()) != 0)
        return "";
    const char* const models[] = {"dynamics/weapons/wpn_grenades/wpn_gd5_hud.ogf",
                                  "dynamics/weapons/wpn_artefact/wpn_artefact_hud.ogf",
                                  "dynamics/weapons/wpn_hand/wpn_hand_01.ogf"};
    const Bytes texture = dds::ddsFile(dds::solidImage(256, 256, {120, 110, 90, 255}), dds::Compression::Dxt1);
    for (const char* model : models) {
        const std::string path = real + "/" + model;
        for (int copy = 0; copy < 20; ++copy) {
            const std::string folder = game + "/meshes/copies/" + std::to_string(copy);
            writeFile(folder + "/keep", std::string());
            const std::string name = path.substr(path.rfind('/') + 1);
            if (::symlink(path.c_str(), (folder + "/" + name).c_str()) != 0)
                return "";
        }
        LoadResult loaded = loadModel(path.c_str());
        for (uint32_t t = 0; loaded.model && t < loaded.model->textureCount; ++t) {
            std::string name = loaded.model->textures[t].textureName;
            for (char& c : name)
                c = c == '\\' ? '/' : c;
            writeFile(game + "/textures/" + name + ".dds", texture);
        }
    }
    return game;
}

void BM_RealFolderExport(benchmark::State& state)
{
    const std::string folder = realModelFolder();
    if (folder.empty()) {
        state.SkipWithError("no real files");
        return;
    }
    ChildRun run;
    for (auto _ : state)
        run = runMeasured({MESHLARK_INFO_BIN, "--gltf", scratchFolder() + "/real", folder});
    state.counters["models"] = 63;
    state.counters["folder_ms"] = run.milliseconds;
    state.counters["ms_per_model"] = run.milliseconds / 63;
    state.counters["peak_MiB"] = run.peakMiB;
    state.counters["exit_code"] = run.exitCode;
}
BENCHMARK(BM_RealFolderExport)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

struct RemoveScratch {
    ~RemoveScratch()
    {
        if (!scratchFolder().empty())
            runProgram({"/bin/rm", "-rf", scratchFolder()});
    }
} removeScratch;

}  // namespace

BENCHMARK_MAIN();
