// Speed of the material pass on a large model.
//
//   material_pass_benchmark [--benchmark_filter=...]
//
// Every record is textured, the case in which each record switches bilinear
// filtering off across the whole node: a pass that did that literally would
// grow with the square of the record count.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <irrlicht.h>

#include "tests/support/texture_fixtures.h"
#include "textures/texture_pass.h"

namespace {

using namespace irr;

void materialPass(benchmark::State& state)
{
    const uint32_t records = static_cast<uint32_t>(state.range(0));
    IrrlichtDevice* device = createDevice(video::EDT_NULL);
    device->getLogger()->setLogLevel(ELL_NONE);
    ModelHandle model = createModelContainer();
    const char texture[] = "ston\\ston_wall", shader[] = "models\\model";
    appendTextureEntry(*model, texture, sizeof texture - 1, shader, sizeof shader - 1);
    model->meshCount = records;
    TextureHandles handles{};
    handles.slots[0] = device->getVideoDriver()->addTexture(core::dimension2du(2, 2), "wall");
    scene::ISceneNode* node = addTriangleOctreeNode(*device->getSceneManager(), records);

    // The pass prints its console line every time; keep it out of the figures.
    std::fflush(stdout);
    const int console = dup(1);
    const int nowhere = open("/dev/null", O_WRONLY);
    dup2(nowhere, 1);
    for (auto _ : state)
        assignMaterials(*model, handles, *node, printToStdout);
    std::fflush(stdout);
    dup2(console, 1);
    close(console);
    close(nowhere);

    state.counters["records"] = records;
    state.SetItemsProcessed(state.iterations() * records);
    device->drop();
}

BENCHMARK(materialPass)->Arg(1000)->Arg(30000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
