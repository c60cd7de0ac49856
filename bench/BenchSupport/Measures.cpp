/*
 * Measures time, memory and processor use for the benchmarks. Memory figures come from the
 * kernel's accounting of this process, times from the steady clock. IterationSamples collects
 * milliseconds during the loop and turns them into counters through the free percentile() once
 * report() is called.
 */
#include "Measures.h"

#include <benchmark/benchmark.h>

#include <sys/mman.h>
#include <sys/resource.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace tavrin::bench {

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

long peakResidentKiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

bool resetPeakResident()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    // Flushed so that a write the kernel refuses shows in the stream's state before it is
    // returned.
    clear.flush();
    return bool(clear);
}

namespace {

// A figure in KiB from /proc/self/status, by its label ("VmHWM:"); -1 when it is not there.
long statusKiB(const std::string& label)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // Matches only at the start of the line; stol() then skips the blanks before the number
        // and stops at the unit after it.
        if (line.rfind(label, 0) == 0)
            return std::stol(line.substr(label.size()));
    }
    return -1;
}

} // namespace

long peakResidentSinceResetKiB()
{
    return statusKiB("VmHWM:");
}

void backMemory(std::size_t bytes)
{
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return;
    madvise(block, bytes, MADV_HUGEPAGE); // freed in whole huge pages, as an encoder's frames take them
    // One write per page is enough to have it backed; volatile keeps the compiler from dropping
    // writes that nothing reads.
    const long page = sysconf(_SC_PAGESIZE);
    for (std::size_t offset = 0; offset < bytes; offset += std::size_t(page))
        static_cast<volatile char*>(block)[offset] = 1;
    munmap(block, bytes);
}

long residentKiB()
{
    return statusKiB("VmRSS:");
}

double cpuSeconds(const rusage& usage)
{
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double processCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return cpuSeconds(usage);
}

void IterationSamples::add(double milliseconds)
{
    m_samples.push_back(milliseconds);
}

void IterationSamples::start()
{
    m_started = std::chrono::steady_clock::now();
}

void IterationSamples::record()
{
    // The start time is left as it was, so a second record() without start() measures from the
    // same moment.
    add(millisecondsSince(m_started));
}

double IterationSamples::percentile(double fraction) const
{
    // Qualified because the member's name hides the free function.
    return bench::percentile(m_samples, fraction);
}

void IterationSamples::report(benchmark::State& state, const std::string& prefix) const
{
    state.counters[prefix + "median_ms"] = percentile(0.5);
    state.counters[prefix + "p95_ms"] = percentile(0.95);
    state.counters[prefix + "max_ms"] = percentile(1);
}

// Takes the values by copy, so sorting leaves the caller's samples in their order. For 10, 20, 30,
// 40 and fraction 0.5 the position is 1.5, giving 20 + 10 * 0.5 = 25.
double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const double position = std::clamp(fraction, 0.0, 1.0) * double(values.size() - 1);
    const std::size_t below = std::size_t(std::floor(position));
    // At fraction 1 the position is the last index, and the cap keeps the upper neighbour inside
    // the vector.
    const std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (position - double(below));
}

} // namespace tavrin::bench
