// The top-level chunks of an OGF model or an OMF file, found the way the
// game finds them: scanning from the start, jumping 8 + size bytes at a time,
// ids compared with bit 31 cleared, the first chunk of an id winning.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/byte_reader.h"

struct TopLevelChunks {
    static constexpr uint32_t kIds = 32;  // the ids of interest are all below this
    bool present[kIds] = {};
    ByteReader data[kIds] = {};
    bool cut[kIds] = {};  // declared more bytes than the file holds, and cut at its end
};

// A cutId that names no chunk: every chunk that overruns the file ends the scan unread.
constexpr uint32_t kNoChunkToCut = 0xFFFFFFFFu;

// Scans [0, size). A chunk whose size runs past the end of the file ends the
// scan; when its id is cutId it is kept, cut at the end of the file (a real
// IK chunk declares 9 bytes too many, and its records are all there).
TopLevelChunks scanTopLevelChunks(const uint8_t* bytes, size_t size, uint32_t cutId);
