// The skeleton of an object file: bones from chunk 0x921 (or 0x913), parents
// by name, rest pose, the links of the vertices the meshes weighted, motion
// references, own motions.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "formats/editor_motion/editor_motion_reader.h"
#include "formats/object/object_format.h"
#include "formats/object/object_tables.h"
#include "formats/skeleton/motion_references.h"
#include "formats/skeleton/skeleton_reader.h"
#include "formats/skeleton/skeleton_text.h"
#include "model/posing.h"
#include "model/skeleton.h"

namespace object {

namespace {

// The first chunk of each id of interest at the object's top level. The walk
// stops at a damaged header: what comes before it is read.
struct SkeletonChunks {
    // Each reader is a copy of the chunk's data, valid only while its flag is set; a later chunk
    // of the same id never replaces it.
    ByteReader bones, olderBones, references, countedReferences, ownMotions, placement;
    bool hasBones = false, hasOlderBones = false, hasReferences = false, hasCounted = false, hasOwnMotions = false,
         hasPlacement = false;
};

// Keeps only the first chunk of each id of interest; a repeated chunk, and any id not listed, is
// passed over without a warning.
void keepFirst(uint32_t id, const ByteReader& data, SkeletonChunks& c)
{
    // The flag guards the copy, so only the first chunk of an id sets it.
    const auto keep = [&](bool& has, ByteReader& where) {
        if (!has) {
            has = true;
            where = data;
        }
    };
    switch (id) {
    case kBones: keep(c.hasBones, c.bones); break;
    case kOlderBones: keep(c.hasOlderBones, c.olderBones); break;
    case kMotionReferences: keep(c.hasReferences, c.references); break;
    case kCountedMotionReferences: keep(c.hasCounted, c.countedReferences); break;
    case kOwnMotions: keep(c.hasOwnMotions, c.ownMotions); break;
    case kPlacement: keep(c.hasPlacement, c.placement); break;
    default: break;
    }
}

// The body is taken by value, so the caller's reader does not move; the loop ends when no whole
// header is left or a chunk runs past the body.
SkeletonChunks scanSkeletonChunks(ByteReader body, LoadReport& report)
{
    SkeletonChunks chunks;
    ChunkHeader header;
    ByteReader data;
    while (readChunkHeader(body, header)) {
        if (!takeRange(body, header.size, data)) {
            // The warning is given only for the skeleton's own chunks; a placement chunk cut off
            // this way is dropped silently.
            if (header.id == kBones || header.id == kOlderBones || header.id == kMotionReferences ||
                header.id == kCountedMotionReferences || header.id == kOwnMotions)
                warnLoad(report, "chunk 0x%X declares %u bytes but only %zu remain; it is not read", header.id,
                         header.size, remaining(body));
            // Stopping here keeps every chunk found before the damaged one; nothing after it is
            // looked at.
            break;
        }
        keepFirst(header.id, data, chunks);
    }
    return chunks;
}

// What a bone record gives: its name, parent and weight-map names, rest pose.
struct BoneRecord {
    // The name and parent are lower-cased once read; the weight-map name is kept as read, since
    // bonesOfMaps tries it exactly before it folds case.
    std::string name, parent, weightMap;
    Vec3 offset{}, angles{};
    bool hasRestPose = false;
};

// The first chunk of an id inside a bone.
bool firstSubChunk(ByteReader bone, uint32_t id, ByteReader& out)
{
    ChunkHeader header;
    ByteReader data;
    while (readChunkHeader(bone, header) && takeRange(bone, header.size, data))
        if (header.id == id) {
            out = data;
            return true;
        }
    return false;
}

// Swaps x and y and keeps z: (0.1, 0.2, 0.3) becomes (0.2, 0.1, 0.3).
Vec3 exchangedAngles(const Vec3& a) { return Vec3{a.y, a.x, a.z}; }

bool readBoneRecord(ByteReader bone, uint32_t index, BoneRecord& out, LoadReport& report)
{
    ByteReader version, definition, pose;
    // With no version chunk the bone counts as current; a version chunk too short for a u16 gives
    // 0, which the version check below refuses.
    uint16_t number = kBoneVersionCurrent;
    if (firstSubChunk(bone, kBoneVersion, version) && !readU16(version, number))
        number = 0;
    // A missing or short definition returns false, and readBones then drops the whole bone list,
    // not just this bone.
    if (!firstSubChunk(bone, kBoneDefinition, definition) || !readString(definition, out.name) ||
        !readString(definition, out.parent) || !readString(definition, out.weightMap)) {
        warnLoad(report, "bones: bone %u has no whole definition (name, parent, weight map)", index);
        return false;
    }
    out.name = lowerCaseName(out.name);
    out.parent = lowerCaseName(out.parent);
    float length;
    // A bone without a whole rest pose is still kept, with hasRestPose false; the version is
    // checked only after this, so such a bone gets no version warning.
    if (!firstSubChunk(bone, kBoneRestPose, pose) || !readVec3(pose, out.offset) || !readVec3(pose, out.angles) ||
        !readF32(pose, length)) {
        warnLoad(report, "bone \"%s\" has no whole rest pose; it rests where its parent does",
                 printableName(out.name).c_str());
        return true;
    }
    // An unknown version keeps the bone and its names but not its pose.
    if (number != kBoneVersionCurrent && number != kBoneVersionSwapped) {
        warnLoad(report, "bone \"%s\" has version %u, where 1 and 2 are known; it rests where its parent does",
                 printableName(out.name).c_str(), number);
        return true;
    }
    if (number == kBoneVersionSwapped)
        out.angles = exchangedAngles(out.angles);
    out.hasRestPose = true;
    return true;
}

// Chunk 0x921: one chunk per bone, ids 0, 1, 2, ...
bool readBones(ByteReader list, std::vector<BoneRecord>& bones, LoadReport& report)
{
    ChunkHeader header;
    ByteReader data;
    // The list must end exactly on a chunk boundary; a header or chunk cut short anywhere discards
    // every bone read so far. The child's id is not compared with its index.
    while (!atEnd(list)) {
        if (!readChunkHeader(list, header) || !takeRange(list, header.size, data)) {
            warnLoad(report, "bones: the chunk ends inside bone %zu; the model has no bones", bones.size());
            return false;
        }
        // Tested before the push, so at most kMaxObjectBones bones are kept.
        if (bones.size() == kMaxObjectBones) {
            warnLoad(report, "bones: more than %u bones, the most links can name; the model has no bones",
                     kMaxObjectBones);
            return false;
        }
        BoneRecord bone;
        if (!readBoneRecord(data, static_cast<uint32_t>(bones.size()), bone, report)) {
            warnLoad(report, "bones: the model has no bones");
            return false;
        }
        bones.push_back(std::move(bone));
    }
    return true;
}

// Chunk 0x913: a count and records without sub-chunks, angles exchanged.
bool readOlderBones(ByteReader r, std::vector<BoneRecord>& bones, LoadReport& report)
{
    uint32_t count;
    // countFits checks the count against a smallest record size before resize allocates, so a huge
    // count in a short chunk is refused without allocating.
    if (!readU32(r, count) || count > kMaxObjectBones || !countFits(r, count, 3 + 28)) {
        warnLoad(report, "older bone list: its count does not fit its chunk; the model has no bones");
        return false;
    }
    bones.resize(count);
    for (BoneRecord& bone : bones) {
        float length;
        if (!readString(r, bone.name) || !readString(r, bone.parent) || !readString(r, bone.weightMap) ||
            !readVec3(r, bone.offset) || !readVec3(r, bone.angles) || !readF32(r, length)) {
            warnLoad(report, "older bone list: the chunk ends inside a bone; the model has no bones");
            // The list is emptied so that a part-read list is never used; the caller treats empty
            // as no bones.
            bones.clear();
            return false;
        }
        bone.name = lowerCaseName(bone.name);
        bone.parent = lowerCaseName(bone.parent);
        bone.angles = exchangedAngles(bone.angles);
        bone.hasRestPose = true;
    }
    return true;
}

// Parents are matched by name to record indices; emplace keeps the first bone of a repeated name,
// so children of that name link to it.
void findParents(Skeleton& skeleton, const std::vector<BoneRecord>& records, LoadReport& report)
{
    std::unordered_map<std::string, int32_t> byName;
    for (size_t b = 0; b < records.size(); ++b)
        if (!byName.emplace(records[b].name, static_cast<int32_t>(b)).second)
            warnLoad(report, "bones: the name \"%s\" is given twice; children find the first",
                     printableName(records[b].name).c_str());
    for (size_t b = 0; b < records.size(); ++b) {
        // An empty parent name makes a root (-1); a name not in the list also gives -1, with a
        // warning.
        const auto found = records[b].parent.empty() ? byName.end() : byName.find(records[b].parent);
        skeleton.bones[b].parent = found == byName.end() ? -1 : found->second;
        if (!records[b].parent.empty() && found == byName.end())
            warnLoad(report, "bone \"%s\": its parent \"%s\" is not in the bone list; it is posed from model space",
                     printableName(records[b].name).c_str(), printableName(records[b].parent).c_str());
    }
}

// Weight maps name bones by the bones' weight-map names (exactly, else but
// for case). A map that names no bone is left out, with a warning.
std::vector<int32_t> bonesOfMaps(const ObjectWeights& weights, const std::vector<BoneRecord>& records,
                                 LoadReport& report)
{
    // Both maps keep the first bone for a repeated weight-map name. A map named "Bip01" finds a
    // bone whose weight map is "bip01" through the folded map when no exact match exists.
    std::unordered_map<std::string, int32_t> exact, folded;
    for (size_t b = 0; b < records.size(); ++b) {
        exact.emplace(records[b].weightMap, static_cast<int32_t>(b));
        folded.emplace(lowerCaseName(records[b].weightMap), static_cast<int32_t>(b));
    }
    // -1 marks a map that names no bone; recordLinks drops its weights.
    std::vector<int32_t> bones(weights.mapNames.size(), -1);
    for (size_t m = 0; m < bones.size(); ++m) {
        const auto same = exact.find(weights.mapNames[m]);
        const auto alike = folded.find(lowerCaseName(weights.mapNames[m]));
        if (same != exact.end())
            bones[m] = same->second;
        else if (alike != folded.end())
            bones[m] = alike->second;
        else
            warnLoad(report, "weight map \"%s\" names no bone; its weights are left out",
                     printableName(weights.mapNames[m]).c_str());
    }
    return bones;
}

// A record's links: map numbers become bones; weights of maps that name no
// bone are dropped and the rest renormalised. A vertex left without weight
// keeps its stored place (a link to the identity); it and every vertex that
// lost a weight are counted.
VertexLinks recordLinks(const RecordWeights& record, const std::vector<int32_t>& mapBones, uint16_t identity)
{
    // The arrays hold n links per vertex, zero-filled, so unused links stay bone 0 with weight 0.
    const uint32_t n = record.linksPerVertex;
    const size_t vertexCount = record.weighted.size();
    VertexLinks links;
    links.linksPerVertex = n;
    links.bones.assign(vertexCount * n, 0);
    links.weights.assign(vertexCount * n, 0.0f);
    for (size_t v = 0; v < vertexCount; ++v) {
        double sum = 0;
        bool dropped = false;
        for (uint32_t k = 0; k < n; ++k) {
            const size_t i = v * n + k;
            // A map number past the table, such as kNoMap of an unfilled slot, counts as naming no
            // bone.
            const int32_t bone = record.maps[i] < mapBones.size() ? mapBones[record.maps[i]] : -1;
            // A vertex counts as having lost weight only when a positive weight had no bone.
            dropped = dropped || (bone < 0 && record.weights[i] > 0);
            if (bone < 0 || record.weights[i] <= 0)
                continue;
            links.bones[i] = static_cast<uint16_t>(bone);
            links.weights[i] = record.weights[i];
            sum += record.weights[i];
        }
        // The negated test also catches a NaN sum. Such a vertex is linked with weight 1 to the
        // identity index, one past the last bone.
        if (!record.weighted[v] || !(sum > 0)) {
            links.bones[v * n] = identity;
            links.weights[v * n] = 1;
            for (uint32_t k = 1; k < n; ++k)
                links.weights[v * n + k] = 0;
            ++links.verticesPastBones;
            continue;
        }
        // Vertices that kept some weight but lost some are counted too, so verticesPastBones
        // covers both cases.
        links.verticesPastBones += dropped;
        // Weights 0.5, 0.3 and 0.2, where the 0.2 map names no bone, sum to 0.8 and become 0.625,
        // 0.375 and 0.
        for (uint32_t k = 0; k < n; ++k)
            links.weights[v * n + k] = static_cast<float>(links.weights[v * n + k] / sum);
    }
    return links;
}

void linkVertices(Skeleton& skeleton, const ObjectWeights& weights, const std::vector<BoneRecord>& records,
                  const ModelContainer& model, LoadReport& report)
{
    // Map numbers are turned into record indices once for all mesh records.
    const std::vector<int32_t> mapBones = bonesOfMaps(weights, records, report);
    skeleton.meshLinks.resize(model.meshCount);
    const uint16_t identity = static_cast<uint16_t>(skeleton.bones.size());
    uint64_t unweighted = 0;
    for (const RecordWeights& record : weights.records) {
        // A record that points past the meshes, or whose vertex count differs from its mesh's, is
        // skipped, and its meshLinks entry stays empty.
        if (record.record >= model.meshCount || record.weighted.size() != model.meshes[record.record].vertexCount)
            continue;
        skeleton.meshLinks[record.record] = recordLinks(record, mapBones, identity);
        const VertexLinks& links = skeleton.meshLinks[record.record];
        // A vertex counts as unweighted when its first link is the identity, which only the
        // fallback in recordLinks sets.
        for (size_t v = 0; v < record.weighted.size(); ++v)
            unweighted += links.bones[v * links.linksPerVertex] == identity;
    }
    if (unweighted > 0)
        warnLoad(report, "%llu vertices have no weight for any bone; they keep their place in every pose",
                 static_cast<unsigned long long>(unweighted));
}

void readReferences(const SkeletonChunks& chunks, Skeleton& skeleton, LoadReport& report)
{
    std::vector<std::string> items;
    // When both chunks are present, the string list (0x924) wins and the counted list is not read.
    if (chunks.hasReferences) {
        items = readStringReferences(chunks.references);
    } else if (chunks.hasCounted) {
        std::vector<std::string> warnings;
        items = readCountedReferences(chunks.countedReferences, warnings);
        for (const std::string& warning : warnings)
            warnLoad(report, "%s", warning.c_str());
    } else {
        return;
    }
    // The flag is set even when the list yields no items, and readOwnMotions then passes over the
    // own motions.
    skeleton.hasReferences = true;
    for (std::string& item : items)
        skeleton.references.push_back(MotionReference{std::move(item), {}});
}

void readOwnMotions(const SkeletonChunks& chunks, Skeleton& skeleton, LoadReport& report)
{
    if (!chunks.hasOwnMotions)
        return;
    // This test needs readReferences to have run first, as readObjectSkeleton does.
    if (skeleton.hasReferences) {
        warnLoad(report, "the object's own motions are passed over: it names motion files, whose motions it shows");
        return;
    }
    EditorMotionTarget target{&skeleton, "the object's own motions", "", ""};
    std::vector<std::string> warnings;
    std::string problem;
    // Warnings given before the failure are still reported, followed by the reason.
    if (!readEditorMotionList(chunks.ownMotions, target, warnings, problem))
        warnings.push_back("the object's own motions cannot be read: " + problem);
    for (const std::string& warning : warnings)
        warnLoad(report, "%s", warning.c_str());
}

// The compiler moves the root's keys by the placement; the editor's preview,
// and so this viewer, does not.
void checkPlacement(const SkeletonChunks& chunks, LoadReport& report)
{
    if (!chunks.hasPlacement)
        return;
    ByteReader r = chunks.placement;
    Vec3 position, angles;
    // A placement too short for two Vec3 values is passed over without a warning.
    if (!readVec3(r, position) || !readVec3(r, angles))
        return;
    // Any nonzero component is enough for the warning; the placement itself is never applied.
    if (position.x != 0 || position.y != 0 || position.z != 0 || angles.x != 0 || angles.y != 0 || angles.z != 0)
        warnLoad(report, "the object's placement (%g, %g, %g; angles %g, %g, %g) is not applied: the editor "
                         "shows the model without it, the compiled model's root bone moves by it",
                 position.x, position.y, position.z, angles.x, angles.y, angles.z);
}

}  // namespace

// Returns false only when no skeleton can be allocated; every damaged or missing bone or motion
// chunk leaves a warning, and the model loads without a skeleton or in its rest pose.
bool readObjectSkeleton(ByteReader body, const ObjectWeights& weights, ModelContainer& model, LoadReport& report)
{
    const SkeletonChunks chunks = scanSkeletonChunks(body, report);
    std::vector<BoneRecord> records;
    if (chunks.hasBones)
    {
        // readBones can fail after pushing some bones, so the partial list is cleared. The older
        // 0x913 list is read only when no 0x921 chunk exists, not when one fails.
        if (!readBones(chunks.bones, records, report))
            records.clear();
    }
    else if (chunks.hasOlderBones)
        readOlderBones(chunks.olderBones, records, report);
    // Without bones no skeleton is made, and any motion references are passed over.
    if (records.empty()) {
        if (chunks.hasReferences || chunks.hasCounted)
            warnLoad(report, "the object names motion files but has no bones for them");
        return true;
    }
    Skeleton* skeleton = ensureSkeleton(model);
    if (!skeleton)
        return failLoad(report, "out of memory for the skeleton");
    skeleton->bones.resize(records.size());
    for (size_t b = 0; b < records.size(); ++b) {
        Bone& bone = skeleton->bones[b];
        bone.name = records[b].name;
        bone.bindPosition = records[b].offset;
        bone.bindRotation = records[b].angles;
        bone.hasBindPose = records[b].hasRestPose;
    }
    // Parents are set by record index, so this runs while skeleton bones still match the records
    // one to one, before orderBonesParentsFirst.
    findParents(*skeleton, records, report);
    orderBonesParentsFirst(*skeleton, report);
    if (skeleton->rootCount > 1)
        warnLoad(report, "bones: %u root bones, where the editor wants one; each is posed from model space",
                 skeleton->rootCount);
    // Bind transforms are computed only after the bones are ordered and their parents set.
    computeBindTransforms(*skeleton);
    linkVertices(*skeleton, weights, records, model, report);
    // References are read before own motions, since readOwnMotions checks hasReferences.
    readReferences(chunks, *skeleton, report);
    readOwnMotions(chunks, *skeleton, report);
    checkPlacement(chunks, report);
    return true;
}

}  // namespace object
