#include "Support/ProcessMemory.h"

#include <cstdlib> // defines __GLIBC__ where the C library is glibc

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

} // namespace

void settleAllocator()
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, kAllocatorArenas);
#endif
}

void releaseFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace tavrin
