#include "Support/FileLock.h"
#include "TestSupport/Watchdog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

using namespace tavrin;

// A lock file with something else in its place is refused with the reason a person can act on; nothing is made or
// changed there. A lock held elsewhere is waited for only as long as asked, then reported as busy, and is had once
// let go.
TEST(FileLock, ALockFileSaysWhyItCannotBeMadeAndAHeldOneIsWaitedForABoundedTime)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("list.lock"));
    struct Case {
        const char* name;
        std::function<bool()> make;
        const char* why;
    };
    const Case cases[] = {
        { "a link", [&] { return QFile::link(folder.filePath(QStringLiteral("elsewhere")), path); },
            "it is a symbolic link" },
        { "a FIFO", [&] { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; },
            "it is a named pipe (FIFO)" },
        { "a folder", [&] { return QDir().mkdir(path); }, "it is a folder" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.make());
        bool busy = true;
        QString why;
        EXPECT_EQ(FileLock::acquireLockFile(path, FileLock::patienceMs, &busy, &why), nullptr);
        EXPECT_FALSE(busy);
        EXPECT_EQ(why, QLatin1String(c.why));
        EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("elsewhere")))) << "nothing made through the link";
        QFile::remove(path);
        QDir().rmdir(path);
    }

    // Two locks exclude each other within one process too: the first stands for another process holding on.
    std::unique_ptr<FileLock> holder = FileLock::acquireLockFile(path, 0);
    ASSERT_NE(holder, nullptr);
    {
        const test::Watchdog watchdog(120); // a wait without its bound would hang here
        for (const int waitMs : { 0, FileLock::patienceMs }) {
            SCOPED_TRACE(waitMs);
            bool busy = false;
            QString why = QStringLiteral("unset");
            EXPECT_EQ(FileLock::acquireLockFile(path, waitMs, &busy, &why), nullptr);
            EXPECT_TRUE(busy);
            EXPECT_TRUE(why.isEmpty());
        }
    }
    holder.reset();
    bool busy = true;
    EXPECT_NE(FileLock::acquireLockFile(path, FileLock::patienceMs, &busy), nullptr);
    EXPECT_FALSE(busy);
}
