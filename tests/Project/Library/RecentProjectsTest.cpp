#include "Project/RecentProjects.h"
#include "TestSupport/Printers.h"
#include "TestSupport/StartGate.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

using namespace tavrin;
using namespace tavrin::test;

// Two processes adding to one recent list at the same moment (two Tavrins, or Tavrin and an automation on the
// user's settings) keep every path either added.
TEST(RecentProjects, TwoProcessesAddingAtOnceKeepEveryPath)
{
    QTemporaryDir folder;
    const QString settings = folder.filePath(QStringLiteral("Tavrin.conf"));
    constexpr int kEach = RecentProjects::limit / 2;
    StartGate gate;
    std::vector<std::unique_ptr<QProcess>> adders;
    for (const char* name : { "first", "second" }) {
        adders.push_back(gate.startChild(QStringLiteral("RecentProjects.DISABLED_ChildAdds"),
            { QStringLiteral("TAVRIN_RECENT_FILE=") + settings,
                QStringLiteral("TAVRIN_RECENT_PREFIX=") + folder.filePath(QLatin1String(name)),
                QStringLiteral("TAVRIN_RECENT_COUNT=%1").arg(kEach) }));
    }
    ASSERT_TRUE(gate.openWhenReady(adders));
    for (const std::unique_ptr<QProcess>& adder : adders) {
        ASSERT_TRUE(adder->waitForFinished(60000));
        EXPECT_EQ(adder->exitCode(), 0);
    }
    QStringList urls = RecentProjects(settings).urls();
    urls.sort();
    QStringList expected;
    for (const char* name : { "first", "second" }) {
        for (int i = 0; i < kEach; ++i)
            expected.append(folder.filePath(QStringLiteral("%1-%2.tavrin").arg(QLatin1String(name)).arg(i)));
    }
    EXPECT_EQ(urls, expected);
}

// This program run again as one of the processes above: once the start gate opens, makes and adds the bundles
// <TAVRIN_RECENT_PREFIX>-<n>.tavrin one by one to the recent list in TAVRIN_RECENT_FILE.
TEST(RecentProjects, DISABLED_ChildAdds)
{
    const QString settings = qEnvironmentVariable("TAVRIN_RECENT_FILE");
    if (settings.isEmpty())
        GTEST_SKIP() << "runs only as a child of TwoProcessesAddingAtOnceKeepEveryPath";
    const QString prefix = qEnvironmentVariable("TAVRIN_RECENT_PREFIX");
    const int count = qEnvironmentVariableIntValue("TAVRIN_RECENT_COUNT");
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(QDir().mkpath(QStringLiteral("%1-%2.tavrin").arg(prefix).arg(i)));
    ASSERT_TRUE(StartGate::pass());
    const RecentProjects recents(settings);
    for (int i = 0; i < count; ++i)
        recents.add(QStringLiteral("%1-%2.tavrin").arg(prefix).arg(i));
}
