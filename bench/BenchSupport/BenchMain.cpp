/*
 * Brings a benchmark process into the application's starting state, then hands it to Google
 * Benchmark. The restart comes first, since whatever was done before it would be lost.
 */
#include "BenchMain.h"

#include "Support/HugePageStart.h"
#include "Support/ProcessMemory.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <utility>

namespace tavrin::bench {

void startAsTheApplicationStarts(char** argv)
{
    static bool started = false;
    // runBenchmarks() and runRegisteredBenchmarks() both call this, so the flag makes the second
    // call return at once.
    if (std::exchange(started, true) || handOnUsersEnvironment() || !askForHugePages())
        return;
    // execv() returns only when it fails; the benchmarks then run in this process.
    execv("/proc/self/exe", argv);
    handOnUsersEnvironment();
}

int runBenchmarks(int argc, char** argv, const std::function<void()>& prepare)
{
    startAsTheApplicationStarts(argv);
    settleAllocator(); // as the application does, so that memory figures are the application's
    // Must be set before the QGuiApplication below is constructed, which picks its platform then.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return runRegisteredBenchmarks(argc, argv, prepare);
}

int runRegisteredBenchmarks(int argc, char** argv, const std::function<void()>& prepare)
{
    startAsTheApplicationStarts(argv);
    settleAllocator();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (prepare)
        prepare();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace tavrin::bench
