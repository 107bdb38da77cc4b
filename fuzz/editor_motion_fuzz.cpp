// Fuzz target: the editor motion reader, over .skl and .skls files, and the
// bones, weights and own motions of object files.
//
// The input is read three times: as an .skl and as an .skls for a small
// skeleton whose bone names editor motions use, and through the loader (an
// .skl by its first chunk, or an object file with its skeleton). Every motion
// read is posed at its first frame, between frames, past its end and at a
// far time, and a loaded model's records skinned into arrays of exactly their
// size, so that AddressSanitizer sees any envelope, key or link read past
// what was read. Promises checked: warnings and refusals are one line each; a
// kept editor motion has frames, a positive rate and six whole envelopes per
// track.
#include <cmath>
#include <string>
#include <vector>

#include "formats/editor_motion/editor_motion_reader.h"
#include "formats/model_loader.h"
#include "fuzz/fuzz_target.h"
#include "model/posing.h"
#include "model/skeleton.h"

namespace {

void require(bool promise, const char* what)
{
    if (!promise)
        fuzzFailure("editor_motion", what);
}

bool isOneLine(const std::string& text) { return !text.empty() && text.find('\n') == std::string::npos; }

volatile float sink;

void checkEditorMotion(const Skeleton& skeleton, const Motion& motion)
{
    if (!motion.editor)
        return;
    require(motion.keyCount > 0, "an editor motion without frames was kept");
    require(motion.keysPerSecond > 0, "an editor motion without a positive rate was kept");
    require(motion.source < skeleton.sources.size(), "an editor motion has no source");
    const size_t tracks = skeleton.sources[motion.source].trackBones.size();
    require(motion.envelopes.size() == tracks * kEnvelopesPerTrack, "a track has other than six envelopes");
    require(motion.trackFlags.size() == tracks, "a track has no flags");
    for (const Envelope& envelope : motion.envelopes)
        require(size_t{envelope.firstKey} + envelope.keyCount <= motion.envelopeKeys.size(), "keys run short");
}

void poseEveryMotion(const Skeleton& skeleton)
{
    std::vector<RigidTransform> worlds(skeleton.bones.size());
    std::vector<BoneMatrix> matrices(boneMatrixCount(skeleton));
    for (const Motion& motion : skeleton.motions) {
        checkEditorMotion(skeleton, motion);
        for (double key : {0.0, 0.5, motion.keyCount - 0.25, keyPositionAt(motion, 1e9), -3.5})
            poseSkinningMatrices(skeleton, &motion, key, worlds.data(), matrices.data());
        if (!skeleton.bones.empty())
            sink = matrices[0].m[0][3];
    }
}

Skeleton smallSkeleton()
{
    Skeleton skeleton;
    const char* names[] = {"root", "bone", "bone1", "bip01", "wpn_body"};
    for (int b = 0; b < 5; ++b) {
        skeleton.parentsFirst.push_back(static_cast<uint32_t>(b));
        skeleton.bones.emplace_back();
        skeleton.bones.back().name = names[b];
        skeleton.bones.back().parent = b - 1;
        skeleton.bones.back().hasBindPose = true;
        skeleton.bones.back().bindPosition = Vec3{0, 0.1f, 0};
    }
    skeleton.rootCount = 1;
    computeBindTransforms(skeleton);
    return skeleton;
}

void asEditorMotionFile(const uint8_t* data, size_t size, bool several)
{
    Skeleton skeleton = smallSkeleton();
    EditorMotionTarget target{&skeleton, "editor motion file", "", several ? "" : "stem"};
    std::vector<std::string> warnings;
    std::string problem;
    const bool read = readEditorMotionImage(data, size, several, target, warnings, problem);
    require(read || isOneLine(problem), "a refused editor motion file gives no one-line reason");
    for (const std::string& warning : warnings)
        require(isOneLine(warning), "a warning is empty or more than one line");
    poseEveryMotion(skeleton);
}

void throughTheLoader(const uint8_t* data, size_t size)
{
    const LoadResult result = loadModelFromBytes(data, size);
    for (const std::string& warning : result.warnings)
        require(isOneLine(warning), "a warning is empty or more than one line");
    if (!result.model) {
        require(isOneLine(result.failure), "a failed load gives no one-line reason");
        return;
    }
    const Skeleton* skeleton = result.model->skeleton;
    if (!skeleton)
        return;
    require(skeleton->parentsFirst.size() == skeleton->bones.size(), "a bone is not placed in the hierarchy");
    poseEveryMotion(*skeleton);
    std::vector<RigidTransform> worlds(skeleton->bones.size());
    std::vector<BoneMatrix> matrices(boneMatrixCount(*skeleton));
    poseSkinningMatrices(*skeleton, nullptr, 0, worlds.data(), matrices.data());
    for (uint32_t m = 0; m < result.model->meshCount; ++m) {
        const uint32_t count = result.model->meshes[m].vertexCount;
        std::vector<Vec3> positions(count), normals(count);
        skinMeshRecord(*result.model, m, matrices.data(), positions.data(), normals.data());
        if (count > 0)
            sink = positions[count - 1].x + normals[count - 1].y;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxFuzzInput)
        return 0;
    asEditorMotionFile(data, size, false);
    asEditorMotionFile(data, size, true);
    throughTheLoader(data, size);
    return 0;
}
