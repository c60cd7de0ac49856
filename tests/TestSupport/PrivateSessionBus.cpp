#include "PrivateSessionBus.h"

#include <QCoreApplication>
#include <QProcessEnvironment>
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
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address);
    environment.insert(QStringLiteral("TAVRIN_TEST_CHILD"), test);
    process.setProcessEnvironment(environment);
    process.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + test });
    ASSERT_TRUE(process.waitForFinished(120000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(process.exitCode(), 0) << out.toStdString() << process.readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
}

bool isChildTest(const QString& test)
{
    return qEnvironmentVariable("TAVRIN_TEST_CHILD") == test;
}

} // namespace tavrin::test
