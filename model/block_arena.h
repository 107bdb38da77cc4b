// The geometry blocks of one model (vertices, normals, indices): carved one
// after another out of a few large anonymous mappings, and released all at
// once with the model.
//
// A big model's blocks take tens of megabytes. Asked of malloc one by one,
// each comes in fresh 4 KiB pages that the kernel clears and maps singly as
// a reader first writes them, one fault for each. Here they lie in regions
// that grow by doubling, and a large region's pages are faulted in ahead of
// its blocks, 2 MiB at a time, before the readers write them. They come as
// transparent huge pages while those are cheap: where the kernel has warm 2
// MiB blocks, 2 MiB are cleared and mapped at a time. A virtual machine that
// hands its free 2 MiB blocks back to its host gets them back cold, at
// several times the cost of ordinary pages; the first huge page that comes
// so dear leaves them out of the rest of its region, whose pages are then
// faulted in as ordinary ones, still ahead of the readers. Every block starts
// zeroed (the pages are fresh and never reused), and a block a reader drops
// is not reused: readers allocate a record's blocks once for each chunk they
// read, in proportion to its bytes, so what they drop stays in proportion to
// the file's size.
//
// A thread keeps the last small region it released, zeroed again, for its
// next model, so that a batch of small loads does not map fresh pages for
// each.
//
// In AddressSanitizer builds a poisoned gap follows every block, so a read
// past a block's end is caught as it would be behind a malloc block.
#pragma once

#include <cstddef>
#include <cstdint>

struct ArenaRegion;

// All zero is an arena holding nothing; its first block maps its first region.
struct BlockArena {
    uint8_t* next;         // first free byte of the newest region
    uint8_t* end;          // one past the newest region's last byte
    ArenaRegion* newest;   // the regions, newest first, chained through their heads
    size_t reservedBytes;  // address space of all regions together
};

// Maps the first region with room for at least bytes of blocks, when the
// arena has none yet: a loader that knows how much a file can hold asks once
// instead of growing region by region. Untouched, the room costs no memory.
// False when the kernel gives no address space (blocks are then asked again).
bool arenaReserve(BlockArena& arena, size_t bytes);

// A zeroed block of bytes (bytes > 0), 16-byte aligned; null when the kernel
// gives no more address space.
void* arenaAllocate(BlockArena& arena, size_t bytes);

// Unmaps every region; the arena is empty again.
void releaseArena(BlockArena& arena);

// The CPU time past which faulting in one huge page counts as cold: 2 ms,
// several times a warm one and twice its 2 MiB in ordinary pages. Tests set
// 0 to take the ordinary-page path everywhere. Returns the limit it replaces.
int64_t setColdHugePageNanoseconds(int64_t nanoseconds);
