#pragma once

namespace tavrin {

// How the process's allocator holds memory. glibc gives a thread that finds the arenas busy an arena of its own,
// up to eight per core, and memory freed in one arena serves only the threads that use it: with the decoders',
// encoder's, renderer's and pools' threads, what one export freed stayed resident beside what the next one took.

// The arenas settleAllocator() leaves to all threads.
inline constexpr int kAllocatorArenas = 4;

// Bounds the allocator's arenas to a few shared by all threads. Call once at the start of main(), before any
// thread allocates. Does nothing where the allocator has no such setting.
void settleAllocator();

// Hands the memory the allocator holds free back to the system: the free pages of every arena, the main heap's
// top included. Called when a heavy phase ends (an export): without it a process that exported once stays near
// that export's peak. Safe from any thread; it takes each arena's lock in turn, so it may briefly wait for
// another thread's allocation.
void releaseFreedMemory();

} // namespace tavrin
