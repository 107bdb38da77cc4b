// Reader of motions: a motion params chunk (15) and a motions chunk (14),
// as an OMF file or an OGF model holds them.
//
// The params are read first: the bone parts give the track table (each bone
// name with its track index; the tracks of every motion are stored in
// increasing track index) and the motion definitions give each motion its
// name, flags and speed. The i-th definition is paired with motion sub-chunk
// i + 1, by position; the name stored in the motion itself is never used.
// Each motion holds exactly one track per listed bone; whatever follows the
// last track in its chunk is ignored. Key checksums are never checked.
//
// Every count is checked against the bytes that remain before anything is
// allocated for it, so a motion's keys take at most a few times the bytes
// they come from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/byte_reader.h"
#include "model/skeleton.h"

// Reads one source's motions into skeleton.motions (source index `source`,
// whose MotionSource gets its track table and, when the skeleton has bones,
// the bone each track drives). `label` names the source in warnings ("motion
// file PATH"). A motion that cannot be decoded is left out with a warning;
// the others are kept. Returns false, with the reason in problem, when the
// params cannot be read: then no motion of the source is kept.
// paramsCutShort tells that the params chunk was cut off by the end of the
// file (the params are a motion file's last chunk): then the definitions read
// whole before the cut are kept, their motions read, and a warning says how
// many were left out; the bone parts must still be whole.
bool readMotionSource(ByteReader params, ByteReader motions, uint32_t source, Skeleton& skeleton,
                      const std::string& label, std::vector<std::string>& warnings, std::string& problem,
                      bool paramsCutShort = false);

// Sets trackToBone and applicable of a source from its track table and the
// skeleton's bones (names compared without regard to ASCII case; a bone
// driven by two tracks keeps the first).
void mapTracksToBones(const Skeleton& skeleton, MotionSource& source);
