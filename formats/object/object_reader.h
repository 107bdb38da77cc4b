// Reader of object files: one chunk (id 0x7777) whose data holds a meshes
// chunk (0x910), with one child chunk per mesh, and a surfaces chunk (0x905,
// 0x906 or 0x907) that gives each surface its texture and shader.
//
// walkObjectFile walks the first chunk's sub-chunks: every child of a meshes
// chunk whose id runs 0, 1, 2, ... is read as a mesh, then the surfaces chunk
// ends the walk. A damaged meshes or surfaces chunk fails the load. When the
// walk meets the end of the object chunk, a chunk header cut off by it, or a
// chunk of another kind that runs past it, before the surfaces chunk, the
// meshes read so far load without textures and with a warning; with no mesh
// read the load fails. An object chunk that declares more bytes than the file
// holds is read as far as the file goes.
//
// readObjectChunks reads the chunks in [offset, offset + size). Over a mesh
// it builds one mesh record per surface the mesh uses: positions, faces,
// vertex references, surface faces and vertex maps make each record's own
// vertex list, equal vertices merged, indexed by 16-bit indices. Over the
// surfaces chunk it attaches a texture entry to every record by its surface
// name and releases the records' surface names. Normals are left at (0, 0, 0)
// for the loader's normal pass; y of positions and box centres is negated.
//
// Skinned objects: the bones (chunk 0x921, or the older 0x913) come after the
// surfaces chunk and are read by a walk of their own over the object chunk;
// each vertex gets the bones whose weight maps its vertex reference lists,
// the four largest weights kept and renormalised. The motion references
// (0x924, or the counted 0x926) are stored as an OGF's are and resolved by
// the loader; an object without references keeps its own motions (0x916).
// Anything odd or damaged there is a warning, and the model still loads, in
// its rest pose where need be.
//
// Nothing is trusted: a chunk that needs a table an earlier chunk should have
// filled (positions, faces, vertex references), an index past its table, a
// name longer than the format allows, chunk sizes that do not add up, or a
// record needing more than 65,536 vertices fails the read with a reason.
#pragma once

#include <cstdint>

#include "model/byte_reader.h"
#include "model/load_report.h"
#include "model/model_container.h"

bool walkObjectFile(ModelFile& file, ModelContainer& model, LoadReport& report);

// A compressed object file (first chunk id 0x80007777): the chunk's data is a
// u32 expanded size and an LZHUF stream (formats/object/lzhuf.h). The expanded data is
// read exactly as the data of a 0x7777 chunk; offsets in reasons and warnings
// about it are offsets in the expanded data, and say so. An expanded size the
// stream cannot make is refused before anything is allocated.
bool walkCompressedObjectFile(ModelFile& file, ModelContainer& model, LoadReport& report);

namespace object {
struct ObjectWeights;
}

// With weights, the vertex weights of the meshes are gathered there.
bool readObjectChunks(ModelFile& file, uint32_t offset, uint32_t size, ModelContainer& model,
                      LoadReport& report, object::ObjectWeights* weights = nullptr);
