/*
 * Describes the motions of an editor motion file, and the extra details of editor motions held
 * inside models, as text for people and as JSON. Each motion's bones come from the track list of
 * the skeleton source it names. Its key counts come from countKeyShapes, indexed by shape in the
 * order of kShapeNames. The file-level functions walk the skeleton's motions, and
 * editorMotionJsonMembers adds members to a motion object that another writer has already begun.
 */
#include "info/editor_motion_report.h"

#include <cstdio>

#include "formats/editor_motion/editor_motion_reader.h"
#include "info/json_text.h"
#include "info/skeleton_report.h"

namespace {

// Names the six counts that countKeyShapes fills, in its index order; both the text and the JSON
// forms rely on this order.
const char* const kShapeNames[6] = {"tcb", "hermite", "bezier", "linear", "stepped", "bezier2d"};

const std::vector<std::string>& trackBones(const Skeleton& skeleton, const Motion& motion)
{
    static const std::vector<std::string> none;
    // A motion whose source index is past the skeleton's sources gets the empty static list
    // instead.
    return motion.source < skeleton.sources.size() ? skeleton.sources[motion.source].trackBones : none;
}

std::string shapesText(const Motion& motion)
{
    uint64_t counts[6];
    countKeyShapes(motion, counts);
    std::string out;
    for (int s = 0; s < 6; ++s)
        if (counts[s] > 0)
            out += (out.empty() ? "" : ", ") + std::to_string(counts[s]) + " " + kShapeNames[s];
    return out.empty() ? "no keys" : out;
}

std::string motionSummary(const Skeleton& skeleton, const Motion& motion)
{
    char head[160];
    // The kMotionStopAtEnd bit chooses between "stops at its end" and "loops"; the raw flags are
    // printed in hex as well.
    std::snprintf(head, sizeof head, ": %u frames from frame %u at %g per second, speed %g, flags 0x%X, %s\n",
                  motion.keyCount, motion.firstFrame, motion.keysPerSecond, static_cast<double>(motion.speed),
                  motion.flags, (motion.flags & kMotionStopAtEnd) ? "stops at its end" : "loops");
    std::string out = "  " + motion.name + (motion.alias.empty() ? "" : " (stored as " + motion.alias + ")") + head;
    const std::vector<std::string>& bones = trackBones(skeleton, motion);
    out += "    bones (" + std::to_string(bones.size()) + "):";
    for (size_t b = 0; b < bones.size(); ++b)
        out += (b ? ", " : " ") + bones[b];
    return out + "\n    keys: " + shapesText(motion) + "\n";
}

}  // namespace

std::string editorMotionJsonMembers(const Skeleton& skeleton, const Motion& motion)
{
    // A motion that is not an editor motion adds nothing, so callers can append the result
    // whatever the motion.
    if (!motion.editor)
        return "";
    // storedName is the alias when there is one, else the name.
    std::string out = ",\"framesPerSecond\":" + jsonNumber(motion.keysPerSecond) +
                      ",\"firstFrame\":" + std::to_string(motion.firstFrame) +
                      ",\"storedName\":" + jsonString(motion.alias.empty() ? motion.name : motion.alias) +
                      ",\"bones\":[";
    const std::vector<std::string>& bones = trackBones(skeleton, motion);
    for (size_t b = 0; b < bones.size(); ++b)
        out += (b ? "," : "") + jsonString(bones[b]);
    out += "],\"keyShapes\":{";
    uint64_t counts[6];
    countKeyShapes(motion, counts);
    // Unlike the text, the JSON lists all six shapes, zeros included.
    for (int s = 0; s < 6; ++s)
        out += (s ? ",\"" : "\"") + std::string(kShapeNames[s]) + "\":" + std::to_string(counts[s]);
    return out + "}";
}

std::string editorMotionFileSummary(const ModelContainer& model)
{
    std::string out = "kind: editor motion file\n";
    const Skeleton* skeleton = model.skeleton;
    out += "motions: " + std::to_string(skeleton ? skeleton->motions.size() : 0) + "\n";
    if (skeleton)
        for (const Motion& motion : skeleton->motions)
            out += motionSummary(*skeleton, motion);
    return out;
}

std::string editorMotionFileJson(const ModelContainer& model)
{
    std::string out = "{\"formatTag\":" + std::to_string(model.formatTag) + ",\"motions\":[";
    const Skeleton* skeleton = model.skeleton;
    // A file without a skeleton gives an empty motions list.
    for (size_t m = 0; skeleton && m < skeleton->motions.size(); ++m) {
        const Motion& motion = skeleton->motions[m];
        char flags[48];
        std::snprintf(flags, sizeof flags, ",\"speed\":%s,\"flags\":%u", jsonNumber(motion.speed).c_str(), motion.flags);
        out += (m ? ",{\"name\":" : "{\"name\":") + jsonString(motion.name) +
               ",\"frameCount\":" + std::to_string(motion.keyCount) + flags +
               editorMotionJsonMembers(*skeleton, motion) + "}";
    }
    return out + "]}\n";
}
