// Playback figures, run by hand: not a test.
//
//   playback_benchmark [FRAMES]
//
// A generated skeleton model of 25,000 vertices, each linked to four bones of
// a 48-bone chain, with an embedded looping motion of 30 keys that turns
// every bone, is shown by the viewer's own scene set-up in a real window with
// Burning's Video on a private Xvfb server, and played: every frame advances
// the motion, poses the bones and skins the posed mesh, then draws the scene.
// Reported: the frames drawn per second while playing, and the time posing
// and skinning took per frame (median and slowest), as the information panel
// shows it beside the frame rate.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/key_state_receiver.h"
#include "app/motion_playback.h"
#include "app/viewer_scene.h"
#include "formats/model_loader.h"
#include "tests/support/x_session.h"
#include "writers/skeleton_writer.h"

namespace {

using namespace writer;

constexpr uint32_t kBones = 48;
constexpr uint32_t kVertices = 25000;
constexpr uint32_t kVerticesPerMesh = 5000;
constexpr uint32_t kKeys = 30;

std::vector<BoneSpec> boneChain()
{
    std::vector<BoneSpec> bones;
    for (uint32_t b = 0; b < kBones; ++b)
        bones.push_back(BoneSpec{"bone" + std::to_string(b), b ? "bone" + std::to_string(b - 1) : "",
                                 {0.01f * b, 0.02f, -0.01f}, {0, 0.05f, 0}});
    return bones;
}

// A strip of triangles over a 100 x 50 grid of vertices, each on four
// neighbouring bones of the chain.
Bytes skinnedMesh(uint32_t first)
{
    std::vector<SkinnedVertex> vertices;
    for (uint32_t v = first; v < first + kVerticesPerMesh; ++v) {
        const uint16_t b = static_cast<uint16_t>(v * (kBones - 3) / kVertices);
        const float x = 0.02f * (v % 100), y = 0.05f * (v / 100 % 50) + 0.5f * (first / kVerticesPerMesh);
        vertices.push_back(SkinnedVertex{Vertex{{x, y, 0}, {0, 0, -1}, 0, 0},
                                         {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 3)},
                                         {0.4f, 0.3f, 0.2f, 0.1f}});
    }
    std::vector<uint16_t> indices;
    for (uint32_t row = 0; row + 1 < kVerticesPerMesh / 100; ++row)
        for (uint32_t column = 0; column + 1 < 100; ++column) {
            const uint16_t at = static_cast<uint16_t>(row * 100 + column);
            indices.insert(indices.end(), {at, uint16_t(at + 100), uint16_t(at + 101), at, uint16_t(at + 101),
                                           uint16_t(at + 1)});
        }
    return ogfSkinnedMeshV4(4, vertices, indices);
}

// A looping motion that turns every bone a little more at every key.
Bytes embeddedWave(const std::vector<BoneSpec>& bones)
{
    MotionSpec wave{"wave", kKeys, {}, {}};
    BonePart part{"default", {}};
    for (uint32_t b = 0; b < kBones; ++b) {
        TrackSpec track;
        for (uint32_t k = 0; k < kKeys; ++k)
            track.rotations.push_back(rotationKey({1, 0, 0}, 0.02f * k));
        track.constant = bones[b].bindPosition;
        wave.tracks.push_back(track);
        part.bones.push_back(ListedBone{bones[b].name, b});
    }
    MotionDefinitionSpec definition;
    definition.name = "wave";
    return motionsChunk({wave}) + motionParams(4, {part}, {definition});
}

Bytes benchmarkModel()
{
    const std::vector<BoneSpec> bones = boneChain();
    std::vector<Bytes> meshes;
    for (uint32_t first = 0; first < kVertices; first += kVerticesPerMesh)
        meshes.push_back(skinnedMesh(first));
    return skeletonModelV4(meshes, bones, embeddedWave(bones));
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 600;
    XSession x;
    if (!x.started()) {
        std::fprintf(stderr, "playback_benchmark: no X server: %s\n", x.failure.c_str());
        return 1;
    }
    ::setenv("DISPLAY", x.display.c_str(), 1);
    const Bytes file = benchmarkModel();
    LoadResult loaded = loadModelFromBytes(file.data(), file.size());
    if (!loaded.model || !loaded.model->skeleton || loaded.model->skeleton->motions.empty()) {
        std::fprintf(stderr, "playback_benchmark: the generated model did not load: %s\n", loaded.failure.c_str());
        return 1;
    }
    ModelContainer& model = *loaded.model;

    KeyStateReceiver keys;
    SceneMeshBuilder builder;
    ViewerScene scene;
    scene.device = irr::createDevice(irr::video::EDT_BURNINGSVIDEO, irr::core::dimension2d<irr::u32>(640, 480),
                                     32, false, false, false, &keys);
    if (!scene.device) {
        std::fprintf(stderr, "playback_benchmark: no Burning's Video device\n");
        return 1;
    }
    setUpScene(scene, model, builder);
    MotionPlayback playback;
    irr::ITimer& timer = *scene.device->getTimer();
    playOrPause(playback, scene, model, timer.getTime());

    std::vector<double> skinning;
    const auto started = std::chrono::steady_clock::now();
    for (int frame = 0; frame < frames && scene.device->run(); ++frame) {
        advancePlayback(playback, model, timer.getTime());
        skinning.push_back(playback.skinningMilliseconds);
        scene.driver->beginScene(true, true, irr::video::SColor(0xFF7F7F7F));
        scene.sceneManager->drawAll();
        scene.driver->endScene();
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    stopPlayback(playback, scene);
    scene.device->drop();

    std::printf("playback of %u vertices, %u bones, 4 links each, with Burning's Video under Xvfb:\n", kVertices,
                kBones);
    std::printf("  frames drawn: %zu in %.2f s, %.1f frames per second\n", skinning.size(), took.count(),
                skinning.size() / took.count());
    std::printf("  posing and skinning per frame: median %.3f ms, slowest %.3f ms\n", median(skinning),
                skinning.empty() ? 0.0 : *std::max_element(skinning.begin(), skinning.end()));
    return 0;
}
