#include "model/block_arena.h"

#include <sys/mman.h>
#include <time.h>

#include <algorithm>
#include <atomic>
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
    uint8_t* faultedInTo;  // pages below are faulted in; a small region's all count as such
    bool hugePages;        // pages faulted in from here on may be huge ones
};

namespace {

constexpr size_t kAlignment = 16;
constexpr size_t kHugePage = size_t{2} << 20;
// Small models stay in small pages: a huge page is cleared whole, however
// little of it a load writes.
constexpr size_t kFirstRegion = size_t{256} << 10;
constexpr size_t kSmallestHugePageRegion = size_t{4} << 20;
constexpr size_t kLargestGrowth = size_t{64} << 20;
// A warm huge page is faulted in in about 0.4 ms of CPU time, its 2 MiB in
// ordinary pages in about 1 ms. One that takes longer than this came cold:
// on a virtual machine that hands its free 2 MiB blocks back to the host,
// huge pages are taken from such blocks and each costs 5 to 7 ms.
std::atomic<int64_t> gColdHugePageNanoseconds{2'000'000};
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
// asks for huge pages where the kernel has them; hugePages then tells whether
// it has.
void* mapRegion(size_t size, bool& hugePages)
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
    hugePages = ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE) == 0;
    return reinterpret_cast<void*>(aligned);
}

int64_t threadCpuNanoseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// The rest of the region, from `from` on, is faulted in in ordinary pages.
void leaveOutHugePages(ArenaRegion& region, uint8_t* from, uint8_t* end)
{
    region.hugePages = false;
    if (from < end)
        ::madvise(from, static_cast<size_t>(end - from), MADV_NOHUGEPAGE);
}

// Faults in a large region's pages up to needed, one huge page's span at a
// time, before its readers write them: ordinary pages then come in without a
// fault for each 4 KiB, and each huge page is timed, so that the first cold
// one leaves huge pages out of the rest of the region. Where the kernel
// cannot fault in ahead (before Linux 5.14) no page can be timed: the region
// takes ordinary pages, faulted in as they are written.
void faultInUpTo(ArenaRegion& region, uint8_t* needed, uint8_t* end)
{
    while (region.faultedInTo < needed) {
        uint8_t* from = region.faultedInTo;
        uint8_t* to = std::min(from + kHugePage, end);
        const int64_t start = region.hugePages ? threadCpuNanoseconds() : 0;
        if (::madvise(from, static_cast<size_t>(to - from), MADV_POPULATE_WRITE) != 0) {
            region.faultedInTo = end;
            if (region.hugePages)
                leaveOutHugePages(region, from, end);
            return;
        }
        region.faultedInTo = to;
        if (region.hugePages &&
            threadCpuNanoseconds() - start > gColdHugePageNanoseconds.load(std::memory_order_relaxed))
            leaveOutHugePages(region, to, end);
    }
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
    const bool large = size >= kSmallestHugePageRegion;
    bool hugePages = large;
    void* mapped = takeSpareRegion(size);
    if (!mapped)
        mapped = mapRegion(size, hugePages);
    if (!mapped)
        return false;
    if (arena.newest)
        arena.newest->usedBytes = static_cast<size_t>(arena.next - reinterpret_cast<uint8_t*>(arena.newest));
    ArenaRegion* region = static_cast<ArenaRegion*>(mapped);
    // A small region is written as its blocks are: its pages come in as
    // they are first written.
    uint8_t* faultedInTo = static_cast<uint8_t*>(mapped) + (large ? 0 : size);
    *region = ArenaRegion{arena.newest, size, 0, faultedInTo, hugePages};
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
    faultInUpTo(*arena.newest, arena.next, arena.end);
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

int64_t setColdHugePageNanoseconds(int64_t nanoseconds)
{
    return gColdHugePageNanoseconds.exchange(nanoseconds);
}
