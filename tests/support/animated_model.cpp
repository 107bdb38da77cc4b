#include "tests/support/animated_model.h"

#include <cmath>

#include "writers/skeleton_writer.h"

using namespace writer;

namespace {

// Faces whose corners run clockwise seen from the front are drawn: the
// triangle is seen from its +z side, where F looks from. It has no symmetry of turns, so that no
// turn but a whole one gives the same picture.
Bytes triangleMesh()
{
    const V3 towardsViewer{0, 0, 1};
    const auto corner = [&](float x, float y, float u, float v) {
        return SkinnedVertex{Vertex{{x, y, 0}, towardsViewer, u, v}, {1}, {1}};
    };
    return ogfSkinnedMeshV4(1, {corner(-1, -1, 0, 1), corner(-1, 1, 0, 0), corner(1, 1, 1, 0)}, {0, 2, 1});
}

TrackSpec stillTrack()
{
    TrackSpec track;
    track.flags = 2;  // one constant rotation, one constant translation
    track.rotations = {rotationKey({0, 1, 0}, 0)};
    return track;
}

TrackSpec turningTrack()
{
    TrackSpec track;
    track.flags = 0;  // rotation keys, one constant translation
    for (uint32_t k = 0; k < kTurnKeys; ++k)
        track.rotations.push_back(rotationKey({0, 0, 1}, kTurnPerKey * k));
    return track;
}

}  // namespace

Bytes spinningTriangleModel()
{
    const std::vector<BoneSpec> bones = {{"root", "", {0, 0, 0}, {0, 0, 0}}, {"flap", "root", {0, 0, 0}, {0, 0, 0}}};
    const std::vector<MotionSpec> motions = {
        {"turn", kTurnKeys, {stillTrack(), turningTrack()}, {}},
        {"hold", 2, {stillTrack(), stillTrack()}, {}},
    };
    MotionDefinitionSpec turn;
    turn.name = "turn";
    MotionDefinitionSpec hold;
    hold.name = "hold";
    hold.flags = 2;  // stop at end
    const Bytes params = motionParams(4, {{"default", {{"root", 0}, {"flap", 1}}}}, {turn, hold});
    return skeletonModelV4({triangleMesh()}, bones, motionsChunk(motions) + params);
}
