// The model loader: turns a model file into a filled, checked model container.
//
// The kind of file is told by its first eight bytes (two u32: the first chunk
// id and its size); formatTag records it before any reader runs. The loader
// walks the file's top-level chunks and hands byte ranges to the readers of
// that kind, generates normals for the kinds that carry none, checks the
// container's invariants and sums totalIndices.
//
// A file that cannot be read whole as its kind gives no container and a
// one-line reason (naming the byte offset where the damage was found).
// Recoverable oddities give a container and warnings, one line each:
//   - a damaged tail at the top level (a chunk header cut off by the end of
//     the file, or a chunk the readers would pass over running past it) ends
//     the walk, and the model keeps what was read when that holds a mesh;
//   - a model that holds no triangles loads, with a warning.
// A skinned OGF model gets a skeleton (model/skeleton.h): bones, bind pose,
// bone links and motions; its motion references are resolved when the load
// is given a path, and the motion files they name are read only by
// loadMotions (formats/skeleton/motion_references.h). A motion file (.omf,
// a motions chunk followed by motion params) loads as a container of kind
// kFormatMotionFile without meshes, whose skeleton holds its motions; an
// editor motion file (.skl, told by its first chunk or its name; .skls, told
// by its name only, when the load has a path) loads alike as
// kFormatEditorMotionFile (formats/editor_motion/). Skinned object files get
// their skeleton from the object reader.
// Children chunks nested deeper than 64 levels fail the load. Compressed
// object files (first id 0x80007777) are expanded in memory and read as
// object files (formatTag 0x7777). Nothing is printed here, and there is no
// global state: loads may run at once in several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/model_container.h"

struct LoadResult {
    ModelHandle model;  // null when the load failed
    std::string failure;
    std::vector<std::string> warnings;
    // The kind the first eight bytes name (a formatTag value), also when the
    // load failed later; 0 when they name no kind this viewer reads.
    uint32_t formatTag = 0;
};

// What a load may be told besides the path.
struct LoadOptions {
    // The folder the model's motion references resolve under; empty: the
    // meshes folder of the nearest gamedata (or meshes) folder above the model.
    std::string meshesFolder;
    // Base game folders the references also resolve under, after the
    // model's own (model/game_folders.h).
    std::vector<std::string> baseGamedata;
};

LoadResult loadModel(const char* path);
LoadResult loadModel(const char* path, const LoadOptions& options);

// The same for a file image already in memory (bytes of size bytes).
LoadResult loadModelFromBytes(const uint8_t* bytes, size_t size);

// Whether a file name names a model file: it ends in .ogf, .object or .msh,
// in any letter case.
bool isModelFileName(const std::string& name);

// Short human name of a formatTag ("OGF version 4", ...).
const char* formatName(uint32_t formatTag);
