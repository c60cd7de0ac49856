#pragma once

#include <QStringList>

#include <functional>

namespace tavrin::test {

// Polls condition every 10 ms until it holds or timeoutSeconds passed; returns its last value. The time-out
// only bounds a failing wait, so it is long enough for a machine busy with parallel builds. For what a
// test cannot be told about (another process, a thread of the code under test); never a measure of speed.
bool waitFor(const std::function<bool()>& condition, double timeoutSeconds = 20);
// The same, turning the main thread's event loop meanwhile, for what arrives through it (queued calls, timers,
// future continuations on the main thread).
bool waitTurningEvents(const std::function<bool()>& condition, double timeoutSeconds = 20);

// Names of the threads of this process (from /proc/self/task/*/comm).
QStringList threadNames();

} // namespace tavrin::test
