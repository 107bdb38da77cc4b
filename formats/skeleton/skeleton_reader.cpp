/*
 * Builds a model's skeleton from its top-level chunks. readSkeleton reads the bone list, links
 * parents by name, orders the bones parents first, reads the bind pose from the IK data, reads
 * each mesh's vertex links, and then either stores the motion references or reads the embedded
 * motions as source 0. Damage in these chunks only adds warnings. The model then loads with fewer
 * bones, poses or motions, and only running out of memory fails the load. motionFileKind and
 * readMotionFile handle OMF files on their own, through the same motion reader.
 */
#include "formats/skeleton/skeleton_reader.h"

#include <cstring>
#include <unordered_map>

#include "formats/ogf/ogf_format.h"
#include "formats/skeleton/motion_reader.h"
#include "formats/skeleton/motion_references.h"
#include "formats/skeleton/skeleton_format.h"
#include "formats/skeleton/skeleton_text.h"
#include "formats/skeleton/top_level_chunks.h"
#include "model/chunk_walk.h"
#include "model/posing.h"
#include "model/skeleton.h"

namespace {

using namespace skeleton;

// Bones and their parents' names. False, with a warning, when the list
// cannot be read whole: the model then has no skeleton.
bool readBoneNames(ByteReader r, std::vector<Bone>& bones, std::vector<std::string>& parents,
                   LoadReport& report)
{
    uint32_t count;
    if (!readU32(r, count)) {
        warnLoad(report, "bone list: the chunk is too short for its bone count; the model has no bones");
        return false;
    }
    // A count of zero is refused as well, so a skeleton that survives this step always has at
    // least one bone.
    if (count == 0 || count > kMaxBones) {
        warnLoad(report, "bone list: %u bones, where 1 to %u can be linked; the model has no bones", count,
                 kMaxBones);
        return false;
    }
    // A bone takes at least two zeros and its box.
    if (!countFits(r, count, 2 + kBoneBoxBytes)) {
        warnLoad(report, "bone list: %u bones in %zu bytes, too few for them; the model has no bones", count,
                 remaining(r));
        return false;
    }
    // Both vectors are sized before reading, so a failure part way leaves partly filled bones, and
    // the caller drops the whole skeleton.
    bones.resize(count);
    parents.resize(count);
    for (uint32_t b = 0; b < count; ++b)
        if (!readString(r, bones[b].name) || !readString(r, parents[b]) || !skipBytes(r, kBoneBoxBytes)) {
            warnLoad(report, "bone list: the chunk ends inside bone %u of %u; the model has no bones", b + 1,
                     count);
            return false;
        }
    return true;
}

// Parents are found by name, whatever the case; with two bones of one name,
// the first. A table keeps this linear in the bones, however many a file lists.
void findParents(Skeleton& skeleton, const std::vector<std::string>& parents, LoadReport& report)
{
    std::unordered_map<std::string, int32_t> byName;
    for (size_t b = 0; b < skeleton.bones.size(); ++b)
        byName.emplace(lowerCaseName(skeleton.bones[b].name), static_cast<int32_t>(b));
    for (size_t b = 0; b < skeleton.bones.size(); ++b) {
        Bone& bone = skeleton.bones[b];
        // An empty parent name means a root and gets no warning; only a non-empty name that
        // matches no bone is warned about.
        const auto found = parents[b].empty() ? byName.end() : byName.find(lowerCaseName(parents[b]));
        bone.parent = found == byName.end() ? -1 : found->second;
        if (!parents[b].empty() && bone.parent < 0)
            warnLoad(report, "bone \"%s\": its parent \"%s\" is not in the bone list; it is posed from model space",
                     printableName(bone.name).c_str(), printableName(parents[b]).c_str());
    }
}


// The bind pose of every bone from the IK data, one record per bone. The
// record version only says whether a friction value is there.
void readBindPose(ByteReader r, bool version4, Skeleton& skeleton, LoadReport& report)
{
    const uint32_t count = static_cast<uint32_t>(skeleton.bones.size());
    for (uint32_t b = 0; b < count; ++b) {
        uint32_t version = 0;
        const char* material;
        size_t length;
        Bone& bone = skeleton.bones[b];
        // Each record is laid out as: in version 4, a u32 record version; then the material
        // string; then 184 skipped bytes, or 188 when the record version is above 0; then the bind
        // rotation and bind position (three f32 each); then 16 skipped bytes. The first short read
        // stops the loop, so earlier bones keep their pose and later ones are left untouched.
        if ((version4 && !readU32(r, version)) || !readCString(r, material, length) ||
            !skipBytes(r, kIkBytesBeforeFriction + (version4 && version > 0 ? 4 : 0)) ||
            !readVec3(r, bone.bindRotation) || !readVec3(r, bone.bindPosition) ||
            !skipBytes(r, kIkBytesAfterBindPose)) {
            warnLoad(report, "IK data: the chunk ends inside the record of bone %u of %u; bones from there on "
                             "have no bind pose", b + 1, count);
            return;
        }
        bone.hasBindPose = true;
    }
}

// The bone links of one vertex chunk's records, weights as stored: the last
// link's weight is 1 minus the others (for two links the stored weight is the
// second bone's).
VertexLinks readLinks(const ModelFile& file, const VertexChunkSpot& spot, const ogf::VertexLayout& layout,
                      uint32_t boneCount)
{
    VertexLinks links;
    const uint32_t perVertex = layout.links;
    links.linksPerVertex = perVertex;
    links.bones.resize(size_t{spot.count} * perVertex);
    links.weights.resize(size_t{spot.count} * perVertex);
    for (uint32_t v = 0; v < spot.count; ++v) {
        // Records sit at spot.offset plus v times the layout's stride. The bone and weight offsets
        // inside a record come from the layout.
        const uint8_t* record = file.bytes + spot.offset + size_t{v} * layout.stride;
        uint16_t* bones = &links.bones[size_t{v} * perVertex];
        float* weights = &links.weights[size_t{v} * perVertex];
        if (perVertex == 1) {
            const uint32_t bone = loadU32(record + layout.bones);
            // A one-link index above 16 bits is clamped to 0xFFFF. Since a bone list holds at most
            // 65535 bones, a clamped index always counts as past the bones below.
            bones[0] = bone > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(bone);
            weights[0] = 1.0f;
        } else {
            float derived = 1.0f;
            for (uint32_t k = 0; k < perVertex; ++k)
                bones[k] = loadU16(record + layout.bones + 2 * k);
            if (perVertex == 2) {
                // With two links, a stored 0.3 gives the second bone 0.3 and the first bone 0.7.
                weights[1] = loadF32(record + layout.weights);
                weights[0] = derived - weights[1];
            } else {
                // With four links and stored weights 0.5, 0.2 and 0.1, the last link gets 1 - 0.8
                // = 0.2.
                for (uint32_t k = 0; k + 1 < perVertex; ++k) {
                    weights[k] = loadF32(record + layout.weights + 4 * k);
                    derived -= weights[k];
                }
                weights[perVertex - 1] = derived;
            }
        }
        for (uint32_t k = 0; k < perVertex; ++k)
            if (bones[k] >= boneCount) {
                ++links.verticesPastBones;
                break;
            }
    }
    return links;
}

void readVertexLinks(const ModelFile& file, bool version4, ModelContainer& model, Skeleton& skeleton,
                     LoadReport& report)
{
    // There is one entry per mesh, empty by default, so meshes that are left out, out of range, or
    // not skinned keep no links.
    skeleton.meshLinks.assign(model.meshCount, VertexLinks{});
    std::vector<bool> leftOut(model.meshCount, false);
    for (uint32_t record : report.recordsLeftOut)
        if (record < model.meshCount)
            leftOut[record] = true;
    for (const VertexChunkSpot& spot : report.vertexChunks) {
        if (spot.record >= model.meshCount || leftOut[spot.record])
            continue;
        const ogf::VertexLayout* layout = ogf::findVertexLayout(version4, spot.layout);
        // A layout that is unknown, or one that has no links, gives the record empty links instead
        // of reading its bytes.
        skeleton.meshLinks[spot.record] =
            layout && layout->links > 0
                ? readLinks(file, spot, *layout, static_cast<uint32_t>(skeleton.bones.size()))
                : VertexLinks{};
    }
    for (uint32_t m = 0; m < model.meshCount; ++m)
        if (skeleton.meshLinks[m].verticesPastBones > 0)
            warnLoad(report, "mesh %u: %u vertices name bones past the %zu bones of the bone list; "
                             "those links keep the rest pose", m, skeleton.meshLinks[m].verticesPastBones,
                     skeleton.bones.size());
}

void readEmbeddedMotions(const TopLevelChunks& chunks, Skeleton& skeleton, LoadReport& report)
{
    const bool motions = chunks.present[kMotions], params = chunks.present[kMotionParams];
    if (!motions && !params)
        return;
    const std::string label = "embedded motions";
    if (!motions || !params) {
        warnLoad(report, "%s: the model holds %s but not %s; it has no motions", label.c_str(),
                 motions ? "a motions chunk" : "motion params", motions ? "their params" : "the motions");
        return;
    }
    // Embedded motions become one source that is marked read at once, so loadMotions passes over
    // it.
    skeleton.sources.push_back(MotionSource{});
    skeleton.sources.back().read = true;
    std::string problem;
    skeleton.sources.back().readable = readMotionSource(chunks.data[kMotionParams], chunks.data[kMotions], 0,
                                                        skeleton, label, report.warnings, problem);
    if (!skeleton.sources.back().readable)
        warnLoad(report, "%s: %s; the model has no motions", label.c_str(), problem.c_str());
}

void readMotionReferences(const TopLevelChunks& chunks, Skeleton& skeleton, LoadReport& report)
{
    std::vector<std::string> stored;
    // Chunk 19 wins over chunk 24. Any references at all, even an empty list, mean the embedded
    // chunks 14 and 15 are never read.
    if (chunks.present[kStringReferences]) {
        stored = readStringReferences(chunks.data[kStringReferences]);
        if (stored.empty())
            warnLoad(report, "motion references: the list is empty; the model shows its rest pose");
    } else if (chunks.present[kCountedReferences]) {
        stored = readCountedReferences(chunks.data[kCountedReferences], report.warnings);
    } else {
        readEmbeddedMotions(chunks, skeleton, report);
        return;
    }
    skeleton.hasReferences = true;
    for (std::string& reference : stored)
        skeleton.references.push_back(MotionReference{std::move(reference), {}});
}

}  // namespace

bool readSkeleton(const ModelFile& file, ModelContainer& model, LoadReport& report)
{
    const bool version4 = model.formatTag == kFormatOgfV4;
    const uint32_t ikId = version4 ? kIkData : kIkDataV3;
    const TopLevelChunks chunks = scanTopLevelChunks(file.bytes, file.size, ikId);
    // A model without a bone list is no error: it just has no skeleton.
    if (!chunks.present[kBoneNames])
        return true;
    Skeleton* skeleton = ensureSkeleton(model);
    if (!skeleton)
        return failLoad(report, "out of memory for the skeleton");
    std::vector<std::string> parents;
    if (!readBoneNames(chunks.data[kBoneNames], skeleton->bones, parents, report)) {
        // A bone list that cannot be read whole discards the skeleton but still lets the model
        // load.
        dropSkeleton(model);
        return true;
    }
    // Parents must be linked before ordering, and rootCount is only known after ordering, which
    // can cut parent loops.
    findParents(*skeleton, parents, report);
    orderBonesParentsFirst(*skeleton, report);
    if (skeleton->rootCount > 1)
        warnLoad(report, "bone list: %u root bones, where the game expects one; each is posed from model space",
                 skeleton->rootCount);
    if (chunks.present[ikId])
        readBindPose(chunks.data[ikId], version4, *skeleton, report);
    else
        warnLoad(report, "the model has bones but no IK data; its bones have no bind pose");
    // This runs after the bind pose is read and the bones are ordered, since it needs both.
    computeBindTransforms(*skeleton);
    // Vertex links are read after the bone list so that out-of-range bone indices can be counted.
    readVertexLinks(file, version4, model, *skeleton, report);
    // Motions of version-3 models are kept under chunk ids no file here shows.
    if (version4)
        readMotionReferences(chunks, *skeleton, report);
    return true;
}

MotionFileKind motionFileKind(const uint8_t* bytes, size_t size)
{
    ByteReader r{bytes, 0, size};
    ChunkHeader first, second;
    if (!readChunkHeader(r, first))
        return MotionFileKind::None;
    const uint32_t id = plainChunkId(first.id);
    // Only the first chunk is checked for the scrambled bit; a scrambled file is reported without
    // looking at its second chunk.
    if (id == (kMotions | kScrambledIdBit))
        return MotionFileKind::Scrambled;
    // skipBytes fails when the first chunk overruns the file, so a cut first chunk gives None.
    if (id != kMotions || !skipBytes(r, first.size) || !readChunkHeader(r, second))
        return MotionFileKind::None;
    return plainChunkId(second.id) == kMotionParams ? MotionFileKind::Motions : MotionFileKind::None;
}

bool readMotionFile(const ModelFile& file, ModelContainer& model, LoadReport& report)
{
    Skeleton* skeleton = ensureSkeleton(model);
    if (!skeleton)
        return failLoad(report, "out of memory for the motions");
    std::string problem;
    // The motions go into source 0 of a skeleton with no bones. Any problem with the params fails
    // the whole load.
    if (!readMotionImage(file.bytes, file.size, 0, *skeleton, "motion file", report.warnings, problem))
        return failLoad(report, "%s", problem.c_str());
    return true;
}

// Orders the bones parents first. A bone whose parents lead back to itself
// gets no parent: the loop is cut where the walk met it again.
void orderBonesParentsFirst(Skeleton& skeleton, LoadReport& report)
{
    enum : uint8_t { Unvisited, OnPath, Placed };
    std::vector<uint8_t> state(skeleton.bones.size(), Unvisited);
    std::vector<uint32_t> path;
    // Each walk climbs from a bone through its parents until it reaches a root or an
    // already-visited bone. The path is then placed in reverse, so ancestors come first.
    for (uint32_t start = 0; start < skeleton.bones.size(); ++start) {
        path.clear();
        int32_t b = static_cast<int32_t>(start);
        while (b >= 0 && state[b] == Unvisited) {
            state[b] = OnPath;
            path.push_back(static_cast<uint32_t>(b));
            b = skeleton.bones[b].parent;
        }
        // Meeting a bone that is still on the path means a loop. The last bone pushed is the one
        // whose parent closed the loop. For example, with 0's parent 1 and 1's parent 0, starting
        // at 0 gives the path [0,1]; bone 1 loses its parent, and the order becomes 1 then 0.
        if (b >= 0 && state[b] == OnPath) {
            Bone& last = skeleton.bones[path.back()];
            warnLoad(report, "bone \"%s\": its parents lead back to it; it is posed from model space",
                     printableName(last.name).c_str());
            last.parent = -1;
        }
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
            state[*it] = Placed;
            skeleton.parentsFirst.push_back(*it);
        }
    }
    // parentsFirst and rootCount are added to here, not reset, so the skeleton is expected to
    // start with both empty.
    for (const Bone& bone : skeleton.bones)
        skeleton.rootCount += bone.parent < 0;
}
