/*
 * Serialises editor motions into the byte layouts of versions 4 to 7. editorMotionRecord writes
 * the motion's header, whose fields after the version depend on whether it is 4, 5 or later, then
 * each track's bone name, flags and six envelopes through envelopeBytes and keyBytes, then, from
 * version 7, the marks. Versions below 6 store counts, flags and key parameters wide (u32, i32,
 * f32); 6 and up store them narrow (u8, u16, quantised u16). sklFile and objectOwnMotions wrap
 * records in chunks 0x1200 and 0x916, and sklsFile puts a count before them.
 */
#include "writers/editor_motion_writer.h"

#include <cmath>

namespace writer {

namespace {

Bytes keyBytes(const EditorKey& key, bool old)
{
    Bytes out = f32(key.value) + f32(key.time);
    if (old) {
        out += u32(key.shape);
        for (float p : key.parameters)
            out += f32(p);
        return out;
    }
    // From version 6 a stepped key (shape 4) stores no parameters, while the old layout always
    // stores all seven whatever the shape.
    out += u8(key.shape);
    if (key.shape != 4)
        for (float p : key.parameters)
            out += u16(quantisedParameter(p));
    return out;
}

Bytes envelopeBytes(const EditorEnvelope& envelope, bool old)
{
    Bytes out = old ? i32(envelope.pre) + i32(envelope.post) + u32(static_cast<uint32_t>(envelope.keys.size()))
                    : u8(envelope.pre) + u8(envelope.post) + u16(static_cast<uint16_t>(envelope.keys.size()));
    for (const EditorKey& key : envelope.keys)
        out += keyBytes(key, old);
    return out;
}

}  // namespace

uint16_t quantisedParameter(float value)
{
    // Maps [-32, 32] linearly onto [0, 65535], so 0 gives round(32767.5) = 32768 and 1 gives
    // round(33791.5) = 33792; values outside that range are clamped on the next line.
    const double u = std::round((double{value} + 32.0) * 65535.0 / 64.0);
    return static_cast<uint16_t>(u < 0 ? 0 : u > 65535 ? 65535 : u);
}

EditorTrack constantTrack(const std::string& bone, V3 offset, V3 angles)
{
    EditorTrack track;
    track.bone = bone;
    const float values[6] = {offset.x, offset.y, offset.z, angles.y, angles.x, angles.z};
    for (int c = 0; c < 6; ++c)
        track.channels[c].keys.push_back(EditorKey{values[c], 0, 4, {}});
    return track;
}

EditorMotion editorMotion(const std::string& name, uint32_t lastFrame, const std::vector<EditorTrack>& tracks)
{
    EditorMotion motion;
    motion.name = name;
    motion.lastFrame = lastFrame;
    motion.tracks = tracks;
    return motion;
}

Bytes editorMotionRecord(const EditorMotion& m)
{
    const bool old = m.version < 6;
    Bytes out = cstr(m.name) + u32(m.firstFrame) + u32(m.lastFrame) + f32(m.fps) + u16(m.version);
    const Bytes speeds = f32(m.speed) + f32(m.accrue) + f32(m.falloff) + f32(m.power);
    const uint32_t tracks = static_cast<uint32_t>(m.tracks.size());
    // Version 4 splits flag bits 0 and 1 into two bytes, version 5 widens flags and part to u32,
    // and later versions narrow flags to u8 and part and the track count to u16.
    if (m.version == 4)
        out += u32(m.part) + u8(m.flags & 1) + u8((m.flags >> 1) & 1) + speeds + u32(tracks);
    else if (m.version == 5)
        out += u32(m.flags) + u32(m.part) + speeds + u32(tracks);
    else
        out += u8(m.flags) + u16(m.part) + speeds + u16(static_cast<uint16_t>(tracks));
    for (const EditorTrack& track : m.tracks) {
        // Only version 5 and later store a bone name per track.
        if (m.version >= 5)
            out += cstr(track.bone);
        out += m.version >= 6 ? u8(track.flags) : u32(track.flags);
        for (const EditorEnvelope& envelope : track.channels)
            out += envelopeBytes(envelope, old);
    }
    if (m.version >= 7) {
        out += u32(static_cast<uint32_t>(m.marks.size()));
        for (const std::string& mark : m.marks) {
            Bytes name(mark.begin(), mark.end());
            // Each mark's name ends in CR LF rather than a zero byte, and is followed by a count
            // of 1 and the single interval 0 to 0.1.
            out += name + Bytes{'\r', '\n'} + u32(1) + f32(0) + f32(0.1f);
        }
    }
    return out;
}

Bytes sklFile(const EditorMotion& motion) { return chunk(0x1200, editorMotionRecord(motion)); }

Bytes sklsFile(const std::vector<EditorMotion>& motions)
{
    Bytes out = u32(static_cast<uint32_t>(motions.size()));
    for (const EditorMotion& motion : motions)
        out += editorMotionRecord(motion);
    return out;
}

Bytes objectOwnMotions(const std::vector<EditorMotion>& motions) { return chunk(0x916, sklsFile(motions)); }

}  // namespace writer
