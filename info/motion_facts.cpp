/*
 * Looks up one motion of a model's skeleton by name and prints its facts to standard output, as
 * labelled lines or as a single JSON object. printMotionFacts drives the path: motionIndexNamed
 * turns the name into an index, then motionFactsSummary or motionFactsJson reads that motion and
 * the skeleton's sources. Both formatters add the applicability fact only when the container is
 * not a motion file.
 */
#include "info/motion_facts.h"

#include <cstdio>

#include "info/json_text.h"
#include "info/skeleton_report.h"
#include "textures/texture_preparation.h"

namespace {

bool isMotionFile(const ModelContainer& model) { return model.formatTag == kFormatMotionFile; }

// The motion's file, or empty for the model's own motions.
std::string motionFile(const Skeleton& skeleton, const Motion& motion)
{
    // A source index past the end of skeleton.sources gives the empty string, as does a source
    // whose own path is empty; both are reported as embedded in the model.
    return motion.source < skeleton.sources.size() ? skeleton.sources[motion.source].path : "";
}

size_t trackCount(const Motion& motion) { return motion.tracks.size(); }

std::string hexFlags(uint32_t flags)
{
    char text[16];
    // %X writes uppercase hex without leading zeros, so flags 10 gives "0xA"; the longest value,
    // 0xFFFFFFFF, fits the buffer with its terminator.
    std::snprintf(text, sizeof text, "0x%X", flags);
    return text;
}

}  // namespace

long motionIndexNamed(const Skeleton* skeleton, const std::string& name)
{
    const Motion* found = skeleton ? findMotion(*skeleton, name.c_str()) : nullptr;
    // The index is the found element's offset from motions.data(), so findMotion must return a
    // pointer into skeleton.motions; a null skeleton or no match gives -1.
    return found ? static_cast<long>(found - skeleton->motions.data()) : -1;
}

std::string motionFactsSummary(const ModelContainer& model, size_t index)
{
    // The skeleton pointer and the index are used unchecked, so callers pass only an index that
    // motionIndexNamed found, which also needs a skeleton.
    const Skeleton& skeleton = *model.skeleton;
    const Motion& motion = skeleton.motions[index];
    const std::string file = motionFile(skeleton, motion);
    // Numbering here is one-based for people, so index 2 of five motions prints "motion 3 of 5",
    // while the JSON index stays zero-based.
    std::string out = "motion " + std::to_string(index + 1) + " of " + std::to_string(skeleton.motions.size()) +
                      ": " + oneLineText(motion.name) + "\n";
    out += "keys: " + std::to_string(motion.keyCount) + "\n";
    out += "speed: " + jsonNumber(motion.speed) + "\n";
    out += "flags: " + hexFlags(motion.flags) +
           ((motion.flags & kMotionStopAtEnd) ? ", stops at its end\n" : ", loops\n");
    out += "file: " + (file.empty() ? std::string("none, embedded in the model") : oneLineText(file)) + "\n";
    out += "tracks: " + std::to_string(trackCount(motion)) + "\n";
    if (!isMotionFile(model))
        out += motionApplies(skeleton, motion) ? "applicable: yes\n"
                                               : "applicable: no, it drives none of the model's bones\n";
    return out;
}

std::string motionFactsJson(const ModelContainer& model, size_t index)
{
    const Skeleton& skeleton = *model.skeleton;
    const Motion& motion = skeleton.motions[index];
    const std::string file = motionFile(skeleton, motion);
    std::string out = "{\"motion\":{\"index\":" + std::to_string(index) + ",\"name\":" + jsonString(motion.name) +
                      ",\"frameCount\":" + std::to_string(motion.keyCount) +
                      ",\"file\":" + (file.empty() ? std::string("null") : jsonString(file)) +
                      ",\"speed\":" + jsonNumber(motion.speed) + ",\"flags\":" + std::to_string(motion.flags) +
                      ",\"tracks\":" + std::to_string(trackCount(motion));
    if (!isMotionFile(model))
        out += std::string(",\"applicable\":") + (motionApplies(skeleton, motion) ? "true" : "false");
    return out + "}}\n";
}

int printMotionFacts(const char* path, const ModelContainer& model, const std::string& name, bool json)
{
    const long index = motionIndexNamed(model.skeleton, name);
    // A negative index means no match or no skeleton at all; the message then says where motions
    // were looked for and the exit code is 1.
    if (index < 0) {
        std::fprintf(stderr, "meshlark-info: %s: no motion named %s; %s\n", path, oneLineText(name).c_str(),
                     oneLineText(whereMotionsWereLooked(model.skeleton)).c_str());
        return 1;
    }
    const std::string facts = json ? motionFactsJson(model, static_cast<size_t>(index))
                                   : motionFactsSummary(model, static_cast<size_t>(index));
    std::fwrite(facts.data(), 1, facts.size(), stdout);
    return 0;
}
