#include "Support/ProcessMemory.h"

#include <cstdlib> // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tavrin {

namespace {

// Two arenas: the main thread's and one the others share. The threads that work per frame (decoding, drawing,
// encoding) take their frame buffers from pools or allocate them once, so they seldom wait for each other's
// allocations: an export and the self-test take no longer with two arenas than with one per thread.
constexpr int kArenas = 2;

} // namespace

void settleAllocator()
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, kArenas);
#endif
}

void releaseFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace tavrin
