// Fuzz target: the motion reader, over motion (OMF) files and over the
// skeleton chunks of OGF models.
//
// The input is read twice: as a motion file for a small skeleton whose bone
// names real motion files use, and through the loader (an OGF model's bones,
// IK data, links, references and embedded motions, or a motion file of its
// own). Every motion read is then posed at a few key positions and, for a
// model, every mesh record skinned into arrays of exactly its size, so that
// AddressSanitizer sees any key, track or link read past what was read.
// Promises checked: warnings and failures are one line each; a decoded
// motion has a key count and whole tracks.
#include <cmath>
#include <string>
#include <vector>

#include "formats/model_loader.h"
#include "formats/skeleton/motion_references.h"
#include "fuzz/fuzz_target.h"
#include "model/posing.h"
#include "model/skeleton.h"

namespace {

void require(bool promise, const char* what)
{
    if (!promise)
        fuzzFailure("motion_file", what);
}

bool isOneLine(const std::string& text) { return !text.empty() && text.find('\n') == std::string::npos; }

volatile float sink;

void checkMotion(const Motion& motion, size_t trackBones)
{
    if (motion.editor)  // an .skl through the loader: curves, not keys (editor_motion_fuzz.cpp checks them)
        return;
    require(motion.keyCount > 0, "a motion without keys was kept");
    require(motion.tracks.size() == trackBones, "a motion has another number of tracks than bones listed");
    for (const TrackKeys& track : motion.tracks) {
        require(track.rotationCount == 1 || track.rotationCount == motion.keyCount, "a track has a part of its keys");
        require(track.translationCount == 1 || track.translationCount == motion.keyCount,
                "a track has a part of its translations");
        require(size_t{track.firstRotation} + track.rotationCount <= motion.rotations.size(), "rotations run short");
        require(size_t{track.firstTranslation} + track.translationCount <= motion.translations.size(),
                "translations run short");
    }
}

// Poses every motion at its first key, between keys and past its end.
void poseEveryMotion(const Skeleton& skeleton, std::vector<BoneMatrix>& matrices)
{
    std::vector<RigidTransform> worlds(skeleton.bones.size());
    matrices.resize(boneMatrixCount(skeleton));
    for (const Motion& motion : skeleton.motions) {
        const size_t listed = motion.source < skeleton.sources.size() ? skeleton.sources[motion.source].trackBones.size() : 0;
        checkMotion(motion, listed);
        for (double key : {0.0, 0.5, motion.keyCount - 0.25, keyPositionAt(motion, 1e9)})
            poseSkinningMatrices(skeleton, &motion, key, worlds.data(), matrices.data());
    }
}

void skinEveryRecord(const ModelContainer& model, const std::vector<BoneMatrix>& matrices)
{
    for (uint32_t m = 0; m < model.meshCount; ++m) {
        const uint32_t count = model.meshes[m].vertexCount;
        std::vector<Vec3> positions(count), normals(count);
        skinMeshRecord(model, m, matrices.data(), positions.data(), normals.data());
        if (count > 0)
            sink = positions[count - 1].x + normals[count - 1].y;
    }
}

void asMotionFile(const uint8_t* data, size_t size)
{
    Skeleton skeleton;
    for (const char* name : {"bip01", "bip01_pelvis", "bip01_spine", "bone", "root"}) {
        skeleton.parentsFirst.push_back(static_cast<uint32_t>(skeleton.bones.size()));
        skeleton.bones.emplace_back();
        skeleton.bones.back().name = name;
        skeleton.bones.back().hasBindPose = true;
    }
    computeBindTransforms(skeleton);
    std::vector<std::string> warnings;
    std::string problem;
    const bool read = readMotionImage(data, size, 0, skeleton, "motion file", warnings, problem);
    require(read || isOneLine(problem), "a refused motion file gives no one-line reason");
    for (const std::string& warning : warnings)
        require(isOneLine(warning), "a warning is empty or more than one line");
    std::vector<BoneMatrix> matrices;
    poseEveryMotion(skeleton, matrices);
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
    for (const Bone& bone : skeleton->bones)
        require(bone.parent < static_cast<int32_t>(skeleton->bones.size()), "a parent index past the bones");
    std::vector<BoneMatrix> matrices;
    poseEveryMotion(*skeleton, matrices);
    skinEveryRecord(*result.model, matrices);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxFuzzInput)
        return 0;
    asMotionFile(data, size);
    throughTheLoader(data, size);
    return 0;
}
