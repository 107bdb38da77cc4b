/*
 * Renders a skeleton, its motion references and its motions as summary lines or as JSON text,
 * poses a model's meshes in place, and explains where a named motion was searched for. The JSON
 * helpers nest: motionJson builds one motion object, motionsJson wraps them in an array, and
 * skeletonJsonMembers and motionFileJson embed that array, asking for the applicable member only
 * for models. Floats in JSON go through jsonNumber, while the summaries use the shorter %g form of
 * formattedNumber.
 */
#include "info/skeleton_report.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "info/editor_motion_report.h"
#include "info/json_text.h"
#include "model/posing.h"

namespace {

std::string jsonVec3(const Vec3& v)
{
    return "[" + jsonNumber(v.x) + "," + jsonNumber(v.y) + "," + jsonNumber(v.z) + "]";
}

// Where a motion came from: its file, or null for the model's own.
std::string motionFileJsonValue(const Skeleton& skeleton, const Motion& motion)
{
    // Null covers both a source index past the sources and a source with an empty path, which
    // whereMotionsWereLooked reads as the model's own motions.
    if (motion.source >= skeleton.sources.size() || skeleton.sources[motion.source].path.empty())
        return "null";
    return jsonString(skeleton.sources[motion.source].path);
}

std::string motionJson(const Skeleton& skeleton, const Motion& motion, bool withApplicable)
{
    std::string out = "{\"name\":" + jsonString(motion.name) + ",\"frameCount\":" + std::to_string(motion.keyCount) +
                      ",\"file\":" + motionFileJsonValue(skeleton, motion) + ",\"speed\":" + jsonNumber(motion.speed) +
                      ",\"flags\":" + std::to_string(motion.flags) + editorMotionJsonMembers(skeleton, motion);
    if (withApplicable)
        out += std::string(",\"applicable\":") + (motionApplies(skeleton, motion) ? "true" : "false");
    return out + "}";
}

std::string motionsJson(const Skeleton& skeleton, bool withApplicable)
{
    std::string out = "[";
    for (size_t m = 0; m < skeleton.motions.size(); ++m)
        out += (m ? "," : "") + motionJson(skeleton, skeleton.motions[m], withApplicable);
    return out + "]";
}

std::string formattedNumber(double value)
{
    char text[32];
    // %g keeps six significant digits, so 1.23456789 prints as 1.23457 in summaries, while
    // jsonNumber keeps 1.23456789.
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

std::string jsonNumber(double value)
{
    // NaN and infinities have no JSON form and become null; %.9g then keeps 9 significant digits,
    // so 0.1f widened to double prints as 0.100000001.
    if (!std::isfinite(value))
        return "null";
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

std::string skeletonSummary(const Skeleton& skeleton)
{
    std::string out = "bones: " + std::to_string(skeleton.bones.size()) + " (" + std::to_string(skeleton.rootCount) +
                      (skeleton.rootCount == 1 ? " root)\n" : " roots)\n");
    if (skeleton.hasReferences) {
        size_t resolved = 0;
        for (const MotionReference& reference : skeleton.references)
            resolved += !reference.sources.empty();
        out += "motion references: " + std::to_string(skeleton.references.size()) + " (" + std::to_string(resolved) +
               " resolved)\n";
    }
    out += "motions: " + std::to_string(skeleton.motions.size()) + "\n";
    return out;
}

std::string skeletonJsonMembers(const Skeleton& skeleton)
{
    std::string out = ",\"bones\":[";
    for (size_t b = 0; b < skeleton.bones.size(); ++b) {
        const Bone& bone = skeleton.bones[b];
        out += (b ? ",{\"name\":" : "{\"name\":") + jsonString(bone.name) + ",\"parent\":" +
               std::to_string(bone.parent) + ",\"bindPosition\":" + jsonVec3(bone.bindPosition) +
               ",\"bindRotation\":" + jsonVec3(bone.bindRotation) + "}";
    }
    out += "],\"motionReferences\":[";
    // The flag is shared across all references, so the comma rule holds for the flattened list of
    // entries, not for each reference.
    bool first = true;
    for (const MotionReference& reference : skeleton.references) {
        // A reference that names a folder's every file gives one entry per file.
        std::vector<std::string> files;
        // A reference with three source files yields three entries sharing one reference string;
        // one with none yields a single entry whose file is null.
        for (uint32_t s : reference.sources)
            files.push_back(jsonString(skeleton.sources[s].path));
        if (files.empty())
            files.push_back("null");
        for (const std::string& file : files) {
            out += (first ? "{\"reference\":" : ",{\"reference\":") + jsonString(reference.stored) +
                   ",\"file\":" + file + "}";
            first = false;
        }
    }
    return out + "],\"motions\":" + motionsJson(skeleton, true);
}

std::string motionFileSummary(const ModelContainer& model)
{
    const Skeleton* skeleton = model.skeleton;
    std::string out = "kind: motion file\n";
    if (!skeleton || skeleton->sources.empty())
        return out + "motions: 0\n";
    const std::vector<std::string>& bones = skeleton->sources[0].trackBones;
    out += "bones (" + std::to_string(bones.size()) + "):";
    for (size_t b = 0; b < bones.size(); ++b)
        out += (b ? ", " : " ") + bones[b];
    out += "\nmotions: " + std::to_string(skeleton->motions.size()) + "\n";
    for (const Motion& motion : skeleton->motions) {
        char flags[16];
        std::snprintf(flags, sizeof flags, "0x%X", motion.flags);
        // A key count of exactly one takes the singular "key"; the stop-or-loop tail depends only
        // on the kMotionStopAtEnd bit.
        out += "  " + motion.name + ": " + std::to_string(motion.keyCount) +
               (motion.keyCount == 1 ? " key" : " keys") + ", speed " + formattedNumber(motion.speed) + ", flags " +
               flags + ((motion.flags & kMotionStopAtEnd) ? ", stops at its end\n" : ", loops\n");
    }
    return out;
}

std::string motionFileJson(const ModelContainer& model)
{
    std::string out = "{\"formatTag\":" + std::to_string(model.formatTag) + ",\"trackBones\":[";
    const Skeleton* skeleton = model.skeleton;
    if (skeleton && !skeleton->sources.empty()) {
        const std::vector<std::string>& bones = skeleton->sources[0].trackBones;
        for (size_t b = 0; b < bones.size(); ++b)
            out += (b ? "," : "") + jsonString(bones[b]);
    }
    // Without a skeleton the object still holds empty trackBones and motions arrays, and these
    // motions never carry an applicable member.
    out += "],\"motions\":" + (skeleton ? motionsJson(*skeleton, false) : std::string("[]"));
    return out + "}\n";
}

void poseModel(ModelContainer& model, const Motion& motion, double keyPosition)
{
    const Skeleton& skeleton = *model.skeleton;
    // model.skeleton must be non-null; worlds holds one transform per bone, and
    // poseSkinningMatrices fills it and the matrices for the key position before any mesh is
    // skinned.
    std::vector<RigidTransform> worlds(skeleton.bones.size());
    std::vector<BoneMatrix> matrices(boneMatrixCount(skeleton));
    poseSkinningMatrices(skeleton, &motion, keyPosition, worlds.data(), matrices.data());
    for (uint32_t m = 0; m < model.meshCount; ++m) {
        MeshRecord& record = model.meshes[m];
        std::vector<Vec3> positions(record.vertexCount), normals(record.vertexCount);
        // Results go to scratch buffers and are copied back, so only each vertex's x, y and z and
        // its normal change; its other members stay.
        skinMeshRecord(model, m, matrices.data(), positions.data(), normals.data());
        for (uint32_t v = 0; v < record.vertexCount; ++v) {
            record.vertices[v].x = positions[v].x;
            record.vertices[v].y = positions[v].y;
            record.vertices[v].z = positions[v].z;
            record.normals[v] = normals[v];
        }
    }
}

std::string whereMotionsWereLooked(const Skeleton* skeleton)
{
    if (!skeleton)
        return "the model has no bones and no motions";
    std::string places;
    std::string unresolved;
    bool own = false;
    for (const MotionSource& source : skeleton->sources)
        own = own || source.path.empty();
    if (own)
        places = "the model's own motions";
    // An editor motion file gives a source to each of its motions: it is named once.
    for (size_t s = 0; s < skeleton->sources.size(); ++s) {
        const std::string& path = skeleton->sources[s].path;
        // Only a repeat of the path just before is skipped: sources "", a, a, b give "looked in
        // the model's own motions, a, b", but a, b, a would name a twice.
        if (!path.empty() && (s == 0 || path != skeleton->sources[s - 1].path))
            places += (places.empty() ? "" : ", ") + path;
    }
    for (const MotionReference& reference : skeleton->references)
        if (reference.sources.empty())
            unresolved += (unresolved.empty() ? "" : ", ") + reference.stored;
    // With no places the line says the model has no motions, yet unresolved references are still
    // appended after a semicolon.
    std::string out = places.empty() ? "the model has no motions" : "looked in " + places;
    if (!unresolved.empty())
        out += "; references that do not resolve: " + unresolved;
    return out;
}
