// The walks over a whole OGF file: which chunks hold meshes and which byte
// ranges go to the mesh readers.
//
// walkOgfModel (versions 4 and 3) walks the top-level chunks. Inside a
// children chunk (childrenId: 9 in version 4, 17 in version 3), the chunks
// whose ids run 0, 1, 2, ... are meshes, each handed to readOgfMesh as its
// data range; a nested children chunk is entered the same way, up to 64
// levels deep. Every other chunk reaches readOgfMesh as a one-chunk range
// with its header. A damaged tail at the top level ends the walk (the model
// keeps what was read when that holds a mesh); damage inside a children
// chunk, or in a chunk the reader reads, fails the load.
//
// walkFixedLayoutModel walks a fixed-layout file: a mesh chunk after another,
// each handed to readFixedLayoutMesh.
#pragma once

#include <cstdint>

#include "model/byte_reader.h"
#include "model/load_report.h"
#include "model/model_container.h"

bool walkOgfModel(ModelFile& file, uint32_t childrenId, ModelContainer& model, LoadReport& report);

bool walkFixedLayoutModel(ModelFile& file, ModelContainer& model, LoadReport& report);
