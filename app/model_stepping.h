// N and P: the next and the previous model file of the shown model's folder.
//
// The folder's model files are those whose names end in .ogf, .object or
// .msh, in any letter case, that are regular files (or links to them), in the
// byte order of their names, wrapping at both ends. The step starts from the
// file N or P last opened, whether it loaded or not, so that the next N goes
// on past a file that fails; the folder is read afresh at every step.
#pragma once

#include <string>
#include <vector>

#include "app/viewer.h"

// The folder part of a path as given, up to and including its last slash or
// backslash; empty for a bare file name.
std::string folderOf(const std::string& path);

// The names of the model files in the folder (a game path; empty: the working
// directory), sorted. Empty, with a reason, when the folder cannot be read.
std::vector<std::string> modelFilesIn(const std::string& folder, std::string& problem);

// The name after (step 1) or before (step -1) current among the sorted names,
// wrapping; current need not be among them. Empty when there are none.
std::string steppedName(const std::vector<std::string>& names, const std::string& current, int step);

// Opens the next (1) or previous (-1) model with the usual console lines. A
// model that loads replaces the shown one: the scene mesh, textures,
// materials and shading are made anew, walk mode keeps going on the new
// model's collision data, F's view frames it and the caption names it. One
// that fails leaves the shown model as it is, with its reason on standard
// error.
void stepModel(Viewer& viewer, int step);
