/*
 * Writes skinned OGF models and motion files. This covers skinned vertex records placed by a
 * layout table, the bone-name and IK chunks of a skeleton model, motion parameter chunks, and
 * motion chunks whose tracks carry CRC-32 checksums of their key bytes. skeletonModelV4 and
 * ogfSkinnedMeshV4 reuse the header, texture, index and children chunks of the model writer.
 * omfFile joins motionsChunk with the parameter bytes. trackBytes reads a track's flag bits to
 * decide which parts it writes and in which encoding.
 */
#include "writers/skeleton_writer.h"

#include <cmath>
#include <cstring>

namespace writer {

namespace {

// Where a skinned record keeps its fields. The bytes between them (tangent,
// binormal) hold a marker.
struct SkinnedLayout {
    bool version4;
    // links is the number of bone influences; bones is the offset of the bone indices (one u32 for
    // one link, otherwise u16 each), weights the offset of the f32 weights.
    uint32_t id, stride, position, normal, uv, links, bones, weights;
};

const SkinnedLayout kSkinnedLayouts[] = {
    {true, 1, 60, 0, 12, 48, 1, 56, 0},          {true, 0x12071980, 60, 0, 12, 48, 1, 56, 0},
    {true, 2, 64, 4, 16, 56, 2, 0, 52},          {true, 0x240E3300, 64, 4, 16, 56, 2, 0, 52},
    {true, 3, 70, 6, 18, 62, 3, 0, 54},          {true, 4, 76, 8, 20, 68, 4, 0, 56},
    {false, 0x12071980, 36, 0, 12, 24, 1, 32, 0},
};

const SkinnedLayout* findSkinnedLayout(bool version4, uint32_t id)
{
    for (const SkinnedLayout& layout : kSkinnedLayouts)
        if (layout.version4 == version4 && layout.id == id)
            return &layout;
    return nullptr;
}

void put(Bytes& record, uint32_t at, const Bytes& value)
{
    std::memcpy(record.data() + at, value.data(), value.size());
}

Bytes skinnedRecord(const SkinnedLayout& layout, const SkinnedVertex& vertex)
{
    // For version-4 layout 3 the record is 70 bytes: three u16 bone indices at 0..5, position at
    // 6, normal at 18, two weights at 54..61 and u/v at 62..69.
    Bytes record(layout.stride, 0xCD);
    put(record, layout.position, vec3(vertex.vertex.position));
    put(record, layout.normal, vec3(vertex.vertex.normal));
    put(record, layout.uv, f32(vertex.vertex.u) + f32(vertex.vertex.v));
    if (layout.links == 1) {
        // A oneLinkBone other than 0xFFFFFFFF takes precedence; otherwise bones must be non-empty,
        // since at() throws.
        const uint32_t bone = vertex.oneLinkBone != 0xFFFFFFFF ? vertex.oneLinkBone : vertex.bones.at(0);
        put(record, layout.bones, u32(bone));
        return record;
    }
    for (uint32_t k = 0; k < layout.links; ++k)
        put(record, layout.bones + 2 * k, u16(vertex.bones.at(k)));
    // With two links only the second bone's weight is stored.
    if (layout.links == 2) {
        put(record, layout.weights, f32(vertex.weights.at(1)));  // the second bone's
        return record;
    }
    // Three or four links store links - 1 weights, taken from the start of weights.
    for (uint32_t k = 0; k + 1 < layout.links; ++k)
        put(record, layout.weights + 4 * k, f32(vertex.weights.at(k)));
    return record;
}

// Values outside the int16 range wrap through the int16 cast.
Bytes s16(int value) { return u16(static_cast<uint16_t>(static_cast<int16_t>(value))); }

Bytes keyBytes(const KeyQuat& key) { return s16(key.x) + s16(key.y) + s16(key.z) + s16(key.w); }

// XOR with 0xFFFF flips the low 16 bits, so a wrong checksum never equals the CRC of the keys.
Bytes checksum(const Bytes& keys, bool wrong) { return u32(crc32(keys) ^ (wrong ? 0xFFFFu : 0u)); }

Bytes trackBytes(const TrackSpec& track)
{
    Bytes out = u8(track.flags);
    // Flag 8 selects float keys, flag 2 leaves the rotations without a checksum, flag 1 makes the
    // translation keyed, and flag 4 writes integer translation keys as 16 bits instead of 8.
    const bool floats = track.flags & 8;
    Bytes rotations;
    if (floats) {
        for (const std::vector<float>& key : track.floatRotations)
            for (float component : key)
                rotations += f32(component);
    } else {
        for (const KeyQuat& key : track.rotations)
            rotations += keyBytes(key);
    }
    if (track.flags & 2)
        out += rotations;
    else
        out += checksum(rotations, track.wrongChecksums) + rotations;
    // Without flag 1 the translation is one constant vec3 with no checksum.
    if (!(track.flags & 1))
        return out + vec3(track.constant);
    Bytes keys;
    if (floats) {
        for (const V3& key : track.floatTranslations)
            keys += vec3(key);
        // Float translations end the track here, with no scale or start.
        return out + checksum(keys, track.wrongChecksums) + keys;
    }
    for (const std::vector<int>& key : track.translationKeys)
        for (int axis : key)
            keys += (track.flags & 4) ? s16(axis) : u8(static_cast<uint8_t>(static_cast<int8_t>(axis)));
    // Flags 1 with 2 rotation keys and 2 translation keys of three ints gives 1 + 4 + 16 + 4 + 6 +
    // 12 + 12 = 55 bytes.
    return out + checksum(keys, track.wrongChecksums) + keys + vec3(track.scale) + vec3(track.start);
}

}  // namespace

uint32_t crc32(const Bytes& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

Bytes boneNames(const std::vector<BoneSpec>& bones)
{
    Bytes data = u32(static_cast<uint32_t>(bones.size()));
    for (const BoneSpec& bone : bones) {
        // A unit box around the bone: identity axes, centre 0, half sizes 0.1.
        data += cstr(bone.name) + cstr(bone.parent) + f32(1) + f32(0) + f32(0) + f32(0) + f32(1) + f32(0) + f32(0) +
                f32(0) + f32(1) + vec3({0, 0, 0}) + vec3({0.1f, 0.1f, 0.1f});
    }
    return chunk(13, data);
}

Bytes ikRecord(const BoneSpec& bone, uint32_t version, bool version3)
{
    // Version-3 records have no leading version number.
    Bytes record = version3 ? Bytes{} : u32(version);
    record += cstr("objects\\bone_material");
    // Shape type and flags, then shape box, sphere and cylinder, joint type and
    // limits, spring and damping, IK flags, break force and torque: markers
    // that would read as far-off rotations if a reader took them for the pose.
    Bytes physics;
    // 46 floats valued 1000 to 1045, 184 bytes in all.
    for (int i = 0; i < 46; ++i)
        physics += f32(1000.0f + static_cast<float>(i));
    record += physics;
    // Only version-4 records whose version is above 0 get the friction value.
    if (!version3 && version > 0)
        record += f32(0.5f);  // friction
    return record + vec3(bone.bindRotation) + vec3(bone.bindPosition) + f32(2.0f) + vec3({0, 0, 0});
}

Bytes ikData(const std::vector<BoneSpec>& bones, uint32_t firstVersion, bool version3)
{
    Bytes data;
    for (size_t b = 0; b < bones.size(); ++b)
        data += ikRecord(bones[b], b == 0 ? firstVersion : 1, version3);
    return chunk(version3 ? 25 : 16, data);
}

Bytes stringReferences(const std::string& list) { return chunk(19, cstr(list)); }

Bytes countedReferences(const std::vector<std::string>& references)
{
    Bytes data = u32(static_cast<uint32_t>(references.size()));
    for (const std::string& reference : references)
        data += cstr(reference);
    return chunk(24, data);
}

Bytes ogfSkinnedVertices(bool version4, uint32_t layoutId, const std::vector<SkinnedVertex>& vertices)
{
    const SkinnedLayout* layout = findSkinnedLayout(version4, layoutId);
    Bytes data = u32(layoutId) + u32(static_cast<uint32_t>(vertices.size()));
    for (const SkinnedVertex& vertex : vertices)
        data += layout ? skinnedRecord(*layout, vertex) : Bytes(32, 0xCD);
    return chunk(version4 ? 3 : 7, data);
}

Bytes ogfSkinnedMeshV4(uint32_t layout, const std::vector<SkinnedVertex>& vertices, const std::vector<uint16_t>& indices)
{
    // The box from -1 to 1, the radius 1.8 and the texture and shader names are fixed for every
    // mesh written here.
    return ogfHeaderV4({-1, -1, -1}, {1, 1, 1}, 1.8f) + ogfTexture("act\\skin", "models\\model") +
           ogfSkinnedVertices(true, layout, vertices) + ogfIndicesV4(indices);
}

Bytes skeletonModelV4(const std::vector<Bytes>& meshes, const std::vector<BoneSpec>& bones, const Bytes& tail)
{
    // Uses ikData with its default arguments.
    return ogfHeaderV4({-1, -1, -1}, {1, 1, 1}, 1.8f) + children(9, meshes) + boneNames(bones) + ikData(bones) + tail;
}

Bytes motionParams(uint16_t version, const std::vector<BonePart>& parts,
                   const std::vector<MotionDefinitionSpec>& definitions)
{
    Bytes data = u16(version) + u16(static_cast<uint16_t>(parts.size()));
    for (const BonePart& part : parts) {
        data += cstr(part.name) + u16(static_cast<uint16_t>(part.bones.size()));
        for (const ListedBone& bone : part.bones)
            data += cstr(bone.name) + u32(bone.trackIndex);
    }
    data += u16(static_cast<uint16_t>(definitions.size()));
    for (const MotionDefinitionSpec& definition : definitions) {
        data += cstr(definition.name) + u32(definition.flags) + u16(definition.partOrBone) +
                u16(definition.motionIndex) + f32(definition.speed) + f32(definition.power) +
                f32(definition.accrue) + f32(definition.falloff);
        // Versions below 4 end each definition after falloff, with no marks.
        if (version < 4)
            continue;
        data += u32(static_cast<uint32_t>(definition.marks.size()));
        for (const MotionMark& mark : definition.marks) {
            // A mark name has no terminating zero; CR LF ends it.
            data += Bytes(mark.name.begin(), mark.name.end()) + Bytes{'\r', '\n'} +
                    u32(static_cast<uint32_t>(mark.intervals.size()));
            for (const auto& interval : mark.intervals)
                data += f32(interval.first) + f32(interval.second);
        }
    }
    return chunk(15, data);
}

// Builds the quaternion with its vector part negated and each component scaled by 32767 and
// rounded. Axis (0, 0, 1) with angle π/2 gives z = -23170 and w = 23170.
KeyQuat rotationKey(V3 axis, float angle)
{
    const float s = std::sin(angle / 2), c = std::cos(angle / 2);
    const auto stored = [](float value) { return static_cast<int16_t>(std::lround(value * 32767.0f)); };
    return KeyQuat{stored(-axis.x * s), stored(-axis.y * s), stored(-axis.z * s), stored(c)};
}

Bytes motionChunkData(const MotionSpec& motion)
{
    Bytes data = cstr(motion.exportedName) + u32(motion.frames);
    for (const TrackSpec& track : motion.tracks)
        data += trackBytes(track);
    return data + motion.trailing;
}

Bytes motionsChunk(const std::vector<MotionSpec>& motions)
{
    // Chunk 0 holds the motion count, and motion i goes in chunk i + 1.
    Bytes data = chunk(0, u32(static_cast<uint32_t>(motions.size())));
    for (uint32_t i = 0; i < motions.size(); ++i)
        data += chunk(i + 1, motionChunkData(motions[i]));
    return chunk(14, data);
}

// The motions chunk comes first, and the parameter bytes follow as given.
Bytes omfFile(const Bytes& params, const std::vector<MotionSpec>& motions) { return motionsChunk(motions) + params; }

}  // namespace writer
