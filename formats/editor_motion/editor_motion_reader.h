// Reader of the editor's motions: an .skl file is one chunk (id 0x1200)
// holding one motion record, an .skls file a u32 count and that many records
// back to back, and an object file's chunk 0x916 the same as an .skls.
//
// A record: strz name, u32 first and last frame (inclusive), f32 frames per
// second, u16 version (4 to 7), flags, bone part, speed, accrue, falloff,
// power, and its tracks: a bone name (none in version 4, whose tracks drive
// the bones by index), flags, and six envelopes of keys (value, time in
// seconds, shape and, but for stepped keys, seven quantised parameters).
// Version 7 adds marks, which are skipped.
//
// Every motion record becomes a Motion (editor = true) with a MotionSource of
// its own, since each record lists its own tracks; keyCount is the number of
// frames and keysPerSecond the stored rate, so posing and playback treat it
// like an OMF motion. An .skl motion is named after its file (lower case),
// keeping the stored name as its alias; .skls motions keep their stored
// names, lower-cased; a name repeated in one file gets "_1", "_2", ... .
//
// Nothing is trusted: every count is checked against the bytes that remain
// before anything is allocated, so a motion takes at most a few times the
// bytes it comes from. A record with a key shape or envelope behaviour the
// format does not have is left out with a warning, the others kept; a record
// cut short or of a version below 4 or above 7 ends the reading there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/byte_reader.h"
#include "model/load_report.h"
#include "model/model_container.h"
#include "model/skeleton.h"

namespace editor_motion {
constexpr uint32_t kSklChunk = 0x1200;
constexpr uint16_t kOldestVersion = 4;
constexpr uint16_t kNewestVersion = 7;
}  // namespace editor_motion

// Whether the file image is an .skl: its first chunk is 0x1200 and lies
// inside the file.
bool looksLikeSklFile(const uint8_t* bytes, size_t size);

// Whether a file name ends in .skl or .skls (any case); sets several for .skls.
bool isEditorMotionFileName(const std::string& name, bool& several);

// Where the motions of one file go: the skeleton, and what names them.
struct EditorMotionTarget {
    Skeleton* skeleton = nullptr;
    std::string label;  // names the file in warnings ("editor motion file PATH")
    std::string path;   // the sources' path; empty for an object's own motions
    std::string stem;   // an .skl motion's name: the file name without extension
};

// The motions of an .skl body (the 0x1200 chunk's data, one record).
bool readSklMotion(ByteReader data, const EditorMotionTarget& target, std::vector<std::string>& warnings,
                   std::string& problem);

// The motions of an .skls file or an object's chunk 0x916: a count and the
// records. False, with the reason, when not one record could be read.
bool readEditorMotionList(ByteReader data, const EditorMotionTarget& target, std::vector<std::string>& warnings,
                          std::string& problem);

// The motions of a whole .skl (several = false) or .skls file image.
bool readEditorMotionImage(const uint8_t* bytes, size_t size, bool several, const EditorMotionTarget& target,
                           std::vector<std::string>& warnings, std::string& problem);

// Sets trackToBone and applicable of an editor motion's source: by name, or
// by index for the unnamed tracks of version 4.
void mapEditorTracks(Skeleton& skeleton, const Motion& motion);

// Counts of an editor motion's keys by shape (index = shape, 0 to 5).
void countKeyShapes(const Motion& motion, uint64_t counts[6]);
