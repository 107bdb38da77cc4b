// Readers of the two "orion msh" variants. Each file holds one mesh with one
// texture, so each reader fills mesh record 0 and texture entry 0.
//
// readMshStringHeader (first u32 0x5344000E): counted-string header items,
// then the indices, the vertex count, positions, normals and u/v. Positions
// are scaled by 0.1; the texture name is the path's file name without its
// extension. Triangles keep the file's winding.
//
// readMshFixedHeader (first u32 0x101): a 104-byte header with the triangle and
// vertex counts, then positions, normals, triangles, u/v and a tail that holds
// the texture file name. Positions are scaled by 0.01, every triangle a, b, c
// is stored as c, b, a, and the shader is "default".
//
// Both store y of positions and normals negated. A count that promises more
// bytes than the file holds, or more vertices than 16-bit indices reach, fails
// the read with a reason in the report.
#pragma once

#include "model/byte_reader.h"
#include "model/load_report.h"
#include "model/model_container.h"

bool readMshStringHeader(ModelFile& file, ModelContainer& model, LoadReport& report);
bool readMshFixedHeader(ModelFile& file, ModelContainer& model, LoadReport& report);

// Where the texture name lies in a first-variant texture path: between the last
// backslash (or the start) and the last dot behind it (or the end).
void mshNameInPath(const char* path, size_t length, size_t& start, size_t& end);

// Where the texture name lies in a second-variant tail: the zero-terminated
// name around the first ".dds", without its last four characters; the name
// starts at the tail's start and ends at its end where no zero byte bounds it.
// Without ".dds" the name is empty (start == end).
void mshNameInTail(const char* tail, size_t length, size_t& start, size_t& end);
