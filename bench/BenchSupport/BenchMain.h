#pragma once

#include <functional>

namespace tavrin::bench {

// The body of a benchmark program's main(): the allocator settled as the application settles it, a QGuiApplication
// on the offscreen platform unless the environment names another (QPainter, fonts and the compositor need one),
// Google Benchmark's flags, `prepare` (fixtures made before any timing starts), then every registered benchmark.
// Returns the process's exit status.
int runBenchmarks(int argc, char** argv, const std::function<void()>& prepare = {});

// The same for a program that made its own application object: the allocator settled, Google Benchmark's flags,
// `prepare`, then every registered benchmark.
int runRegisteredBenchmarks(int argc, char** argv, const std::function<void()>& prepare = {});

} // namespace tavrin::bench
