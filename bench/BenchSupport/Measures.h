#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace benchmark {
class State;
}

struct rusage;

namespace tavrin::bench {

// Wall-clock milliseconds since `start`, for stages timed inside one benchmark iteration.
double millisecondsSince(std::chrono::steady_clock::time_point start);

// The peak resident memory of this process so far, in KiB (getrusage).
long peakResidentKiB();
// Starts the peak that peakResidentSinceResetKiB() reports from the memory resident now (Linux clear_refs);
// false where the kernel does not allow it.
bool resetPeakResident();
// The peak resident memory since resetPeakResident() (the process's VmHWM), in KiB; -1 when unknown.
long peakResidentSinceResetKiB();
// The memory resident now (the process's VmRSS), in KiB; -1 when unknown.
long residentKiB();

// Touches `bytes` of fresh memory and hands it back, so that a timed run that starts straight after finds that much
// of the machine's memory backed. On a virtual machine whose host reclaims the guest's free memory (virtio
// balloon free page reporting, two seconds after it is freed), the first touch of a page costs a fault on the host:
// about 100 MB/s on the test machine, seconds for an export's frames. Runs compared with each other each start
// after this, so that neither pays for it and neither finds the memory the other just freed.
void backMemory(std::size_t bytes);

// The processor time (user and system) a resource usage counts, in seconds.
double cpuSeconds(const rusage& usage);
// The processor time this process used so far (all threads), in seconds.
double processCpuSeconds();

// The times each iteration of one benchmark took, summarised beside Google Benchmark's mean: a benchmark adds one
// sample per iteration (or per event it measures inside one) and reports the median and the 95th percentile as
// counters, so a slow tail shows even when the mean looks fine.
class IterationSamples {
public:
    void add(double milliseconds);
    // Starts a sample now; record() adds the time since.
    void start();
    void record();

    std::size_t count() const { return m_samples.size(); }
    // The value below which `fraction` (0..1) of the samples lie, interpolated linearly between the two nearest
    // ranks (so the median of an even count is the mean of the two middle samples). 0 without samples.
    double percentile(double fraction) const;

    // Sets the counters <prefix>median_ms and <prefix>p95_ms (and <prefix>max_ms) on `state`.
    void report(benchmark::State& state, const std::string& prefix = {}) const;

private:
    std::vector<double> m_samples;
    std::chrono::steady_clock::time_point m_started;
};

// The same percentile of any set of values (see IterationSamples::percentile).
double percentile(std::vector<double> values, double fraction);

} // namespace tavrin::bench
