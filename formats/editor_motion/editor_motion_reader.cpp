/*
 * Parses editor motion records into Motion and MotionSource entries on a target skeleton.
 * readEditorMotionImage either scans the chunks of an .skl for the first 0x1200 chunk and passes
 * it to readSklMotion, or reads an .skls through readEditorMotionList. Both call readRecord for
 * each record, which reads the version's header, then the tracks (each through readTrack,
 * readEnvelope and the key readers), then skips marks, and finally keeps the record, leaves it
 * out, or reports it as damaged. A kept record appends one source and one motion, then maps its
 * tracks to bones. One MotionNames object per file keeps the motion names unique.
 */
#include "formats/editor_motion/editor_motion_reader.h"

#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "formats/skeleton/motion_reader.h"
#include "formats/skeleton/skeleton_text.h"
#include "model/game_path.h"

using namespace editor_motion;

namespace {

// The least bytes a record takes: an empty name, frames, rate, version and
// the version-6 header with no tracks.
constexpr uint64_t kLeastRecordBytes = 1 + 4 + 4 + 4 + 2 + 1 + 2 + 16 + 2;
// The least a track takes: an empty name, a flags byte, six empty envelopes.
constexpr uint64_t kLeastTrackBytes = 1 + 1 + kEnvelopesPerTrack * 4;
// In the old layout, each envelope's pre, post and key count are three 4-byte fields, following a
// 4-byte track flags field.
constexpr uint64_t kLeastOldTrackBytes = 4 + kEnvelopesPerTrack * 12;
// A stepped key is value, time and shape: 4 + 4 + 1 bytes. This is the smallest new-format key,
// used when checking counts.
constexpr uint64_t kSteppedKeyBytes = 9;
// An old key is ten 4-byte fields: value, time, shape, tension, continuity, bias and four p.
constexpr uint64_t kOldKeyBytes = 40;

// Why a record that reads whole still cannot be played, or "".
struct RecordProblems {
    // When several problems are found, the last one overwrites the earlier ones.
    std::string unplayable;
    bool timesOutOfOrder = false;
};

// Maps 0 to 65535 linearly onto -32 to 32: 0 gives -32, 65535 gives 32, and 32768 gives about
// 0.0005.
float parameter(uint16_t stored) { return static_cast<float>(stored) * 64.0f / 65535.0f - 32.0f; }

// A stepped key ends after its shape byte, leaving the other fields at their defaults. Any other
// shape is followed by seven u16 values, for 23 bytes in total.
bool readKey(ByteReader& r, EnvelopeKey& key)
{
    if (!readF32(r, key.value) || !readF32(r, key.time) || !readU8(r, key.shape))
        return false;
    if (key.shape == kShapeStepped)
        return true;
    uint16_t q[7];
    for (uint16_t& value : q)
        if (!readU16(r, value))
            return false;
    key.tension = parameter(q[0]);
    key.continuity = parameter(q[1]);
    key.bias = parameter(q[2]);
    for (int i = 0; i < 4; ++i)
        key.p[i] = parameter(q[3 + i]);
    return true;
}

bool readOldKey(ByteReader& r, EnvelopeKey& key)
{
    uint32_t shape;
    if (!readF32(r, key.value) || !readF32(r, key.time) || !readU32(r, shape) || !readF32(r, key.tension) ||
        !readF32(r, key.continuity) || !readF32(r, key.bias))
        return false;
    // Only the low byte of the stored u32 shape is kept.
    key.shape = static_cast<uint8_t>(shape);
    for (float& p : key.p)
        if (!readF32(r, p))
            return false;
    return true;
}

void checkEnvelope(const Motion& motion, const Envelope& envelope, RecordProblems& problems)
{
    // A behaviour above linear or a shape above Bezier2d makes the whole record unplayable. A key
    // time not strictly greater than the one before it (equal, smaller or NaN) only sets
    // timesOutOfOrder.
    if (envelope.pre > kBehaviourLinear || envelope.post > kBehaviourLinear)
        problems.unplayable = formatted("an envelope behaviour of %u, which the format does not have",
                                        envelope.pre > kBehaviourLinear ? envelope.pre : envelope.post);
    for (uint32_t k = 0; k < envelope.keyCount; ++k) {
        const EnvelopeKey& key = motion.envelopeKeys[envelope.firstKey + k];
        if (key.shape > kShapeBezier2d)
            problems.unplayable = formatted("a key of shape %u, which the format does not have", key.shape);
        if (k > 0 && !(key.time > motion.envelopeKeys[envelope.firstKey + k - 1].time))
            problems.timesOutOfOrder = true;
    }
}

bool readEnvelope(ByteReader& r, bool old, Motion& motion, RecordProblems& problems, std::string& problem)
{
    Envelope envelope;
    uint32_t count;
    if (old) {
        int32_t pre, post;
        if (!readI32(r, pre) || !readI32(r, post) || !readU32(r, count))
            return (problem = "an envelope is cut short", false);
        // Negative or oversized old behaviours become 255 rather than wrapping into a small byte
        // value.
        envelope.pre = static_cast<uint8_t>(pre < 0 || pre > 255 ? 255 : pre);
        envelope.post = static_cast<uint8_t>(post < 0 || post > 255 ? 255 : post);
    } else {
        uint16_t count16;
        if (!readU8(r, envelope.pre) || !readU8(r, envelope.post) || !readU16(r, count16))
            return (problem = "an envelope is cut short", false);
        count = count16;
    }
    // The count is checked against the bytes left before anything is reserved, using the smallest
    // possible key size, since the real size is only known per key.
    if (!countFits(r, count, old ? kOldKeyBytes : kSteppedKeyBytes))
        return (problem = formatted("an envelope promises %u keys in %zu bytes", count, remaining(r)), false);
    // Keys go into the motion's shared key array, and each envelope records its slice by firstKey
    // and keyCount. A failure midway leaves the local motion partly filled, and readRecord then
    // discards it.
    envelope.firstKey = static_cast<uint32_t>(motion.envelopeKeys.size());
    envelope.keyCount = count;
    motion.envelopeKeys.reserve(motion.envelopeKeys.size() + count);
    for (uint32_t k = 0; k < count; ++k) {
        EnvelopeKey key;
        if (!(old ? readOldKey(r, key) : readKey(r, key)))
            return (problem = formatted("key %u of %u of an envelope is cut short", k + 1, count), false);
        motion.envelopeKeys.push_back(key);
    }
    checkEnvelope(motion, envelope, problems);
    motion.envelopes.push_back(envelope);
    return true;
}

// The version-specific header after the version: flags, part, speeds, track count.
bool readRecordHeader(ByteReader& r, Motion& motion, uint32_t& tracks)
{
    float accrue, falloff, power;
    uint16_t part16;
    uint32_t part32, flags32;
    uint8_t flags8, fx, stop;
    // Version 4 has a u32 part and fx and stop bytes; version 5 has u32 flags (low byte kept) and
    // a u32 part; versions 6 and 7 have a u8 flags field and a u16 part. The part, accrue, falloff
    // and power values are read only to move past them.
    switch (motion.version) {
    case 4:
        if (!readU32(r, part32) || !readU8(r, fx) || !readU8(r, stop))
            return false;
        motion.flags = (fx ? kMotionFx : 0) | (stop ? kMotionStopAtEnd : 0);
        break;
    case 5:
        if (!readU32(r, flags32) || !readU32(r, part32))
            return false;
        motion.flags = flags32 & 0xFF;
        break;
    default:
        if (!readU8(r, flags8) || !readU16(r, part16))
            return false;
        motion.flags = flags8;
        break;
    }
    if (!readF32(r, motion.speed) || !readF32(r, accrue) || !readF32(r, falloff) || !readF32(r, power))
        return false;
    // From version 6 the track count is a u16; before that it is a u32.
    if (motion.version >= 6) {
        uint16_t count;
        if (!readU16(r, count))
            return false;
        tracks = count;
        return true;
    }
    return readU32(r, tracks);
}

bool readTrack(ByteReader& r, uint32_t index, Motion& motion, MotionSource& source, RecordProblems& problems,
               std::string& problem)
{
    // Version 4 stores no names, so the name falls back to the track's decimal index.
    // mapEditorTracks maps those tracks by index instead.
    std::string name = std::to_string(index);
    if (motion.version >= 5 && !readString(r, name))
        return (problem = formatted("track %u's bone name is not terminated", index + 1), false);
    uint32_t flags = 0;
    uint8_t flags8 = 0;
    if (motion.version >= 6 ? !readU8(r, flags8) : !readU32(r, flags))
        return (problem = formatted("track %u is cut short", index + 1), false);
    motion.trackFlags.push_back(static_cast<uint8_t>(motion.version >= 6 ? flags8 : flags & 0xFF));
    source.trackBones.push_back(lowerCaseName(name));
    // Envelopes are appended in order, so track t's six envelopes start at t * kEnvelopesPerTrack,
    // which checkRig relies on.
    for (uint32_t e = 0; e < kEnvelopesPerTrack; ++e)
        if (!readEnvelope(r, motion.version < 6, motion, problems, problem)) {
            problem = formatted("track %u (%s): ", index + 1, printableName(name).c_str()) + problem;
            return false;
        }
    return true;
}

// Marks of a version-7 record: read past, for the record's end.
bool skipMarks(ByteReader& r, std::string& problem)
{
    uint32_t count;
    // The mark count is checked against at least 5 bytes per mark before the loop runs.
    if (!readU32(r, count) || !countFits(r, count, 5))
        return (problem = "the marks are cut short", false);
    for (uint32_t m = 0; m < count; ++m) {
        // A mark's name runs up to the first CR or LF, and then the whole run of line-break bytes
        // is skipped before its u32 interval count. A name that runs to the end of the data is
        // damaged.
        while (!atEnd(r) && r.bytes[r.pos] != '\r' && r.bytes[r.pos] != '\n')
            ++r.pos;
        if (atEnd(r))
            return (problem = formatted("mark %u's name is not ended by a line break", m + 1), false);
        while (!atEnd(r) && (r.bytes[r.pos] == '\r' || r.bytes[r.pos] == '\n'))
            ++r.pos;
        uint32_t intervals;
        // Each interval takes 8 bytes, and the size is computed in size_t so the product cannot
        // overflow 32 bits.
        if (!readU32(r, intervals) || !countFits(r, intervals, 8) || !skipBytes(r, size_t{intervals} * 8))
            return (problem = formatted("mark %u is cut short", m + 1), false);
    }
    return true;
}

// The names given to the motions of one file so far, so that a file of many
// motions of one name finds each a free name without a scan over all of them.
struct MotionNames {
    std::unordered_set<std::string> taken;
    // Holds the highest suffix already tried for each base, so later duplicates carry on from
    // there instead of starting at 1.
    std::unordered_map<std::string, unsigned> lastSuffix;  // by base name
};

// The name a motion shows: an .skl's after its file, an .skls's as stored;
// lower case, and unique among the motions already read from the file.
std::string motionName(const EditorMotionTarget& target, const std::string& stored, MotionNames& names)
{
    // Example: stored names "walk_1", "walk", "walk" become walk_1, walk, then walk_2, because the
    // third one tries walk_1 first and finds it taken.
    const std::string base = lowerCaseName(target.stem.empty() ? stored : target.stem);
    std::string name = base;
    unsigned& suffix = names.lastSuffix[base];
    while (names.taken.count(name) > 0)
        name = base + "_" + std::to_string(++suffix);
    names.taken.insert(name);
    return name;
}

// A frame range no motion needs: an hour at 30 frames a second, where real
// ones last seconds. Nothing in the file backs the range with bytes, and
// every frame costs an export one sample per bone, so a damaged range must
// not reach it.
constexpr uint32_t kMostFrames = 108000;

// Kept means the record was appended; LeftOut means it was read whole but cannot be played, with
// the reader positioned at the next record; Damaged means the bytes cannot be followed, so reading
// stops.
enum class RecordRead { Kept, LeftOut, Damaged };

// One record into the skeleton: a motion with a source of its own.
RecordRead readRecord(ByteReader& r, const EditorMotionTarget& target, MotionNames& names,
                      std::vector<std::string>& warnings, std::string& problem)
{
    Motion motion;
    motion.editor = true;
    std::string stored;
    uint32_t first, last, tracks = 0;
    float fps;
    if (!readString(r, stored))
        return (problem = "the motion's name is not terminated", RecordRead::Damaged);
    if (!readU32(r, first) || !readU32(r, last) || !readF32(r, fps) || !readU16(r, motion.version))
        return (problem = "motion \"" + printableName(stored) + "\" is cut short", RecordRead::Damaged);
    const std::string label = "motion \"" + printableName(stored) + "\"";
    // The version is checked before the header because the header's layout depends on it.
    if (motion.version < kOldestVersion || motion.version > kNewestVersion)
        return (problem = formatted("%s has version %u, where versions %u to %u can be read", label.c_str(),
                                    motion.version, kOldestVersion, kNewestVersion),
                RecordRead::Damaged);
    if (!readRecordHeader(r, motion, tracks))
        return (problem = label + " is cut short", RecordRead::Damaged);
    // The track count is checked against the smallest track for this version before any track is
    // read.
    if (!countFits(r, tracks, motion.version >= 6 ? kLeastTrackBytes : kLeastOldTrackBytes))
        return (problem = formatted("%s promises %u tracks in %zu bytes", label.c_str(), tracks, remaining(r)),
                RecordRead::Damaged);
    MotionSource source;
    source.path = target.path;
    source.read = source.readable = true;
    RecordProblems problems;
    for (uint32_t t = 0; t < tracks; ++t)
        if (!readTrack(r, t, motion, source, problems, problem)) {
            problem = label + ", " + problem;
            return RecordRead::Damaged;
        }
    if (motion.version >= 7 && !skipMarks(r, problem)) {
        problem = label + ": " + problem;
        return RecordRead::Damaged;
    }
    // The frame range is checked only after the whole record has been read, so a left-out record
    // still leaves the reader at the next one. A NaN rate fails the !(fps > 0) test. A range with
    // last - first of 108000 or more is left out, so frames 0 to 107999 are kept.
    if (last < first || !(fps > 0) || !std::isfinite(fps))
        problems.unplayable = formatted("frames %u to %u at %g per second", first, last, static_cast<double>(fps));
    else if (last - first >= kMostFrames)
        problems.unplayable = formatted("frames %u to %u, more than %u", first, last, kMostFrames);
    if (!problems.unplayable.empty()) {
        warnings.push_back(target.label + ": " + label + " is left out: it has " + problems.unplayable);
        return RecordRead::LeftOut;
    }
    if (problems.timesOutOfOrder)
        warnings.push_back(target.label + ": " + label + " has keys whose times do not increase; they are "
                                                         "evaluated in the order stored");
    // The range is inclusive: frames 10 to 40 give 31 keys.
    const uint64_t frames = uint64_t{last} - first + 1;
    motion.keyCount = frames > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(frames);
    motion.firstFrame = first;
    motion.keysPerSecond = fps;
    motion.name = motionName(target, stored, names);
    // An alias is set only for an .skl motion, and only when its lower-cased stored name differs
    // from the name taken from the file.
    if (!target.stem.empty() && lowerCaseName(stored) != motion.name)
        motion.alias = stored;
    Skeleton& skeleton = *target.skeleton;
    // The source's index is its position once appended. mapEditorTracks needs both the motion and
    // its source in the skeleton, so it runs after both pushes.
    motion.source = static_cast<uint32_t>(skeleton.sources.size());
    skeleton.sources.push_back(std::move(source));
    skeleton.motions.push_back(std::move(motion));
    mapEditorTracks(skeleton, skeleton.motions.back());
    return RecordRead::Kept;
}

}  // namespace

bool looksLikeSklFile(const uint8_t* bytes, size_t size)
{
    // The size is compared with the header size first, so the subtraction cannot wrap. The chunk's
    // declared size must fit within the bytes after its header.
    return size >= kChunkHeaderSize && loadU32(bytes) == kSklChunk && loadU32(bytes + 4) <= size - kChunkHeaderSize;
}

bool isEditorMotionFileName(const std::string& name, bool& several)
{
    const auto endsWith = [&](const char* ending) {
        const size_t n = std::strlen(ending);
        // The name must be longer than its ending, so a name that is only ".skl" does not match.
        return name.size() > n && equalIgnoringAsciiCase(name.c_str() + name.size() - n, ending);
    };
    several = endsWith(".skls");
    return several || endsWith(".skl");
}

bool readSklMotion(ByteReader data, const EditorMotionTarget& target, std::vector<std::string>& warnings,
                   std::string& problem)
{
    MotionNames names;
    const RecordRead read = readRecord(data, target, names, warnings, problem);
    if (read == RecordRead::Damaged)
        return false;
    // Bytes left over are reported before a left-out motion is, so both warnings can appear for
    // the same file.
    if (!atEnd(data))
        warnings.push_back(formatted("%s: %zu bytes follow the motion in its chunk; they are ignored",
                                     target.label.c_str(), remaining(data)));
    // An .skl has only one motion, so leaving it out fails the file.
    if (read == RecordRead::LeftOut)
        return (problem = "its one motion cannot be played", false);
    return true;
}

bool readEditorMotionList(ByteReader data, const EditorMotionTarget& target, std::vector<std::string>& warnings,
                          std::string& problem)
{
    uint32_t count;
    if (!readU32(data, count))
        return (problem = "too short for its motion count", false);
    // The count is checked against the smallest possible record before any record is read.
    if (!countFits(data, count, kLeastRecordBytes))
        return (problem = formatted("%u motions promised in %zu bytes", count, remaining(data)), false);
    MotionNames names;
    uint32_t kept = 0;
    for (uint32_t m = 0; m < count; ++m) {
        const size_t at = data.pos;
        const RecordRead read = readRecord(data, target, names, warnings, problem);
        if (read == RecordRead::Damaged) {
            // Damage in the first record fails the whole file. Later damage keeps the records
            // already read, with a warning.
            if (kept == 0 && m == 0)
                return (problem = formatted("motion 1 of %u at byte %zu: ", count, at) + problem, false);
            warnings.push_back(formatted("%s: motion %u of %u at byte %zu is damaged (", target.label.c_str(), m + 1,
                                         count, at) +
                               problem + "); it and the motions after it are left out");
            problem.clear();
            // Returns true if any record was kept; otherwise it sets the problem and returns
            // false, which also happens when every record before the damage was left out.
            return kept > 0 || (problem = "no motion could be read", false);
        }
        kept += read == RecordRead::Kept;
    }
    if (!atEnd(data))
        warnings.push_back(formatted("%s: %zu bytes follow the last motion; they are ignored", target.label.c_str(),
                                     remaining(data)));
    // A file whose records were all left out fails, while a count of zero succeeds with no
    // motions.
    if (kept == 0 && count > 0)
        return (problem = "none of its motions can be played", false);
    return true;
}

bool readEditorMotionImage(const uint8_t* bytes, size_t size, bool several, const EditorMotionTarget& target,
                           std::vector<std::string>& warnings, std::string& problem)
{
    ByteReader whole{bytes, 0, size};
    if (several)
        return readEditorMotionList(whole, target, warnings, problem);
    // The first 0x1200 chunk, found by scanning from the start.
    while (!atEnd(whole)) {
        ChunkHeader header;
        ByteReader data;
        const size_t at = whole.pos;
        if (!readChunkHeader(whole, header))
            return (problem = formatted("stray bytes at byte %zu where a chunk header should be", at), false);
        if (!takeRange(whole, header.size, data))
            return (problem = formatted("chunk 0x%X at byte %zu declares %u bytes but only %zu remain", header.id, at,
                                        header.size, remaining(whole)),
                    false);
        if (header.id == kSklChunk)
            return readSklMotion(data, target, warnings, problem);
    }
    return (problem = "no motion chunk (0x1200) in the file", false);
}

void mapEditorTracks(Skeleton& skeleton, const Motion& motion)
{
    // A source index outside the skeleton is ignored.
    if (motion.source >= skeleton.sources.size())
        return;
    MotionSource& source = skeleton.sources[motion.source];
    if (motion.version >= 5) {
        mapTracksToBones(skeleton, source);
        return;
    }
    // Version 4 names no tracks: track i drives bone i.
    source.trackToBone.assign(source.trackBones.size(), -1);
    source.applicable = false;
    // Tracks past the bone count stay at -1. applicable is true only when there is at least one
    // track and at least one bone.
    for (size_t t = 0; t < source.trackBones.size() && t < skeleton.bones.size(); ++t) {
        source.trackToBone[t] = static_cast<int32_t>(t);
        source.applicable = true;
    }
}

void countKeyShapes(const Motion& motion, uint64_t counts[6])
{
    for (int s = 0; s < 6; ++s)
        counts[s] = 0;
    for (const EnvelopeKey& key : motion.envelopeKeys)
        if (key.shape <= kShapeBezier2d)
            ++counts[key.shape];
}
