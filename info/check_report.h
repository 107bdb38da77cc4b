// The two forms of a folder check's account (folder_check.h).
//
// For people: one line per problem, "PATH: REASON", "PATH: warning: ...",
// "PATH: texture NAME: REASON", in the order of the paths; then a table of
// the files of each kind (the kind the first eight bytes name), how many
// loaded and failed, and their meshes, vertices and triangles; then the
// distinct textures referenced, found, missing and damaged.
//
// For scripts: one JSON object, {"files": [...], "totals": {...}}, with the
// same accounts.
#pragma once

#include <string>

#include "info/folder_check.h"

std::string humanReport(const FolderCheck& check);
std::string jsonReport(const FolderCheck& check);
