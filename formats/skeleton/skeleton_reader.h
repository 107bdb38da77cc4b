// The skeleton reader: bones, bind pose, bone links, motion references and
// embedded motions of an OGF model, and motion (OMF) files as files of their own.
//
// readSkeleton runs after the OGF walk of a version-4 or version-3 model and
// scans the file's top-level chunks itself. A model with a bone list (chunk
// 13) gets a skeleton: its bones with parents found by name, the bind pose
// from the IK data (16; 25 in version 3), the bone links of every mesh record
// whose vertex chunk has a skinned layout, and the motions: the references of
// chunk 19, else of chunk 24 (stored here, resolved by the loader, read by
// loadMotions), else the embedded motions of chunks 14 and 15, read now.
// Version 3 gets only what is known of it: bones, bind pose and the links of
// its 36-byte records. Whatever is odd or damaged in these chunks is a
// warning, and the model still loads, in its rest pose where need be.
#pragma once

#include "model/byte_reader.h"
#include "model/load_report.h"
#include "model/model_container.h"
#include "model/skeleton.h"

// False only when memory runs short (a failure in the report).
bool readSkeleton(const ModelFile& file, ModelContainer& model, LoadReport& report);

// What the first chunks of a file say about it being a motion file.
enum class MotionFileKind {
    None,       // not a motion file
    Motions,    // a motions chunk (14) followed by a motion params chunk (15)
    Scrambled,  // chunk ids 14 and 15 with bit 23 set: a custom engine's scrambled file
};
MotionFileKind motionFileKind(const uint8_t* bytes, size_t size);

// Reads a motion file into a container of its own (no meshes; a skeleton
// without bones holding the file's motions, source 0). Fails the load when
// its params cannot be read; a motion that cannot be decoded is a warning.
bool readMotionFile(const ModelFile& file, ModelContainer& model, LoadReport& report);

// Fills parentsFirst and rootCount of a skeleton whose bones have their
// parents: every parent before its children. A bone whose parents lead back
// to itself gets no parent, the loop cut where the walk met it again, with a
// warning.
void orderBonesParentsFirst(Skeleton& skeleton, LoadReport& report);
