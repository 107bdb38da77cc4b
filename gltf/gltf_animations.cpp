// One glTF animation per motion the model reaches: a translation and a
// rotation channel for every bone the motion moves, LINEAR, one sample per
// key at the motion's own clock (its keys a second times its speed).
//
// The bones are posed through model/posing.h at each key position and each
// bone's local transform is taken from the posed worlds (parent⁻¹ ∘ world),
// so any motion the viewer can play exports the same way, whatever kind of
// file its keys came from. glTF has no loop flag: the motion's flags and
// speed go into the animation's extras.
#include <cmath>
#include <cstring>
#include <vector>

#include "gltf/gltf_document.h"

namespace {

// Bones whose track in the motion names them: they get channels even where
// their keys equal the bind pose, so that a client playing one animation
// after another never keeps a bone from the one before.
std::vector<bool> drivenBones(const Skeleton& skeleton, const Motion& motion)
{
    std::vector<bool> driven(skeleton.bones.size(), false);
    if (motion.source >= skeleton.sources.size())
        return driven;
    const MotionSource& source = skeleton.sources[motion.source];
    for (size_t t = 0; t < motion.tracks.size() && t < source.trackToBone.size(); ++t) {
        const int32_t bone = source.trackToBone[t];
        if (bone >= 0 && static_cast<size_t>(bone) < driven.size())
            driven[bone] = true;
    }
    return driven;
}

bool differs(const RigidTransform& a, const RigidTransform& b)
{
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(a.t[i] - b.t[i]) > 1e-6)
            return true;
        for (int j = 0; j < 3; ++j)
            if (std::fabs(a.r[i][j] - b.r[i][j]) > 1e-6)
                return true;
    }
    return false;
}

// Local transforms of every bone at every key: locals[k * bones + b].
std::vector<RigidTransform> posedLocals(const Skeleton& skeleton, const Motion& motion)
{
    const size_t boneCount = skeleton.bones.size();
    std::vector<RigidTransform> worlds(boneCount);
    std::vector<RigidTransform> locals(size_t{motion.keyCount} * boneCount);
    for (uint32_t k = 0; k < motion.keyCount; ++k) {
        poseBoneWorlds(skeleton, &motion, k, worlds.data());
        for (size_t b = 0; b < boneCount; ++b) {
            const int32_t parent = skeleton.bones[b].parent;
            const bool hasParent = parent >= 0 && static_cast<size_t>(parent) < boneCount && static_cast<size_t>(parent) != b;
            locals[k * boneCount + b] = hasParent ? compose(inverse(worlds[parent]), worlds[b]) : worlds[b];
        }
    }
    return locals;
}

double sampleRate(const Motion& motion, GltfExportReport& report)
{
    const double rate = motion.keysPerSecond * double{motion.speed};
    if (std::isfinite(rate) && rate > 0)
        return rate;
    report.warnings.push_back("motion " + oneLineText(motion.name) +
                              ": its speed gives no clock; written at its keys' rate at speed 1");
    return std::isfinite(motion.keysPerSecond) && motion.keysPerSecond > 0 ? motion.keysPerSecond : kKeysPerSecond;
}

tinygltf::Value motionExtras(const Motion& motion)
{
    tinygltf::Value::Object extras;
    extras["loop"] = tinygltf::Value((motion.flags & kMotionStopAtEnd) == 0);
    extras["stopAtEnd"] = tinygltf::Value((motion.flags & kMotionStopAtEnd) != 0);
    extras["speed"] = tinygltf::Value(std::isfinite(motion.speed) ? double{motion.speed} : 1.0);
    extras["keysPerSecond"] = tinygltf::Value(motion.keysPerSecond);
    extras["flags"] = tinygltf::Value(static_cast<int>(motion.flags));
    return tinygltf::Value(extras);
}

// A motion's samples, gathered into one buffer view: the key times first,
// then each moved bone's translations and rotations. Accessors point into it.
struct MotionSamples {
    std::vector<float> values;
    struct Output {
        size_t offset;  // in floats
        uint32_t count;
        int type;
        int node;
        const char* path;
    };
    std::vector<Output> outputs;
};

void gatherBoneSamples(MotionSamples& samples, const std::vector<RigidTransform>& locals, size_t boneCount,
                       size_t bone, uint32_t keyCount, int node)
{
    const size_t translations = samples.values.size();
    samples.values.resize(translations + size_t{keyCount} * 7);
    const size_t rotations = translations + size_t{keyCount} * 3;
    double previous[4] = {0, 0, 0, 1};
    for (uint32_t k = 0; k < keyCount; ++k) {
        const GltfTrs trs = mirroredTrs(locals[k * boneCount + bone]);
        // Neighbouring keys on the same side of the sphere, so that every
        // client interpolates along the shorter arc.
        const double dot = trs.q[0] * previous[0] + trs.q[1] * previous[1] + trs.q[2] * previous[2] + trs.q[3] * previous[3];
        const double sign = k > 0 && dot < 0 ? -1.0 : 1.0;
        for (int c = 0; c < 4; ++c) {
            previous[c] = sign * trs.q[c];
            samples.values[rotations + k * 4 + c] = static_cast<float>(previous[c]);
        }
        for (int c = 0; c < 3; ++c)
            samples.values[translations + k * 3 + c] = static_cast<float>(trs.t[c]);
    }
    samples.outputs.push_back({translations, keyCount, TINYGLTF_TYPE_VEC3, node, "translation"});
    samples.outputs.push_back({rotations, keyCount, TINYGLTF_TYPE_VEC4, node, "rotation"});
}

int accessorInView(GltfDocument& doc, int view, size_t offsetFloats, uint32_t count, int type)
{
    const int accessor = addAccessorOver(doc, view, count, type, TINYGLTF_COMPONENT_TYPE_FLOAT);
    doc.gltf.accessors[accessor].byteOffset = offsetFloats * sizeof(float);
    return accessor;
}

void addChannels(GltfDocument& doc, tinygltf::Animation& animation, const MotionSamples& samples, uint32_t keyCount)
{
    int view = -1;
    uint8_t* bytes = appendBufferView(doc, samples.values.size() * sizeof(float), 0, view);
    std::memcpy(bytes, samples.values.data(), samples.values.size() * sizeof(float));
    const int input = accessorInView(doc, view, 0, keyCount, TINYGLTF_TYPE_SCALAR);
    doc.gltf.accessors[input].minValues = {double{samples.values.front()}};
    doc.gltf.accessors[input].maxValues = {double{samples.values[keyCount - 1]}};
    for (const MotionSamples::Output& output : samples.outputs) {
        tinygltf::AnimationSampler sampler;
        sampler.input = input;
        sampler.output = accessorInView(doc, view, output.offset, output.count, output.type);
        sampler.interpolation = "LINEAR";
        animation.samplers.push_back(sampler);
        tinygltf::AnimationChannel channel;
        channel.sampler = static_cast<int>(animation.samplers.size() - 1);
        channel.target_node = output.node;
        channel.target_path = output.path;
        animation.channels.push_back(channel);
    }
}

}  // namespace

void addAnimations(GltfDocument& doc, const ModelContainer& model, const GltfSkeleton& skeleton,
                   GltfExportReport& report)
{
    if (!model.skeleton || skeleton.firstBoneNode < 0)
        return;
    const Skeleton& bones = *model.skeleton;
    const size_t boneCount = bones.bones.size();
    for (const Motion& motion : bones.motions) {
        if (motion.keyCount == 0 || !motionApplies(bones, motion))
            continue;
        const double rate = sampleRate(motion, report);
        const std::vector<RigidTransform> locals = posedLocals(bones, motion);
        std::vector<bool> moved = drivenBones(bones, motion);
        for (size_t b = 0; b < boneCount; ++b)
            for (uint32_t k = 0; k < motion.keyCount && !moved[b]; ++k)
                moved[b] = differs(locals[k * boneCount + b], bones.bones[b].bindLocal);

        MotionSamples samples;
        for (uint32_t k = 0; k < motion.keyCount; ++k)
            samples.values.push_back(static_cast<float>(k / rate));
        for (size_t b = 0; b < boneCount; ++b)
            if (moved[b])
                gatherBoneSamples(samples, locals, boneCount, b, motion.keyCount,
                                  skeleton.firstBoneNode + static_cast<int>(b));
        if (samples.outputs.empty())
            continue;  // glTF wants at least one channel; a motion that moves nothing shows nothing
        tinygltf::Animation animation;
        animation.name = gltfText(motion.name);
        animation.extras = motionExtras(motion);
        addChannels(doc, animation, samples, motion.keyCount);
        doc.gltf.animations.push_back(animation);
        ++report.motions;
    }
}
