#pragma once

#include <chrono>

struct rusage;

namespace tavrin::bench {

// Wall-clock milliseconds since `start`, for stages timed inside one benchmark iteration.
double millisecondsSince(std::chrono::steady_clock::time_point start);

// The peak resident memory of this process so far, in KiB (getrusage).
long peakResidentKiB();

// The processor time (user and system) a resource usage counts, in seconds.
double cpuSeconds(const rusage& usage);
// The processor time this process used so far (all threads), in seconds.
double processCpuSeconds();

} // namespace tavrin::bench
