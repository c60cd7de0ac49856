#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tavrin {

// How the process's allocator holds memory. glibc gives a thread that finds the arenas busy an arena of its own,
// up to eight per core, and memory freed in one arena serves only the threads that use it: with the decoders',
// encoder's, renderer's and pools' threads, what one export freed stayed resident beside what the next one took.

// The arenas settleAllocator() leaves to all threads.
inline constexpr int kAllocatorArenas = 4;

// Bounds the allocator's arenas to a few shared by all threads, and has every block of 4 MiB or more mapped for
// itself and handed back to the system when freed. Call once at the start of main(), before any thread allocates.
// Does nothing where the allocator has no such settings. A block that large taken and freed every frame is
// therefore mapped and touched afresh each time (an 8 MB picture cost 5-6 ms instead of about 1): per-frame
// pictures come from pools (the grabber's shared-memory segments, the frame source's conversion buffer).
void settleAllocator();

// Hands the memory the allocator holds free back to the system: the free pages of every arena, the main heap's
// top included. Called when a heavy phase ends (an export): without it a process that exported once stays near
// that export's peak. Safe from any thread; it takes each arena's lock in turn, so it may briefly wait for
// another thread's allocation.
void releaseFreedMemory();

// Memory for a large picture written whole (a decoded frame converted for upload), aligned to 64 bytes. The system
// hands fresh memory over page by page as it is first touched, and on some machines (virtual ones especially) each
// 4 KiB page costs microseconds: the first 1080p frame's 8 MB took 30-35 ms to touch. A buffer of 2 MiB or more is
// therefore aligned to 2 MiB and offered the kernel's huge pages, which touched the same 8 MB in 1-15 ms here;
// where huge pages are off the advice is ignored. Not zeroed.
struct LargeBufferFree {
    void operator()(std::uint8_t* memory) const noexcept;
};
using LargeBuffer = std::unique_ptr<std::uint8_t[], LargeBufferFree>;
LargeBuffer allocateLargeBuffer(std::size_t bytes);

} // namespace tavrin
