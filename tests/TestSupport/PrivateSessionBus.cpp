/*
 * Starts a dbus-daemon, learns its address through a pipe, and hands that address to child tests
 * in their environment.
 */
#include "PrivateSessionBus.h"

#include "TestSupport/ChildProcess.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

namespace tavrin::test {

PrivateSessionBus::PrivateSessionBus()
{
    int addressPipe[2];
    if (pipe(addressPipe) != 0)
        return;
    // Started beside the test, not detached, so that a test program killed on a timeout takes its bus along.
    m_pid = spawnWithTheTest({ QStringLiteral("dbus-daemon"), QStringLiteral("--session"), QStringLiteral("--nofork"),
                                 QStringLiteral("--print-address=%1").arg(addressPipe[1]) },
        addressPipe[1]);
    // With the test's own write end closed, a daemon that dies early ends the read at once instead
    // of using up the timeout.
    close(addressPipe[1]);
    QByteArray line;
    pollfd readable { addressPipe[0], POLLIN, 0 };
    char next = 0;
    // The 10 s limit applies to each byte, not to the whole line.
    while (m_pid > 0 && !line.endsWith('\n') && poll(&readable, 1, 10000) > 0 && read(addressPipe[0], &next, 1) == 1)
        line.append(next);
    close(addressPipe[0]);
    // Only a complete line counts; a partial address is dropped.
    if (line.endsWith('\n'))
        address = QString::fromUtf8(line).trimmed();
}

PrivateSessionBus::~PrivateSessionBus()
{
    endChild(m_pid);
}

void expectChildPasses(const PrivateSessionBus& bus, const QString& test)
{
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
    expectChildPasses(test, { QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + bus.address });
}

} // namespace tavrin::test
