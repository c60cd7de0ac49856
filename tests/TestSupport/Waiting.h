#pragma once

#include <QStringList>

#include <functional>

namespace tavrin::test {

// Polls condition every 10 ms until it holds or timeoutSeconds passed; returns its last value. For what a
// test cannot be told about (another process, a thread of the code under test); never a measure of speed.
bool waitFor(const std::function<bool()>& condition, double timeoutSeconds = 5);

// Turns the calling thread's event loop (main-thread work, queued signals, timers) until condition holds or
// timeoutSeconds passed; returns its last value. Never a measure of speed.
bool spinUntil(const std::function<bool()>& condition, double timeoutSeconds = 5);

// Names of the threads of this process (from /proc/self/task/*/comm).
QStringList threadNames();

} // namespace tavrin::test
