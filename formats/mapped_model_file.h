// A model file mapped read-only for one load, and what keeps a load safe
// when another program cuts the file short meanwhile.
//
// A mapped file that shrinks under a reader (a mod tool exporting it again, a
// sync client replacing it) turns every read of a page past its new end into
// SIGBUS. While a thread's mapping is guarded, such a fault in that mapping
// is caught: the pages from the faulting one to the
// mapping's end become zero pages, the read goes on, and the guard tells
// afterwards that the file was cut. The loader then throws that load away
// and loads the file again as it now is. A fault anywhere else goes on to
// whatever handled SIGBUS before, so real faults stay faults.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "model/load_report.h"

struct MappedModelFile {
    const uint8_t* bytes;  // null for an empty file: there is nothing to map
    size_t size;
    int descriptor;        // kept open for the load, to see whether the file changed
    time_t modifiedSeconds;
    long modifiedNanoseconds;
};

// Maps the file, or fails with the reason: it cannot be opened, is no regular
// file (a FIFO would block the open; it is refused before it is opened), or is
// too large for 32-bit offsets.
bool mapModelFile(const char* path, MappedModelFile& out, LoadReport& report);

// Whether the file is no longer the size it was mapped with, or was written
// to since.
bool modelFileChanged(const MappedModelFile& file);

void unmapModelFile(MappedModelFile& file);

// Guards the reads of the file's mapping on the calling thread, until
// endMappingGuard. Each thread has its own guard, for one mapping at a time.
// False when the guard cannot be set up (no signal handler could be
// installed); the reads are then unguarded, as they were without it.
bool guardMapping(const MappedModelFile& file);

// Ends the calling thread's guard; true when a read met a page the file no
// longer had.
bool endMappingGuard();
