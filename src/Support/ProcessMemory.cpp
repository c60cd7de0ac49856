#include "Support/ProcessMemory.h"

#include <algorithm>
#include <cstdlib> // defines __GLIBC__ where the C library is glibc
#include <new>

#include <sys/mman.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tavrin {

namespace {

// Four arenas. With two (the main thread's and one the others share) an edit's work on the pool, which allocates
// and frees the copies of an hour-long project, held the main thread's allocations up to 100 ms at a time in some
// runs: glibc hands arenas round-robin, so the main thread's often served a pool thread too. Four kept the main
// thread within a few milliseconds in every run, and hold nearly as little as two (about 30 MiB more at the
// self-test's peak).
static_assert(kAllocatorArenas >= 4);

// Blocks this large or larger are mapped for themselves and unmapped when freed. glibc raises its own bound to the
// largest block freed so far (a texture's zero fill, x264's frames): blocks below that then come from the heaps,
// which keep what was freed beneath their top, and each export's blocks stayed resident beside the next one's.
// Fixed at 4 MiB the self-test peaked 20-40 MiB lower (557-577 MiB against 583-608).
constexpr std::size_t kMappedBlock = std::size_t(4) << 20;
// Fixing the mapping bound also fixes the trim bound, at 128 KiB, and the heaps then hand their top back after
// nearly every large free: that cost half again the processor time. The heaps keep up to 32 MiB free at their top.
constexpr std::size_t kKeptFreeTop = std::size_t(32) << 20;

constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kLineAlignment = 64;

} // namespace

void settleAllocator()
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, kAllocatorArenas);
    mallopt(M_MMAP_THRESHOLD, int(kMappedBlock));
    mallopt(M_TRIM_THRESHOLD, int(kKeptFreeTop));
#endif
}

void releaseFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void LargeBufferFree::operator()(std::uint8_t* memory) const noexcept
{
    std::free(memory);
}

LargeBuffer allocateLargeBuffer(std::size_t bytes)
{
    const std::size_t alignment = bytes >= kHugePage ? kHugePage : kLineAlignment;
    if (bytes > std::size_t(-1) - alignment)
        throw std::bad_alloc();
    // aligned_alloc wants a size that is a multiple of the alignment.
    const std::size_t size = std::max((bytes + alignment - 1) / alignment * alignment, alignment);
    auto* memory = static_cast<std::uint8_t*>(std::aligned_alloc(alignment, size));
    if (!memory)
        throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
    if (alignment == kHugePage)
        madvise(memory, size, MADV_HUGEPAGE); // advice: memory without huge pages works the same
#endif
    return LargeBuffer(memory);
}

} // namespace tavrin
