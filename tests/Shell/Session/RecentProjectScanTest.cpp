/*
 * Fills a temporary folder with entries of known modification times and checks which paths
 * scanRecentProjects returns, in what order and up to what limit. The times are set by hand, since
 * entries made moments apart would give no dependable order.
 */
#include "Shell/RecentProjectScan.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/time.h>

using namespace tavrin;

namespace {

// Makes a folder (or a file) and sets its modification time to the given second of 2025.
void makeEntry(const QDir& dir, const QString& name, int second, bool asFile = false)
{
    const QString path = dir.filePath(name);
    if (asFile) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    } else {
        ASSERT_TRUE(dir.mkdir(name));
    }
    const time_t base = 1735689600; // 2025-01-01 00:00 UTC
    const timeval times[2] = {{base + second, 0}, {base + second, 0}};
    ASSERT_EQ(utimes(QFile::encodeName(path).constData(), times), 0);
}

} // namespace

TEST(RecentProjectScan, NewestBundlesOfTheFolder)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDir dir(folder.path());
    for (int i = 0; i < 12; ++i)
        makeEntry(dir, QStringLiteral("Recording %1.tavrin").arg(i, 2, 10, QLatin1Char('0')), i * 10);
    // These five entries are newer than the newest recording (500 to 504 against 11 * 10 = 110),
    // so one let in by mistake would stand at the front of the result instead of falling past the
    // limit.
    makeEntry(dir, QStringLiteral("Ordinary folder"), 500);
    makeEntry(dir, QStringLiteral("Capitals.TAVRIN"), 501);
    makeEntry(dir, QStringLiteral(".Hidden.tavrin"), 502);
    makeEntry(dir, QStringLiteral("Plain file.tavrin"), 503, true);
    makeEntry(dir, QStringLiteral("tavrin"), 504);

    QStringList expected;
    // Runs from 11 down to 2: newest first, with the two oldest of the twelve cut off by the limit
    // of 10.
    for (int i = 11; i >= 2; --i)
        expected.append(dir.filePath(QStringLiteral("Recording %1.tavrin").arg(i, 2, 10, QLatin1Char('0'))));
    EXPECT_EQ(scanRecentProjects(folder.path(), 10), expected);
    EXPECT_EQ(scanRecentProjects(folder.path(), 3), expected.mid(0, 3));
    EXPECT_TRUE(scanRecentProjects(folder.path(), 0).isEmpty());
    EXPECT_TRUE(scanRecentProjects(dir.filePath(QStringLiteral("missing")), 10).isEmpty());
}
