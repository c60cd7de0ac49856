#include "PrivateSessionBus.h"

#include <gtest/gtest.h>

namespace tavrin::test {

PrivateSessionBus::PrivateSessionBus()
{
    m_daemon.start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
    if (!m_daemon.waitForStarted(10000) || !m_daemon.waitForReadyRead(10000))
        return;
    address = QString::fromUtf8(m_daemon.readLine()).trimmed();
}

PrivateSessionBus::~PrivateSessionBus()
{
    m_daemon.terminate();
    m_daemon.waitForFinished(5000);
}

void expectChildPasses(const PrivateSessionBus& bus, const QString& test)
{
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
    expectChildPasses(test, { QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + bus.address });
}

} // namespace tavrin::test
