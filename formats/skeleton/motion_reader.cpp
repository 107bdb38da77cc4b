/*
 * Reads one motion source into a skeleton. readMotionSource drives the steps in order: readParams
 * gives the track table (bone names sorted by track index) and the definitions; mapTracksToBones
 * ties tracks to skeleton bones; motionChunks finds sub-chunk i + 1 for definition i; decodeMotion
 * fills each Motion. Every track appends its keys to the motion's shared rotation and translation
 * arrays and records where they start. Only unreadable params fail the source; a motion that fails
 * to decode is dropped with a warning.
 */
#include "formats/skeleton/motion_reader.h"

#include <algorithm>
#include <unordered_map>

#include "formats/skeleton/skeleton_format.h"
#include "formats/skeleton/skeleton_text.h"
#include "model/chunk_walk.h"

namespace {

using namespace skeleton;

// The part of a definition that is kept: readDefinition also reads a part-or-bone index, a motion
// index and power, accrue and falloff, and drops them.
struct MotionDefinition {
    std::string name;
    uint32_t flags;
    float speed;
};

struct MotionParams {
    std::vector<std::string> trackBones;
    std::vector<MotionDefinition> definitions;
    uint32_t declared = 0;  // definitions the params declare; more than read when they are cut short
};

// Stores the reason and returns false, so a caller can fail with a single return statement.
bool fail(std::string& problem, const std::string& text)
{
    problem = text;
    return false;
}

// A `line`: bytes up to the first CR or LF, or to the end of the range; the
// CR and LF bytes that follow belong to it.
void skipLine(ByteReader& r)
{
    while (!atEnd(r) && *cursor(r) != '\r' && *cursor(r) != '\n')
        ++r.pos;
    // A whole run of CR and LF bytes is taken, so blank lines go too: for "ab\r\n\r\nX" the reader
    // stops on X.
    while (!atEnd(r) && (*cursor(r) == '\r' || *cursor(r) == '\n'))
        ++r.pos;
}

struct ListedBone {
    uint32_t trackIndex;
    std::string name;
};

// The bone parts: every listed bone with its track index.
bool readBoneParts(ByteReader& r, std::vector<ListedBone>& listed, std::string& problem)
{
    // Appends to listed without clearing it. A bone needs at least 5 bytes, which bounds the bone
    // count before the loop; parts needs no such check because each part fails on its own once the
    // bytes run out.
    uint16_t parts;
    if (!readU16(r, parts))
        return fail(problem, "motion params end before their bone parts");
    for (uint32_t p = 0; p < parts; ++p) {
        std::string partName;
        uint16_t bones;
        if (!readString(r, partName) || !readU16(r, bones))
            return fail(problem, formatted("motion params end inside bone part %u of %u", p + 1, parts));
        // A bone takes at least its name's zero and its u32 track index.
        if (!countFits(r, bones, 5))
            return fail(problem, formatted("bone part %u lists %u bones but holds only %zu bytes", p + 1,
                                           bones, remaining(r)));
        for (uint32_t b = 0; b < bones; ++b) {
            ListedBone bone;
            if (!readString(r, bone.name) || !readU32(r, bone.trackIndex))
                return fail(problem, formatted("bone part %u ends inside bone %u of %u", p + 1, b + 1, bones));
            listed.push_back(std::move(bone));
        }
    }
    return true;
}

// Field order is name, u32 flags, two u16, speed and three more f32. A failure leaves r and
// definition part-way through.
bool readDefinition(ByteReader& r, bool withMarks, MotionDefinition& definition)
{
    uint16_t partOrBone, motionIndex;
    float power, accrue, falloff;
    if (!readString(r, definition.name) || !readU32(r, definition.flags) || !readU16(r, partOrBone) ||
        !readU16(r, motionIndex) || !readF32(r, definition.speed) || !readF32(r, power) ||
        !readF32(r, accrue) || !readF32(r, falloff))
        return false;
    if (!withMarks)
        return true;
    uint32_t marks;
    // A mark needs at least its u32 interval count, so the mark count is bounded by the remaining
    // bytes before the loop.
    if (!readU32(r, marks) || !countFits(r, marks, 4))
        return false;
    for (uint32_t m = 0; m < marks; ++m) {
        skipLine(r);
        uint32_t intervals;
        if (!readU32(r, intervals) || !countFits(r, intervals, 8))
            return false;
        skipBytes(r, size_t{intervals} * 8);
    }
    return true;
}

// r is taken by value, so the caller's reader does not move. Even when cutShort is set, the
// version and the bone parts must be whole.
bool readParams(ByteReader r, bool cutShort, MotionParams& params, std::string& problem)
{
    uint16_t version;
    if (!readU16(r, version))
        return fail(problem, "motion params chunk is too short for its version");
    if (version != kParamsWithoutMarks && version != kParamsWithMarks)
        return fail(problem, formatted("motion params of version %u, which this viewer does not read "
                                       "(versions 3 and 4)", version));
    std::vector<ListedBone> listed;
    if (!readBoneParts(r, listed, problem))
        return false;
    // Tracks are stored in increasing track index, whatever order the parts list them in.
    std::stable_sort(listed.begin(), listed.end(),
                     [](const ListedBone& a, const ListedBone& b) { return a.trackIndex < b.trackIndex; });
    // After the sort, trackBones[t] names the bone of track t. Gaps are not filled: listed indices
    // 5 and 0 give two tracks, in the order 0 then 5. The sort is stable, so bones with the same
    // index keep their listed order.
    for (ListedBone& bone : listed)
        params.trackBones.push_back(std::move(bone.name));

    uint16_t count;
    if (!readU16(r, count))
        return fail(problem, "motion params end before their motion definitions");
    // Recorded before any definition is read, so a cut-short warning can say, for example, 3 of
    // 10.
    params.declared = count;
    // A definition takes at least its name's zero, flags, two u16 and four f32.
    // Params cut short hold fewer than they declare: as many as are whole.
    if (!cutShort && !countFits(r, count, 25))
        return fail(problem, formatted("motion params define %u motions but hold only %zu bytes for them",
                                       count, remaining(r)));
    // The reserve is capped by the bytes left. A count of 65535 over 100 bytes reserves at most 4
    // entries, even when cutShort skips the count check.
    params.definitions.reserve(std::min<size_t>(count, remaining(r) / 25));
    for (uint32_t d = 0; d < count; ++d) {
        MotionDefinition definition;
        // In cut-short params, the first definition that runs out of bytes ends the read with
        // success. The definitions already pushed are kept and the partial one is dropped.
        if (!readDefinition(r, version == kParamsWithMarks, definition)) {
            if (cutShort)
                return true;
            return fail(problem, formatted("motion params end inside motion definition %u of %u", d + 1, count));
        }
        params.definitions.push_back(std::move(definition));
    }
    return true;
}

// Each signed 16-bit component is divided by 32767, so 32767 gives 1.0 and -16384 gives about
// -0.5. The components go into the Quat in stored order.
Quat quatOfShorts(const uint8_t* p)
{
    const auto component = [&](int i) {
        return static_cast<float>(static_cast<int16_t>(loadU16(p + 2 * i))) / 32767.0f;
    };
    return Quat{component(0), component(1), component(2), component(3)};
}

// A constant rotation is one key with no checksum before it. Otherwise a 4-byte checksum precedes
// keys keys. A key is 16 bytes as f32 and 8 bytes as shorts, so 30 short keys take 4 + 240 bytes.
// The track records where its keys start in the motion's shared rotations array.
bool readRotations(ByteReader& r, uint8_t flags, uint32_t keys, Motion& motion, TrackKeys& track)
{
    const bool floats = flags & kTrackFloatKeys;
    const uint32_t keyBytes = floats ? 16 : 8;
    const bool constant = flags & kTrackConstantRotation;
    if (!constant && !skipBytes(r, 4))  // checksum of the keys, never checked
        return false;
    const uint32_t count = constant ? 1 : keys;
    if (!countFits(r, count, keyBytes))
        return false;
    track.firstRotation = static_cast<uint32_t>(motion.rotations.size());
    track.rotationCount = count;
    motion.rotations.reserve(motion.rotations.size() + count);
    // Keys are decoded straight from the buffer that countFits has just bounded; the read position
    // moves past all of them once, at the end.
    const uint8_t* p = cursor(r);
    for (uint32_t k = 0; k < count; ++k, p += keyBytes)
        motion.rotations.push_back(floats ? Quat{loadF32(p), loadF32(p + 4), loadF32(p + 8), loadF32(p + 12)}
                                          : quatOfShorts(p));
    r.pos += size_t{count} * keyBytes;
    return true;
}

// Keys of translation: T = key · scale + start per axis, or f32 keys as they are.
bool readTranslationKeys(ByteReader& r, uint8_t flags, uint32_t keys, Motion& motion)
{
    // Key sizes are 12 bytes for f32, 6 for wide i16 and 3 for i8. Integer keys are followed by a
    // scale Vec3 and then a start Vec3 (24 bytes). For 10 wide keys that is 4 + 60 + 24 = 88
    // bytes. Key (100, -2, 0) with scale 0.01 and start (1, 1, 1) becomes (2, 0.98, 1).
    const bool floats = flags & kTrackFloatKeys;
    const bool wide = flags & kTrackWideTranslation;
    const uint32_t keyBytes = floats ? 12 : wide ? 6 : 3;
    const uint32_t scaleAndStart = floats ? 0 : 24;
    // countFits runs before the subtraction, so the subtraction cannot wrap below zero.
    if (!skipBytes(r, 4) || !countFits(r, keys, keyBytes) ||
        remaining(r) - size_t{keys} * keyBytes < scaleAndStart)
        return false;
    // The keys come before scale and start in the data, so the key pointer is taken first and the
    // reader jumps past the keys to read the two vectors. The check above already covers those 24
    // bytes.
    const uint8_t* p = cursor(r);
    r.pos += size_t{keys} * keyBytes;
    Vec3 scale{1, 1, 1}, start{0, 0, 0};
    if (!floats) {
        readVec3(r, scale);
        readVec3(r, start);
    }
    motion.translations.reserve(motion.translations.size() + keys);
    for (uint32_t k = 0; k < keys; ++k, p += keyBytes) {
        if (floats) {
            motion.translations.push_back(loadVec3(p));
            continue;
        }
        float key[3];
        for (int axis = 0; axis < 3; ++axis)
            key[axis] = wide ? static_cast<float>(static_cast<int16_t>(loadU16(p + 2 * axis)))
                             : static_cast<float>(static_cast<int8_t>(p[axis]));
        motion.translations.push_back(
            Vec3{key[0] * scale.x + start.x, key[1] * scale.y + start.y, key[2] * scale.z + start.z});
    }
    return true;
}

// A track is a flags byte, its rotations, and then either keys translation keys or one constant
// Vec3. Every track of a motion uses the motion's frame count as its key count.
bool readTrack(ByteReader& r, uint32_t keys, Motion& motion)
{
    TrackKeys track;
    uint8_t flags;
    if (!readU8(r, flags) || !readRotations(r, flags, keys, motion, track))
        return false;
    // Set before either branch, so a constant translation is also indexed from here, with a count
    // of 1.
    track.firstTranslation = static_cast<uint32_t>(motion.translations.size());
    if (flags & kTrackTranslationKeys) {
        // Bit 2 (16-bit keys) means something only here.
        if (!readTranslationKeys(r, flags, keys, motion))
            return false;
        track.translationCount = keys;
    } else {
        Vec3 constant;
        if (!readVec3(r, constant))
            return false;
        motion.translations.push_back(constant);
        track.translationCount = 1;
    }
    motion.tracks.push_back(track);
    return true;
}

// The smallest track: flags, a constant rotation and a constant translation.
constexpr uint32_t kSmallestTrackBytes = 1 + 8 + 12;

// The name stored in the chunk is read only to step past it. The frame count is masked by
// kFrameCountMask and must not be zero. Bytes after the last track are ignored. On failure, motion
// may hold partial tracks; the caller discards it.
bool decodeMotion(ByteReader r, uint32_t trackCount, Motion& motion, std::string& problem)
{
    std::string exportedName;
    uint32_t frames;
    if (!readString(r, exportedName) || !readU32(r, frames))
        return fail(problem, "its chunk is too short for a name and a frame count");
    motion.keyCount = frames & kFrameCountMask;
    if (motion.keyCount == 0)
        return fail(problem, "its frame count is zero");
    // Each track takes at least 21 bytes, so 40 tracks need 840 bytes. This bounds the reserve
    // below.
    if (!countFits(r, trackCount, kSmallestTrackBytes))
        return fail(problem, formatted("its chunk holds %zu bytes, too few for %u tracks", remaining(r),
                                       trackCount));
    motion.tracks.reserve(trackCount);
    for (uint32_t t = 0; t < trackCount; ++t)
        if (!readTrack(r, motion.keyCount, motion))
            return fail(problem, formatted("track %u of %u runs past its chunk with %u keys", t + 1,
                                           trackCount, motion.keyCount));
    return true;
}

// The data of motion sub-chunks 1 ... count, by id; the first of an id wins,
// as the game finds a chunk by scanning from the start.
std::vector<ByteReader> motionChunks(ByteReader motions, uint32_t count, std::vector<char>& found,
                                     const std::string& label,
                                     std::vector<std::string>& warnings)
{
    // chunks and found are indexed by id - 1. A damaged header or size stops the scan with one
    // warning, and the chunks found before it stay.
    std::vector<ByteReader> chunks(count);
    while (!atEnd(motions)) {
        const size_t at = motions.pos;
        ChunkHeader header;
        ByteReader data;
        if (!readChunkHeader(motions, header) || !takeRange(motions, header.size, data)) {
            warnings.push_back(label + formatted(": the motions chunk is damaged at byte %zu; "
                                                 "the motions from there on are left out", at));
            break;
        }
        const uint32_t id = plainChunkId(header.id);
        // Id 0, ids above count and repeated ids are ignored, so two sub-chunks with id 3 leave
        // the first one in place.
        if (id >= 1 && id <= count && !found[id - 1]) {
            found[id - 1] = true;
            chunks[id - 1] = data;
        }
    }
    return chunks;
}

}  // namespace

// Tracks that match no bone stay at -1. applicable becomes true as soon as any track matches.
void mapTracksToBones(const Skeleton& skeleton, MotionSource& source)
{
    source.trackToBone.assign(source.trackBones.size(), -1);
    source.applicable = false;
    // Bone by name, whatever the case (the first of a name); a table keeps it
    // linear however many bones a file lists.
    std::unordered_map<std::string, int32_t> byName;
    for (size_t b = 0; b < skeleton.bones.size(); ++b)
        byName.emplace(lowerCaseName(skeleton.bones[b].name), static_cast<int32_t>(b));
    std::vector<bool> driven(skeleton.bones.size(), false);
    for (size_t t = 0; t < source.trackBones.size(); ++t) {
        const auto found = byName.find(lowerCaseName(source.trackBones[t]));
        // A bone already driven is skipped: if tracks 2 and 7 both name "Spine", only track 2 gets
        // the bone.
        if (found == byName.end() || driven[found->second])
            continue;
        driven[found->second] = true;
        source.trackToBone[t] = found->second;
        source.applicable = true;
    }
}

// source must already be an index into skeleton.sources (readMotionImage resizes the array first).
// Failing params return before the skeleton is touched.
bool readMotionSource(ByteReader params, ByteReader motions, uint32_t source, Skeleton& skeleton,
                      const std::string& label, std::vector<std::string>& warnings, std::string& problem,
                      bool paramsCutShort)
{
    MotionParams read;
    if (!readParams(params, paramsCutShort, read, problem)) {
        if (paramsCutShort)
            problem = "the file is cut short inside its motion params (15): " + problem;
        return false;
    }
    if (paramsCutShort)
        warnings.push_back(label + formatted(": the file is cut short inside its motion params (15); the %zu of "
                                             "%u motions whose params are whole are kept",
                                             read.definitions.size(), read.declared));
    MotionSource& into = skeleton.sources[source];
    into.trackBones = std::move(read.trackBones);
    // With no bones, trackToBone and applicable are not set here.
    if (!skeleton.bones.empty()) {
        mapTracksToBones(skeleton, into);
        // The warning is given only when there are motions that would have applied.
        if (!into.applicable && !read.definitions.empty())
            warnings.push_back(label + formatted(": none of its %zu bones is a bone of the model; "
                                                 "its motions do not apply to it", into.trackBones.size()));
    }
    const uint32_t count = static_cast<uint32_t>(read.definitions.size());
    std::vector<char> found(count, 0);
    const std::vector<ByteReader> chunks = motionChunks(motions, count, found, label, warnings);
    // Each motion is decoded with exactly one track per listed bone.
    const uint32_t trackCount = static_cast<uint32_t>(into.trackBones.size());
    for (uint32_t i = 0; i < count; ++i) {
        MotionDefinition& definition = read.definitions[i];
        if (!found[i]) {
            warnings.push_back(label + ": motion \"" + printableName(definition.name) +
                               "\" is left out: its motion chunk is missing");
            continue;
        }
        Motion motion;
        motion.name = std::move(definition.name);
        motion.speed = definition.speed;
        motion.flags = definition.flags;
        motion.source = source;
        std::string why;
        // A failed motion is dropped and the loop goes on with the others.
        if (!decodeMotion(chunks[i], trackCount, motion, why)) {
            warnings.push_back(label + ": motion \"" + printableName(motion.name) + "\" is left out: " + why);
            continue;
        }
        skeleton.motions.push_back(std::move(motion));
    }
    // Returns true even when every motion was left out; those cases are reported only as warnings.
    return true;
}
