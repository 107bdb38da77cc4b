// Reader of the chunks of one OGF mesh (versions 4 and 3).
//
// readOgfMesh walks the chunks in [offset, offset + size) of the file and fills
// the model container: a texture chunk opens a new mesh record (the current
// record is the last one opened, and stays current between calls), vertex,
// index, index-window and box chunks fill it. The container's formatTag says
// which generation's chunk ids apply. Every chunk is consumed by its declared
// size; content that needs more than that, a chunk that runs past the range,
// or a count the bytes cannot back fails the read with a reason in the report.
// On success file.position is the end of the range.
#pragma once

#include <cstdint>

#include "model/byte_reader.h"
#include "model/load_report.h"
#include "model/model_container.h"

bool readOgfMesh(ModelFile& file, uint32_t offset, uint32_t size, ModelContainer& model,
                 LoadReport& report);
