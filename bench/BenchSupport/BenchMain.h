#pragma once

#include <functional>

namespace tavrin::bench {

// The application is started by the `tavrin` command with the allocator's huge pages asked for; a benchmark program
// starts itself again the same way (once, with argv as given), so that its figures are the application's. The
// functions below do it first; a main() that takes arguments out of argv calls it before, so that the program
// started again is given them all.
void startAsTheApplicationStarts(char** argv);

// The body of a benchmark program's main(): the allocator settled as the application settles it, a QGuiApplication
// on the offscreen platform unless the environment names another (QPainter, fonts and the compositor need one),
// Google Benchmark's flags, `prepare` (fixtures made before any timing starts), then every registered benchmark.
// Returns the process's exit status.
int runBenchmarks(int argc, char** argv, const std::function<void()>& prepare = {});

// The same for a program that made its own application object: the allocator settled, Google Benchmark's flags,
// `prepare`, then every registered benchmark.
int runRegisteredBenchmarks(int argc, char** argv, const std::function<void()>& prepare = {});

} // namespace tavrin::bench
