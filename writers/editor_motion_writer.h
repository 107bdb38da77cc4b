// A writer of editor motions: .skl files (chunk 0x1200 holding one motion
// record), .skls files (a count and the records) and an object's own motions
// chunk (0x916), laid out byte for byte as the editor writes them,
// for versions 4 to 7.
//
//   EditorMotion motion = editorMotion("reload", 10, {constantTrack("root", {0, 1, 0}, {0, 0, 0})});
//   Bytes file = sklFile(motion);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "writers/model_writer.h"

namespace writer {

// A key: value (metres or radians), time in seconds, shape (4 stepped), and
// for every other shape seven quantised parameters: tension, continuity,
// bias, p0 ... p3 (versions 4 and 5 store them as f32).
struct EditorKey {
    float value = 0;
    float time = 0;
    uint8_t shape = 4;
    float parameters[7] = {0, 0, 0, 0, 0, 0, 0};
};

struct EditorEnvelope {
    uint8_t pre = 1, post = 1;  // 1: constant
    std::vector<EditorKey> keys;
};

// Channels: offset x, y, z, angle y, angle x, angle z.
struct EditorTrack {
    std::string bone;
    uint8_t flags = 0;
    EditorEnvelope channels[6];
};

struct EditorMotion {
    std::string name;
    uint32_t firstFrame = 0, lastFrame = 0;
    float fps = 30;
    uint16_t version = 6;
    uint8_t flags = 0;
    uint16_t part = 0xFFFF;
    float speed = 1, accrue = 2, falloff = 2, power = 1;
    std::vector<EditorTrack> tracks;
    std::vector<std::string> marks;  // version 7: names, each with one interval
};

// The stored u16 of a parameter (u · 64 / 65535 − 32 reads it back).
uint16_t quantisedParameter(float value);

// A track whose six channels hold one key each at time 0: the offset and the
// angles (x, y, z), stored as channels 3 = y, 4 = x, 5 = z.
EditorTrack constantTrack(const std::string& bone, V3 offset, V3 angles);

EditorMotion editorMotion(const std::string& name, uint32_t lastFrame, const std::vector<EditorTrack>& tracks);

Bytes editorMotionRecord(const EditorMotion& motion);
Bytes sklFile(const EditorMotion& motion);
Bytes sklsFile(const std::vector<EditorMotion>& motions);
// An object's own motions (0x916): the .skls layout in a chunk.
Bytes objectOwnMotions(const std::vector<EditorMotion>& motions);

}  // namespace writer
