// Editor motion files as the programs meet them: given as the model, given
// with --motions beside a model, or lying in the model's own folder.
#pragma once

#include <string>
#include <vector>

#include "model/byte_reader.h"
#include "model/load_report.h"
#include "model/model_container.h"

// Reads an editor motion file image as a container of its own: no meshes, a
// skeleton without bones holding the file's motions. stem names an .skl
// motion (the file name without its extension; empty: the stored name).
// Fails the load when not one motion can be read.
bool readEditorMotionFile(const ModelFile& file, bool several, const std::string& stem, ModelContainer& model,
                          LoadReport& report);

// The file name without folder and extension.
std::string fileStem(const std::string& path);

// Adds the motions of an editor motion file (.skl or .skls, by its name) to
// the model's skeleton, after the motions of its references, which are read
// first (loadMotions). A compiled motion file (.omf) given instead is added
// as a reference's would be. With onlyNamingBones, a file none of whose tracks
// names a bone of the model is passed over without a word. Every problem is
// one warning; false when nothing was added.
bool addEditorMotionFile(ModelContainer& model, const std::string& path, bool onlyNamingBones,
                         std::vector<std::string>& warnings);

// The .skl and .skls files in the folder of a model (any case), by name.
std::vector<std::string> editorMotionFilesBeside(const std::string& modelPath);

// The viewer's editor motions for a model: those of the files given (each
// with a warning when it cannot be added), then, for an object file, those
// of the .skl and .skls files in its folder whose tracks name its bones.
void addEditorMotions(ModelContainer& model, const std::string& modelPath, const std::vector<std::string>& given,
                      std::vector<std::string>& warnings);
