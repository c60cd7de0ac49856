#pragma once

#include "TestSupport/ChildTest.h"

#include <QString>

#include <sys/types.h>

namespace tavrin::test {

// The session bus address of a program that must use no bus. No library connects to it, and unlike an unset
// address it keeps libdbus from starting a bus of its own on the X display (its X11 autolaunch, with dbus-x11),
// which would outlive the test and write into the home.
inline constexpr const char* kNoSessionBus = "disabled:";

// A session bus of the test's own (dbus-daemon), stopped with it, also when the test program dies or is killed.
// `address` is empty when the daemon did not start.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    QString address;

private:
    pid_t m_pid = -1;
};

// A process connects to its session bus once, so a test that needs a bus of its own runs its body as a child
// (expectChildPasses) whose session bus is `bus`.
void expectChildPasses(const PrivateSessionBus& bus, const QString& test);

} // namespace tavrin::test
