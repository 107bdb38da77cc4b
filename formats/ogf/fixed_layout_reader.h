// Reader of the chunks of one fixed-layout OGF mesh (files whose first chunk
// is a 64-byte header chunk, or has id 9).
//
// readFixedLayoutMesh walks the chunks in [offset, offset + size) of the file.
// A texture chunk (2) opens a new mesh record with a texture entry of its own
// (entries are never shared); a vertex chunk (3) fills the current record from
// 32-byte records whatever layout id it names, and an index chunk (4) its
// indices. Every other chunk is passed over. No bounds, centre or radius are
// set, and the normals block is left at (0, 0, 0) for the loader's normal pass.
// Every chunk is consumed by its declared size; a chunk that runs past the
// range, or a count the bytes cannot back, fails the read with a reason. On
// success file.position is the end of the range.
#pragma once

#include <cstdint>

#include "model/byte_reader.h"
#include "model/load_report.h"
#include "model/model_container.h"

bool readFixedLayoutMesh(ModelFile& file, uint32_t offset, uint32_t size, ModelContainer& model,
                         LoadReport& report);
