// The two forms of a folder check's account (folder_check.h).
//
// For people: one line per problem of a model that is not about a single
// texture or motion reference, "PATH: REASON", "PATH: warning: ...", in the
// order of the paths (with verbose, every line of every model, those about
// textures and motion references and the files found in other layers too);
// then a table of the files of each kind (the kind the first eight bytes
// name), how many loaded and failed, and their meshes, vertices and
// triangles; the distinct textures referenced, found, missing and damaged;
// and the groups: each missing texture, damaged texture and unresolved
// motion reference once, with the number of models that name it and up to
// three of them, most used first; the files found in each layer other than
// the models' own; a line of counts per game folder.
//
// For scripts: one JSON object, {"files": [...], "totals": {...}, "groups":
// {...}}, with every detail.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "info/folder_check.h"

// Models listed by name in a group line; the JSON lists them all.
constexpr size_t kModelsNamedInAGroup = 3;

// One texture or reference and the models that name it (paths, in path order).
struct ProblemGroup {
    std::string subject;  // as the first model names it
    std::string detail;   // why, for a damaged texture (as the first model's lookup found it)
    std::vector<std::string> models;
};

// Files found in one layer other than the models' own.
struct LayerCount {
    std::string layer;
    uint64_t textures = 0, motionFiles = 0;  // distinct files
};

// One game folder: the models' own gamedata folder, else the folder holding them.
struct FolderCount {
    std::string folder;
    uint64_t files = 0, loaded = 0, failed = 0;
    uint64_t missingTextures = 0, damagedTextures = 0, unresolvedReferences = 0;  // distinct, any case
};

struct CheckGroups {
    std::vector<ProblemGroup> missingTextures, damagedTextures, unresolvedReferences;  // most used first
    std::vector<LayerCount> layers;  // in the order the layers were met
    std::vector<FolderCount> folders;  // by folder
};

// Gathers the groups; textures and references that differ only in letter
// case are one, as the game's file system takes them.
CheckGroups groupProblems(const FolderCheck& check);

std::string humanReport(const FolderCheck& check, bool verbose = false);
std::string jsonReport(const FolderCheck& check);

// Every line of text cut to columns characters (UTF-8 sequences counted as
// one), ending in "..." where it was cut: for a terminal, where long lines
// would wrap.
std::string cutLinesTo(const std::string& text, size_t columns);
