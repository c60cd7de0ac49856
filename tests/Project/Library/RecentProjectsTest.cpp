#include "Project/RecentProjects.h"
#include "Support/FileLock.h"
#include "Support/SaveTrouble.h"
#include "TestSupport/LogRecorder.h"
#include "TestSupport/Printers.h"
#include "TestSupport/SmallDisk.h"
#include "TestSupport/StartGate.h"
#include "TestSupport/Waiting.h"
#include "TestSupport/Watchdog.h"

#include <QDir>
#include <QFile>
#include <QSettings>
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

namespace {

// What the list's save tells the user while it lives.
struct ToldSentences {
    QStringList sentences;
    ToldSentences()
    {
        SaveTrouble::setTeller({}); // what earlier tests told goes unheard
        SaveTrouble::setTeller([this](const QString& sentence) { sentences << sentence; });
    }
    ~ToldSentences() { SaveTrouble::setTeller({}); }
};

QStringList storedList(const QString& settings)
{
    return QSettings(settings, QSettings::IniFormat).value(QLatin1String(RecentProjects::key)).toStringList();
}

} // namespace

// On a fresh account the settings folder does not exist yet: the first change makes it before it takes the lock,
// so that change too is made under the lock.
TEST(RecentProjects, TheFirstChangeOnAFreshAccountIsMadeUnderTheLock)
{
    QTemporaryDir home;
    const QString settings = home.filePath(QStringLiteral(".config/Tavrin/Tavrin.conf"));
    const QString bundle = home.filePath(QStringLiteral("Demo.tavrin"));
    ASSERT_TRUE(QDir().mkpath(bundle));
    const LogRecorder log;
    RecentProjects(settings).add(bundle);
    EXPECT_TRUE(QFileInfo(settings + QStringLiteral(".recent.lock")).isFile());
    EXPECT_EQ(storedList(settings), QStringList { bundle });
    EXPECT_TRUE(log.lines().filter(QStringLiteral("without their lock")).isEmpty())
        << log.lines().join('\n').toStdString();
}

// While another process holds the list's lock, a change waits only a moment: the list read here shows it at once,
// the user is told once that it waits, and it is written, with every change made meanwhile, by the next change once
// the lock is free or by the later attempt on its own.
TEST(RecentProjects, AChangeThatFindsTheLockHeldWaitsAndIsWrittenLater)
{
    const test::Watchdog watchdog(300); // a wait for the lock without bound would hang here
    for (const bool byNextChange : { true, false }) {
        SCOPED_TRACE(byNextChange ? "by the next change" : "by the later attempt");
        QTemporaryDir folder;
        const QString settings = folder.filePath(QStringLiteral("Tavrin.conf"));
        QStringList bundles;
        for (const char* name : { "First", "Second", "Third" }) {
            bundles << folder.filePath(QLatin1String(name) + QStringLiteral(".tavrin"));
            ASSERT_TRUE(QDir().mkpath(bundles.last()));
        }
        const ToldSentences told;
        const QString lockPath = settings + QStringLiteral(".recent.lock");
        std::unique_ptr<FileLock> holder = FileLock::acquireLockFile(lockPath, 0);
        ASSERT_NE(holder, nullptr);

        const RecentProjects recents(settings);
        recents.add(bundles[0]);
        recents.add(bundles[1]);
        EXPECT_EQ(recents.urls(), QStringList({ bundles[1], bundles[0] }));
        EXPECT_EQ(storedList(settings), QStringList());
        EXPECT_EQ(told.sentences,
            QStringList { QStringLiteral("Another program is using the list of recent projects (its lock file "
                                         "\u201c%1\u201d is held). Tavrin saves your change once the list is free; if "
                                         "Tavrin quits before then, the change is lost.")
                              .arg(lockPath) });

        holder.reset();
        if (byNextChange) {
            recents.add(bundles[2]);
            EXPECT_EQ(storedList(settings), QStringList({ bundles[2], bundles[1], bundles[0] }));
        } else {
            EXPECT_TRUE(waitTurningEvents([&] { return !storedList(settings).isEmpty(); }, 60));
            EXPECT_EQ(storedList(settings), QStringList({ bundles[1], bundles[0] }));
        }
        EXPECT_EQ(RecentProjects(settings).urls(), storedList(settings));
    }
}

// A list whose settings file cannot be written (its disk is read-only) says so with the file and the cause, and
// the change stays with this process.
TEST(RecentProjects, AListThatCannotBeWrittenSaysWhyAndKeepsTheChangeHere)
{
    test::SmallDisk disk;
    ASSERT_TRUE(disk.mounted());
    const QString settings = disk.filePath(QStringLiteral("Tavrin.conf"));
    QTemporaryDir folder;
    const QString kept = folder.filePath(QStringLiteral("Kept.tavrin"));
    const QString added = folder.filePath(QStringLiteral("Added.tavrin"));
    ASSERT_TRUE(QDir().mkpath(kept) && QDir().mkpath(added));
    RecentProjects(settings).add(kept);
    ASSERT_TRUE(disk.makeReadOnly());

    const ToldSentences told;
    RecentProjects(settings).add(added);
    EXPECT_EQ(told.sentences,
        QStringList { QStringLiteral("Tavrin could not save the list of recent projects in \u201c%1\u201d: Read-only "
                                     "file system. What changes now lasts only until Tavrin quits.")
                          .arg(settings) });
    EXPECT_EQ(RecentProjects(settings).urls(), QStringList({ added, kept }));
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray onDisk = file.readAll();
    EXPECT_TRUE(onDisk.contains("Kept.tavrin") && !onDisk.contains("Added.tavrin")) << onDisk.toStdString();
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
