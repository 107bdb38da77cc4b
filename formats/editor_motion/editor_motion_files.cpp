/*
 * Adds the motions of editor motion files to a model's skeleton and finds such files next to a
 * model. addEditorMotions first adds the files it is given, then, for object-format models only,
 * the .skl and .skls files in the model's folder. addEditorMotionFile reads each file into a
 * scratch skeleton that copies the model's bones, then moves the sources and motions over with
 * their source indices shifted, so a file that is rejected leaves the model unchanged. Each added
 * motion whose tracks reach the model's bones is then checked for untracked bones and for a
 * foreign rig. readEditorMotionFile is the separate path used when the editor file itself is
 * loaded as the model.
 */
#include "formats/editor_motion/editor_motion_files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "formats/editor_motion/editor_motion_reader.h"
#include "formats/skeleton/motion_references.h"
#include "formats/skeleton/skeleton_reader.h"
#include "formats/skeleton/skeleton_text.h"
#include "model/game_path.h"
#include "model/posing.h"
#include "model/skeleton.h"

namespace {

// Joins at most five bone names with ", " and counts the rest: for seven bones it gives five names
// and " and 2 more". Every index in bones must be valid in skeleton.bones.
std::string namesList(const Skeleton& skeleton, const std::vector<uint32_t>& bones)
{
    std::string out;
    for (size_t i = 0; i < bones.size() && i < 5; ++i)
        out += (i ? ", " : "") + printableName(skeleton.bones[bones[i]].name);
    if (bones.size() > 5)
        out += formatted(" and %zu more", bones.size() - 5);
    return out;
}

// Bones the motion has no track for keep their rest pose; the editor would
// collapse them onto their parents.
void warnUntrackedBones(const Skeleton& skeleton, const Motion& motion, const std::string& label,
                        std::vector<std::string>& warnings)
{
    // motion.source must index skeleton.sources; tracks mapped to -1 or to an index past the bones
    // are ignored, so those bones count as untracked.
    const MotionSource& source = skeleton.sources[motion.source];
    std::vector<bool> tracked(skeleton.bones.size(), false);
    for (int32_t bone : source.trackToBone)
        if (bone >= 0 && static_cast<size_t>(bone) < tracked.size())
            tracked[bone] = true;
    std::vector<uint32_t> untracked;
    for (uint32_t b = 0; b < tracked.size(); ++b)
        if (!tracked[b])
            untracked.push_back(b);
    if (!untracked.empty())
        warnings.push_back(label + ": motion \"" + printableName(motion.name) + "\" has no track for " +
                           std::to_string(untracked.size()) + " of the model's bones (" +
                           namesList(skeleton, untracked) + "); they keep their rest pose");
}

// A motion made for another rig with the same bone names moves the bones by
// other lengths: warned when most bones' animated offsets (first frame) differ
// from their rest offsets by more than 2 %.
void checkRig(const Skeleton& skeleton, const Motion& motion, const std::string& label,
              std::vector<std::string>& warnings)
{
    const MotionSource& source = skeleton.sources[motion.source];
    // Only the first frame is sampled, so a rig mismatch that appears only later in the motion
    // goes unnoticed.
    const float seconds = editorFrameTime(motion, 0);
    uint32_t measured = 0, differing = 0;
    double ratioSum = 0;
    for (size_t t = 0; t < source.trackToBone.size(); ++t) {
        const int32_t bone = source.trackToBone[t];
        // Skips unmapped tracks and tracks whose envelopes are not all stored; envelopes k = 0 to
        // 2 of track t, at t * kEnvelopesPerTrack + k, are read as the offset's components.
        if (bone < 0 || (t + 1) * kEnvelopesPerTrack > motion.envelopes.size())
            continue;
        const Vec3& rest = skeleton.bones[bone].bindPosition;
        const double restLength = std::sqrt(double{rest.x} * rest.x + double{rest.y} * rest.y + double{rest.z} * rest.z);
        // A rest length under 0.01 (or NaN) is skipped so the ratio never divides by zero or by a
        // tiny length.
        if (!(restLength > 0.01))
            continue;
        double c[3];
        for (int k = 0; k < 3; ++k)
            c[k] = envelopeValue(motion, motion.envelopes[t * kEnvelopesPerTrack + k], seconds);
        const double ratio = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) / restLength;
        ++measured;
        ratioSum += ratio;
        // Written as a negated comparison so a NaN ratio counts as differing. Example: rest length
        // 1.0 and animated length 1.03 give a ratio of 1.03, which is 0.03 from 1 and so is
        // counted.
        differing += !(std::fabs(ratio - 1) <= 0.02);
    }
    // Needs at least two measured bones and strictly more than half of them differing: 3 of 5
    // warns, 2 of 4 does not.
    if (measured >= 2 && differing * 2 > measured)
        warnings.push_back(formatted("%s: motion \"%s\" moves %u of %u bones by other lengths than the model's "
                                     "(%.2f times on average): it was probably made for another model",
                                     label.c_str(), printableName(motion.name).c_str(), differing, measured,
                                     ratioSum / measured));
}

bool isDirectory(const std::string& path)
{
    struct stat info;
    // Also false when stat fails, for example when the path does not exist.
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

// Only '/' separates folders. For example, "dir/walk.skl" gives "walk" and "a.b.skl" gives "a.b",
// while ".skl" stays ".skl" because a leading dot is not taken as an extension.
std::string fileStem(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool readEditorMotionFile(const ModelFile& file, bool several, const std::string& stem, ModelContainer& model,
                          LoadReport& report)
{
    // The target's path is left empty. The read warnings are passed to the report before the
    // failure is reported, so they are kept whether or not the read succeeds.
    Skeleton* skeleton = ensureSkeleton(model);
    if (!skeleton)
        return failLoad(report, "out of memory for the motions");
    EditorMotionTarget target{skeleton, "editor motion file", "", stem};
    std::vector<std::string> warnings;
    std::string problem;
    const bool read = readEditorMotionImage(file.bytes, file.size, several, target, warnings, problem);
    for (const std::string& warning : warnings)
        warnLoad(report, "%s", warning.c_str());
    if (!read)
        return failLoad(report, "an editor motion file that cannot be read: %s", problem.c_str());
    return true;
}

namespace {

// A compiled motion file given where an editor one is expected: its motions
// are added as a reference's would be.
bool addCompiledMotionFile(ModelContainer& model, const std::string& path, const std::vector<uint8_t>& bytes,
                           const std::string& label, std::vector<std::string>& warnings)
{
    // The caller has already checked that model.skeleton exists. readMotionImage is given the
    // index of the source that was just appended.
    Skeleton& skeleton = *model.skeleton;
    const uint32_t source = static_cast<uint32_t>(skeleton.sources.size());
    skeleton.sources.push_back(MotionSource{});
    skeleton.sources.back().path = path;
    std::string problem;
    if (!readMotionImage(bytes.data(), bytes.size(), source, skeleton, label, warnings, problem)) {
        warnings.push_back(label + " is skipped: " + problem);
        return false;
    }
    return true;
}

}  // namespace

bool addEditorMotionFile(ModelContainer& model, const std::string& path, bool onlyNamingBones,
                         std::vector<std::string>& warnings)
{
    const std::string label = "editor motion file " + printableName(path);
    Skeleton* skeleton = model.skeleton;
    // With onlyNamingBones, every early return is silent; only a file that names a bone gets past
    // this point with its warnings.
    if (!skeleton || skeleton->bones.empty()) {
        if (!onlyNamingBones)
            warnings.push_back(label + " is skipped: the model has no bones for its motions");
        return false;
    }
    // The references' motions are read first so that this file's motions are appended after them.
    loadMotions(model, warnings);
    std::vector<uint8_t> bytes;
    std::string problem;
    if (!readMotionFileBytes(path, bytes, problem)) {
        if (!onlyNamingBones)
            warnings.push_back(label + " is skipped: " + problem);
        return false;
    }
    bool several = false;
    // A name without an .skl or .skls ending is still read as a single .skl (several stays false)
    // when its bytes look like one. Otherwise a compiled motion file is added only for an
    // explicitly given file.
    if (!isEditorMotionFileName(path, several) && !looksLikeSklFile(bytes.data(), bytes.size())) {
        if (!onlyNamingBones && motionFileKind(bytes.data(), bytes.size()) != MotionFileKind::None)
            return addCompiledMotionFile(model, path, bytes, "motion file " + printableName(path), warnings);
        if (!onlyNamingBones)
            warnings.push_back(label + " is skipped: it is neither an .skl nor an .skls file");
        return false;
    }
    // Read into a skeleton of the model's bones, then moved over whole, so
    // that a file passed over leaves the model as it was.
    Skeleton scratch;
    scratch.bones = skeleton->bones;
    // For .skls files the stem is empty, so each motion keeps its stored name.
    EditorMotionTarget target{&scratch, label, path, several ? "" : fileStem(path)};
    // Read warnings are collected apart from the others so that a silently passed-over file adds
    // none of them.
    std::vector<std::string> readWarnings;
    if (!readEditorMotionImage(bytes.data(), bytes.size(), several, target, readWarnings, problem)) {
        if (!onlyNamingBones) {
            warnings.insert(warnings.end(), readWarnings.begin(), readWarnings.end());
            warnings.push_back(label + " is skipped: " + problem);
        }
        return false;
    }
    bool namesBones = false;
    for (const MotionSource& source : scratch.sources)
        namesBones = namesBones || source.applicable;
    if (onlyNamingBones && !namesBones)
        return false;
    warnings.insert(warnings.end(), readWarnings.begin(), readWarnings.end());
    if (!namesBones)
        warnings.push_back(label + ": no track names a bone of the model; its motions do not move it");
    // Scratch sources are appended in order, so each motion's source is shifted by the count
    // already there: with 3 existing sources, scratch source 1 becomes 4.
    const uint32_t firstSource = static_cast<uint32_t>(skeleton->sources.size());
    for (MotionSource& source : scratch.sources)
        skeleton->sources.push_back(std::move(source));
    for (Motion& motion : scratch.motions) {
        motion.source += firstSource;
        skeleton->motions.push_back(std::move(motion));
        const Motion& added = skeleton->motions.back();
        // Only motions whose tracks map onto the model's bones are checked; the others already got
        // the "no track names a bone" warning.
        if (skeleton->sources[added.source].applicable) {
            warnUntrackedBones(*skeleton, added, label, warnings);
            checkRig(*skeleton, added, label, warnings);
        }
    }
    return true;
}

std::vector<std::string> editorMotionFilesBeside(const std::string& modelPath)
{
    // The model's folder as the file system has it, also for a path typed
    // with backslashes or in another letter case.
    const std::string resolved = resolveGamePath(modelPath);
    const size_t slash = resolved.find_last_of('/');
    // The folder keeps its trailing slash so names can be appended directly; with no slash the
    // current directory is scanned and the results are bare names.
    const std::string folder = slash == std::string::npos ? "." : resolved.substr(0, slash + 1);
    std::vector<std::string> files;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return files;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        bool several;
        const std::string path = folder == "." ? name : folder + name;
        // Directories whose names end in .skl or .skls are excluded.
        if (isEditorMotionFileName(name, several) && !isDirectory(path))
            files.push_back(path);
    }
    ::closedir(dir);
    // Sorting by name makes the order in which motions are added independent of the directory's
    // listing order.
    std::sort(files.begin(), files.end());
    return files;
}

void addEditorMotions(ModelContainer& model, const std::string& modelPath, const std::vector<std::string>& given,
                      std::vector<std::string>& warnings)
{
    for (const std::string& path : given)
        addEditorMotionFile(model, path, false, warnings);
    // Only object-format models pick up the files lying beside them.
    if (model.formatTag != kFormatObject)
        return;
    for (const std::string& path : editorMotionFilesBeside(modelPath))
        if (std::find(given.begin(), given.end(), path) == given.end())
            addEditorMotionFile(model, path, true, warnings);
}
