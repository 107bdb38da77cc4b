/*
 * Walks the top-level chunk headers and records the first chunk of each id below 32. Chunks with
 * larger ids are passed over but not recorded.
 */
#include "formats/skeleton/top_level_chunks.h"

#include "model/chunk_walk.h"

TopLevelChunks scanTopLevelChunks(const uint8_t* bytes, size_t size, uint32_t cutId)
{
    TopLevelChunks chunks;
    ByteReader scan{bytes, 0, size};
    ChunkHeader header;
    while (readChunkHeader(scan, header)) {
        const uint32_t id = plainChunkId(header.id);
        ByteReader data;
        const bool whole = takeRange(scan, header.size, data);
        if (!whole) {
            if (id != cutId)
                break;
            // This keeps the overrunning chunk's data from the current position to the end of the
            // file.
            data = ByteReader{bytes, scan.pos, size};
        }
        if (id < TopLevelChunks::kIds && !chunks.present[id]) {
            chunks.present[id] = true;
            chunks.data[id] = data;
            chunks.cut[id] = !whole;
        }
        // An overrunning chunk ends the scan even when it is kept, since no header can follow it.
        if (!whole)
            break;
    }
    return chunks;
}
