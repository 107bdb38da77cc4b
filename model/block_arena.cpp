#include "model/block_arena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define MESHLARK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MESHLARK_ASAN 1
#endif
#endif
#ifdef MESHLARK_ASAN
#include <sanitizer/asan_interface.h>
#endif

// The head of each region, at its start.
struct ArenaRegion {
    ArenaRegion* older;
    size_t bytes;      // the whole mapping, head included
    size_t usedBytes;  // head and blocks; set when a newer region takes over
};

namespace {

constexpr size_t kAlignment = 16;
constexpr size_t kHugePage = size_t{2} << 20;
// Small models stay in small pages: a huge page is cleared whole, however
// little of it a load writes.
constexpr size_t kFirstRegion = size_t{256} << 10;
constexpr size_t kSmallestHugePageRegion = size_t{4} << 20;
constexpr size_t kLargestGrowth = size_t{64} << 20;
#ifdef MESHLARK_ASAN
constexpr size_t kRedZone = kAlignment;  // poisoned gap behind every block
#else
constexpr size_t kRedZone = 0;
#endif

constexpr size_t kHeadBytes = (sizeof(ArenaRegion) + kAlignment - 1) / kAlignment * kAlignment;

size_t roundUp(size_t value, size_t step) { return (value + step - 1) / step * step; }

void poison(void* bytes, size_t size)
{
#ifdef MESHLARK_ASAN
    ASAN_POISON_MEMORY_REGION(bytes, size);
#else
    (void)bytes;
    (void)size;
#endif
}

void unpoison(void* bytes, size_t size)
{
#ifdef MESHLARK_ASAN
    ASAN_UNPOISON_MEMORY_REGION(bytes, size);
#else
    (void)bytes;
    (void)size;
#endif
}

// An anonymous mapping of size bytes; a large one starts on a huge-page
// boundary (the kernel backs only whole, aligned 2 MiB with a huge page) and
// asks for huge pages where the kernel has them.
void* mapRegion(size_t size, bool hugePages)
{
    const size_t slack = hugePages ? kHugePage : 0;
    void* mapped = ::mmap(nullptr, size + slack, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    if (!hugePages)
        return mapped;
    const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = roundUp(start, kHugePage);
    if (aligned > start)
        ::munmap(mapped, aligned - start);
    if (const size_t tail = start + slack - aligned)
        ::munmap(reinterpret_cast<void*>(aligned + size), tail);
#ifdef MADV_HUGEPAGE
    ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(aligned);
}

// Regions double, so a model of N bytes of blocks maps about log2(N) of them.
size_t nextRegionSize(const BlockArena& arena, size_t needed)
{
    const size_t grown = std::clamp(arena.reservedBytes, kFirstRegion, kLargestGrowth);
    const size_t size = std::max(grown, needed + kHeadBytes);
    return size >= kSmallestHugePageRegion ? roundUp(size, kHugePage) : roundUp(size, 4096);
}

// A small region of a released arena, zeroed again, kept for the next model
// this thread loads: a batch of small loads (a folder check, a fuzzer) then
// maps, faults in and clears no fresh pages for each. Huge-page regions are
// never kept: they go back to the kernel whole.
struct SpareRegion {
    ArenaRegion* region = nullptr;

    ~SpareRegion()
    {
        if (region)
            ::munmap(region, region->bytes);
    }
};

thread_local SpareRegion tSpare;

void* takeSpareRegion(size_t& size)
{
    ArenaRegion* spare = tSpare.region;
    if (!spare || size >= kSmallestHugePageRegion || spare->bytes < size)
        return nullptr;
    tSpare.region = nullptr;
    size = spare->bytes;
    return spare;
}

// Keeps a small released region as the spare, in place of a smaller one, or
// unmaps it. Its blocks are unpoisoned already.
void keepOrUnmap(ArenaRegion* region, size_t usedBytes)
{
    const size_t bytes = region->bytes;
    const bool keep = bytes < kSmallestHugePageRegion && (!tSpare.region || tSpare.region->bytes < bytes);
    if (!keep) {
        ::munmap(region, bytes);
        return;
    }
    std::memset(reinterpret_cast<uint8_t*>(region) + kHeadBytes, 0, usedBytes - kHeadBytes);
    if (tSpare.region)
        ::munmap(tSpare.region, tSpare.region->bytes);
    tSpare.region = region;
}

bool addRegion(BlockArena& arena, size_t size)
{
    void* mapped = takeSpareRegion(size);
    if (!mapped)
        mapped = mapRegion(size, size >= kSmallestHugePageRegion);
    if (!mapped)
        return false;
    if (arena.newest)
        arena.newest->usedBytes = static_cast<size_t>(arena.next - reinterpret_cast<uint8_t*>(arena.newest));
    ArenaRegion* region = static_cast<ArenaRegion*>(mapped);
    *region = ArenaRegion{arena.newest, size, 0};
    arena.newest = region;
    arena.next = static_cast<uint8_t*>(mapped) + kHeadBytes;
    arena.end = static_cast<uint8_t*>(mapped) + size;
    arena.reservedBytes += size;
    return true;
}

}  // namespace

bool arenaReserve(BlockArena& arena, size_t bytes)
{
    return arena.newest || addRegion(arena, nextRegionSize(arena, bytes));
}

void* arenaAllocate(BlockArena& arena, size_t bytes)
{
    const size_t taken = roundUp(bytes + kRedZone, kAlignment);
    if (taken < bytes)
        return nullptr;
    if (!arena.next || static_cast<size_t>(arena.end - arena.next) < taken)
        if (!addRegion(arena, nextRegionSize(arena, taken)))
            return nullptr;
    uint8_t* block = arena.next;
    arena.next += taken;
    poison(block + bytes, taken - bytes);
    return block;
}

void releaseArena(BlockArena& arena)
{
    if (arena.newest)
        arena.newest->usedBytes = static_cast<size_t>(arena.next - reinterpret_cast<uint8_t*>(arena.newest));
    for (ArenaRegion* region = arena.newest; region;) {
        const ArenaRegion held = *region;
        // Whatever lies here next must not find the red zones' poison.
        unpoison(region, held.usedBytes);
        keepOrUnmap(region, held.usedBytes);
        region = held.older;
    }
    arena = BlockArena{};
}
