// Skeleton figures, run by hand: not a test.
//
//   skeleton_benchmark [--benchmark_filter=...]
//
// Loading: the real hand model with 41 motion files
// (../shared/realfiles/gamedata/meshes/dynamics/weapons/wpn_hand/wpn_hand_01.ogf),
// as the viewer starts it (its references resolved, no motion file read),
// with all its motions read (loadMotions), and the same model with its
// references removed (a copy written to a scratch folder). Skipped without
// the real files.
//
// Skinning: a generated model of 25,000 vertices with four bone links each
// over a chain of 48 bones, posed with a 30-key motion that drives every
// bone: one iteration is one frame (the bone matrices, then every vertex and
// normal into arrays the caller owns).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "formats/model_loader.h"
#include "formats/skeleton/motion_references.h"
#include "model/posing.h"
#include "model/skeleton.h"
#include "writers/skeleton_writer.h"

namespace {

using namespace writer;

const std::string kHand = std::string(MESHLARK_REAL_FILES) + "/gamedata/meshes/dynamics/weapons/wpn_hand/wpn_hand_01.ogf";

bool exists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

void BM_LoadHandModel(benchmark::State& state)
{
    if (!exists(kHand)) {
        state.SkipWithError("no real files");
        return;
    }
    for (auto _ : state) {
        LoadResult result = loadModel(kHand.c_str());
        benchmark::DoNotOptimize(result.model.get());
    }
}
BENCHMARK(BM_LoadHandModel)->Unit(benchmark::kMillisecond);

void BM_LoadHandModelAndReadItsMotions(benchmark::State& state)
{
    if (!exists(kHand)) {
        state.SkipWithError("no real files");
        return;
    }
    size_t motions = 0;
    for (auto _ : state) {
        LoadResult result = loadModel(kHand.c_str());
        std::vector<std::string> warnings;
        loadMotions(*result.model, warnings);
        motions = result.model->skeleton->motions.size();
    }
    state.counters["motions"] = static_cast<double>(motions);
}
BENCHMARK(BM_LoadHandModelAndReadItsMotions)->Unit(benchmark::kMillisecond);

// The hand model with its counted references chunk (24) taken out.
std::string handWithoutReferences()
{
    const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                             "/meshlark-bench-hand-" + std::to_string(::getpid()) + ".ogf";
    FILE* in = std::fopen(kHand.c_str(), "rb");
    std::vector<uint8_t> bytes;
    for (int c; in && (c = std::fgetc(in)) != EOF;)
        bytes.push_back(static_cast<uint8_t>(c));
    if (in)
        std::fclose(in);
    std::vector<uint8_t> out;
    for (size_t at = 0; at + 8 <= bytes.size();) {
        uint32_t id, size;
        std::memcpy(&id, &bytes[at], 4);
        std::memcpy(&size, &bytes[at + 4], 4);
        const size_t end = std::min(bytes.size(), at + 8 + size);
        if ((id & 0x7FFFFFFF) != 24)
            out.insert(out.end(), bytes.begin() + at, bytes.begin() + end);
        at = end;
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file) {
        std::fwrite(out.data(), 1, out.size(), file);
        std::fclose(file);
    }
    return path;
}

void BM_LoadHandModelWithoutReferences(benchmark::State& state)
{
    if (!exists(kHand)) {
        state.SkipWithError("no real files");
        return;
    }
    const std::string path = handWithoutReferences();
    for (auto _ : state) {
        LoadResult result = loadModel(path.c_str());
        benchmark::DoNotOptimize(result.model.get());
    }
    ::unlink(path.c_str());
}
BENCHMARK(BM_LoadHandModelWithoutReferences)->Unit(benchmark::kMillisecond);

constexpr uint32_t kBones = 48;
constexpr uint32_t kVertices = 25000;
constexpr uint32_t kKeys = 30;

// 25,000 vertices in meshes of 5,000, each on four bones of a 48-bone chain,
// with a motion that turns and moves every bone.
struct SkinningScene {
    ModelHandle model;
    const Motion* motion = nullptr;
};

SkinningScene makeSkinningScene()
{
    std::vector<BoneSpec> bones;
    for (uint32_t b = 0; b < kBones; ++b)
        bones.push_back(BoneSpec{"bone" + std::to_string(b), b ? "bone" + std::to_string(b - 1) : "",
                                 {0.01f * b, 0.02f, -0.01f}, {0, 0.05f, 0}});
    std::vector<Bytes> meshes;
    for (uint32_t start = 0; start < kVertices; start += 5000) {
        std::vector<SkinnedVertex> vertices;
        std::vector<uint16_t> indices;
        for (uint32_t v = start; v < start + 5000; ++v) {
            const uint16_t b = static_cast<uint16_t>(v % (kBones - 3));
            vertices.push_back(SkinnedVertex{Vertex{{0.001f * (v % 100), 0.05f * b, 0.001f * (v / 100 % 100)},
                                                    {0, 0, 1}, 0, 0},
                                             {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 3)},
                                             {0.4f, 0.3f, 0.2f, 0.1f}});
            indices.push_back(static_cast<uint16_t>(v - start));
        }
        indices.resize(indices.size() / 3 * 3);
        meshes.push_back(ogfSkinnedMeshV4(4, vertices, indices));
    }
    const Bytes file = skeletonModelV4(meshes, bones);
    SkinningScene scene;
    scene.model = loadModelFromBytes(file.data(), file.size()).model;
    Skeleton& skeleton = *scene.model->skeleton;
    MotionSource source;
    Motion motion;
    motion.name = "wave";
    motion.keyCount = kKeys;
    for (uint32_t b = 0; b < kBones; ++b) {
        source.trackBones.push_back(bones[b].name);
        motion.tracks.push_back(TrackKeys{b * kKeys, kKeys, b * kKeys, kKeys});
        for (uint32_t k = 0; k < kKeys; ++k) {
            const float angle = 0.02f * k;
            motion.rotations.push_back(Quat{std::sin(angle), 0, 0, std::cos(angle)});
            motion.translations.push_back(Vec3{0.001f * k, 0.05f, 0});
        }
    }
    skeleton.sources.push_back(source);
    skeleton.motions.push_back(motion);
    scene.motion = &skeleton.motions.back();
    return scene;
}

void BM_SkinOneFrame(benchmark::State& state)
{
    SkinningScene scene = makeSkinningScene();
    ModelContainer& model = *scene.model;
    Skeleton& skeleton = *model.skeleton;
    // The motion's tracks drive the bones of their names.
    skeleton.sources[0].trackToBone.clear();
    for (uint32_t b = 0; b < kBones; ++b)
        skeleton.sources[0].trackToBone.push_back(static_cast<int32_t>(b));
    skeleton.sources[0].applicable = true;
    std::vector<RigidTransform> worlds(skeleton.bones.size());
    std::vector<BoneMatrix> matrices(boneMatrixCount(skeleton));
    std::vector<Vec3> positions(kVertices), normals(kVertices);
    double key = 0;
    for (auto _ : state) {
        key += 0.37;
        poseSkinningMatrices(skeleton, scene.motion, key, worlds.data(), matrices.data());
        uint32_t at = 0;
        for (uint32_t m = 0; m < model.meshCount; ++m) {
            skinMeshRecord(model, m, matrices.data(), positions.data() + at, normals.data() + at);
            at += model.meshes[m].vertexCount;
        }
        benchmark::DoNotOptimize(positions.data());
    }
    state.counters["vertices"] = kVertices;
    state.counters["bones"] = static_cast<double>(skeleton.bones.size());
}
BENCHMARK(BM_SkinOneFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
