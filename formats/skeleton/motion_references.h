// How a model finds its motions: the references it stores, where they
// resolve, and reading the motion files they name when first needed.
//
// A reference is a path under the meshes folder, with backslashes and
// without the .omf extension (actors\stalker_animation); ".omf" is appended
// and each component is looked up without regard to case (game_path.h). A
// reference ending in "\*.omf" names every .omf file of its folder, in name
// order. The meshes folders are those of the layers of game folders
// (model/game_folders.h): the model's own first (the one of the nearest
// folder above the model named gamedata, any case, else the nearest folder
// above it named meshes, or one the caller names), then each base game
// folder's; the first that holds a file gives it, and a folder's files are
// those of every layer, an earlier layer's file hiding a later one of the
// same name. References that lead out of the meshes folder (an absolute
// path, a ".." component) are refused.
//
// Resolving is cheap (a look-up per path component) and happens when the
// model loads; the motion files are read only by loadMotions, which a caller
// runs when it first needs the motions, so a model with fifty motion files
// opens as fast as one with none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/byte_reader.h"
#include "model/game_folders.h"
#include "model/model_container.h"
#include "model/skeleton.h"

// The items of a string reference chunk (19), counted as the game counts
// them: one per comma and one more when text follows the last comma; a
// doubled comma ends the count (so "a,,b" gives "a" and an empty item).
// Spaces and control bytes around each item are trimmed.
std::vector<std::string> readStringReferences(ByteReader data);

// The strings of a counted reference chunk (24). A chunk that ends before
// its count of strings gives the strings before the damage, with a warning.
std::vector<std::string> readCountedReferences(ByteReader data, std::vector<std::string>& warnings);

// The meshes folder for a model path as above, or "" when there is none.
// Relative to the working directory when modelPath is relative.
std::string meshesFolderFor(const std::string& modelPath);

// Resolves every reference of the skeleton in the layers of game folders
// (replacing any earlier resolution): each resolved file becomes a motion
// source, not read yet, that knows its layer. One warning for each reference
// that does not resolve.
void resolveMotionReferences(Skeleton& skeleton, const GameFolders& folders, std::vector<std::string>& warnings);

// The same under one meshes folder alone, as the model's own.
void resolveMotionReferences(Skeleton& skeleton, const std::string& meshesFolder,
                             std::vector<std::string>& warnings);

// Reads every motion source of the model not read yet, in reference order,
// appending their motions. A file that cannot be read is skipped with one
// warning naming it. Cheap to call again: sources read before are passed over.
void loadMotions(ModelContainer& model, std::vector<std::string>& warnings);

// The motions of an OMF file image into source `source` of the skeleton;
// label names the file in warnings. False, with the reason, when the file
// is no motion file this viewer reads (scrambled, no params, damaged params).
bool readMotionImage(const uint8_t* bytes, size_t size, uint32_t source, Skeleton& skeleton,
                     const std::string& label, std::vector<std::string>& warnings, std::string& problem);

// The bytes of a motion file (compiled or editor), read whole through the
// game-path helper; false, with the reason, for a file that is no regular
// file, cannot be read or is too large to be a motion file (256 MiB).
bool readMotionFileBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& problem);
