#include "ShellLaunch.h"

#include "Platform/X11/ScreenGrabber.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/SmallDisk.h"
#include "TestSupport/Waiting.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

class RefusalWindows : public ShellLaunch {
protected:
    // Waits for a window titled "Tavrin" (an alert's title; the overlays, the countdown and the pill have titles
    // of their own) other than those in besides and the capture bar, grabs the screen with it into the artefacts as
    // picture, and returns its id; empty when none shows.
    QString grabAlert(const QStringList& besides, const QString& picture)
    {
        QString alert;
        waitFor(
            [&] {
                for (const QString& window : shownWindows())
                    if (!besides.contains(window) && !geometryOf(window).contains(QLatin1String(kBarSize)))
                        alert = window;
                return !alert.isEmpty();
            },
            60);
        if (alert.isEmpty())
            return {};
        // A moment for the alert to draw itself before it is grabbed for a person to look at.
        QTest::qWait(500);
        if (const std::optional<CapturedFrame> frame = ScreenGrabber().grabArea(QRectF(0, 0, 1920, 1080)))
            keepGrab(frame->image, picture);
        return alert;
    }
};

} // namespace

// What stands where the instance's socket or its lock file belongs stops the launch with a window that names the
// path and what is in the way; the launch ends with status 1 once it is answered.
TEST_F(RefusalWindows, ALaunchStoppedByWhatIsInTheWayOfItsSocketSaysWhatAndWhere)
{
    struct Case {
        const char* name;
        QString path;
        std::function<bool()> make;
        const char* why;
    };
    const Case cases[] = {
        { "a folder as the socket", socket(), [&] { return QDir().mkdir(socket()); },
            "The instance socket %1 cannot be made: a folder of that name is in its place." },
        { "a FIFO as the lock file", socket() + QStringLiteral(".lock"),
            [&] { return ::mkfifo(QFile::encodeName(socket() + QStringLiteral(".lock")).constData(), 0600) == 0; },
            "The lock file %1 cannot be made: it is a named pipe (FIFO)." },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(socket() + QStringLiteral(".lock")); // an earlier launch made it
        ASSERT_TRUE(c.make());
        QProcess* tavrin = start({});
        const QString alert = grabAlert({}, QStringLiteral("refusal-launch-%1.png").arg(++n));
        ASSERT_FALSE(alert.isEmpty()) << "the launch shows an alert";
        EXPECT_TRUE(m_server.xdotool({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), alert,
            QStringLiteral("key"), QStringLiteral("Return") }));
        ASSERT_TRUE(tavrin->waitForFinished(30000));
        EXPECT_EQ(tavrin->exitCode(), 1);
        const QString said = QString::fromLocal8Bit(tavrin->readAllStandardError());
        EXPECT_TRUE(said.contains(QStringLiteral("Tavrin could not start: ") + QString::fromUtf8(c.why).arg(c.path)))
            << said.toStdString();
        QFile::remove(c.path);
        QDir().rmdir(c.path);
    }
}

// The running Tavrin says in a window what the system refused it, with the path and the cause: its settings on a
// read-only disk (at the start, whose settings' first save fails), and a file where the recordings folder belongs
// (when Record is asked for from the bar).
TEST_F(RefusalWindows, TheRunningTavrinSaysARefusedSaveOrFolderInAWindow)
{
    {
        SmallDisk disk;
        ASSERT_TRUE(disk.mounted());
        const QString folder = QFileInfo(settingsFile()).absolutePath();
        ASSERT_TRUE(QFile::copy(settingsFile(), disk.filePath(QStringLiteral("Tavrin.conf"))));
        ASSERT_TRUE(QDir(folder).removeRecursively());
        ASSERT_TRUE(QFile::link(disk.path(), folder));
        ASSERT_TRUE(disk.makeReadOnly());
        QProcess* tavrin = start({});
        const QString alert = grabAlert({}, QStringLiteral("refusal-settings-read-only.png"));
        EXPECT_FALSE(alert.isEmpty()) << "an alert shows";
        tavrin->terminate();
        ASSERT_TRUE(tavrin->waitForFinished(30000));
        const QString said = QString::fromLocal8Bit(tavrin->readAllStandardError());
        EXPECT_TRUE(said.contains(QStringLiteral("Tavrin could not save its settings in \u201c%1\u201d: Read-only file "
                                                 "system.")
                                      .arg(settingsFile())))
            << said.toStdString();
        QFile::remove(folder);
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::copy(disk.filePath(QStringLiteral("Tavrin.conf")), settingsFile()));
    }
    const QString recordings = m_home.filePath(QStringLiteral("Videos/Tavrin"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(recordings).absolutePath()));
    {
        QFile blocker(recordings);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    QProcess* tavrin = start({});
    ASSERT_FALSE(waitForWindow(kBarSize).isEmpty()) << "the capture bar shows";
    const QStringList before = shownWindows();
    ASSERT_TRUE(askToRecordFromTheBar());
    const QString alert = grabAlert(before, QStringLiteral("refusal-recordings-folder-is-a-file.png"));
    EXPECT_FALSE(alert.isEmpty()) << "an alert shows";
    EXPECT_TRUE(QFileInfo(recordings).isFile()) << "the file is left as it is";
    tavrin->terminate();
    ASSERT_TRUE(tavrin->waitForFinished(30000));
    const QString said = QString::fromLocal8Bit(tavrin->readAllStandardError());
    EXPECT_TRUE(
        said.contains(QStringLiteral("Could not create the folder \u201c%1\u201d: a file of that name is in its place.")
                          .arg(recordings)))
        << said.toStdString();
}

// A hot-key shot of an area that the library cannot store, its data folder on a disk turned read-only or full since
// the launch, is its alert alone: no screenshots window or canvas opens on it and nothing is listed; once the alert
// is answered no window of Tavrin's is left on screen.
TEST_F(RefusalWindows, AHotKeyShotThatCannotBeStoredIsItsAlertAlone)
{
    const struct {
        const char* name;
        bool full;
        const char* why;
    } cases[] = {
        { "a read-only data folder", false, "Read-only file system." },
        { "a full data folder", true, "No space left on device." },
    };
    const QString support = m_home.filePath(QStringLiteral(".local/share/Tavrin"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SmallDisk disk;
        ASSERT_TRUE(disk.mounted());
        // The library of someone who took shots before: its raw folder is there.
        const QString raw = disk.filePath(QStringLiteral("Library/Screenshots/raw"));
        ASSERT_TRUE(QDir().mkpath(raw));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(support).absolutePath()));
        QFile::remove(support);
        ASSERT_TRUE(QFile::link(disk.path(), support));
        QProcess* tavrin = start({});
        ASSERT_FALSE(waitForWindow(kBarSize).isEmpty()) << "the capture bar shows";
        ASSERT_TRUE(c.full ? disk.fill() : disk.makeReadOnly());
        const QStringList before = shownWindows();
        ASSERT_TRUE(m_server.xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+alt+shift+s") }));
        ASSERT_TRUE(waitForSelection(30)) << "the hot key shows the selection";
        ASSERT_TRUE(dragArea(QRect(400, 300, 320, 240)));
        const QString alert = grabAlert(before,
            QStringLiteral("refusal-screenshot-%1.png").arg(c.full ? QStringLiteral("full") : QStringLiteral("read-only")));
        ASSERT_FALSE(alert.isEmpty()) << "an alert shows";
        // A moment for a window that would open beside the alert to show.
        QTest::qWait(1000);
        EXPECT_EQ(shownWindowsOfTavrin(), QStringList { alert }) << "the alert is the only window of Tavrin's";
        EXPECT_TRUE(m_server.xdotool({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), alert,
            QStringLiteral("key"), QStringLiteral("Return") }));
        EXPECT_TRUE(waitFor([&] { return shownWindowsOfTavrin().isEmpty(); }, 10))
            << "no window of Tavrin's is left: " << shownWindowsOfTavrin().join(QLatin1Char(' ')).toStdString();
        QTest::qWait(1000);
        EXPECT_TRUE(shownWindowsOfTavrin().isEmpty()) << "and none shows later";
        EXPECT_TRUE(QDir(raw).entryList({ QStringLiteral("*.png") }, QDir::Files).isEmpty()) << "no picture is stored";
        tavrin->terminate();
        ASSERT_TRUE(tavrin->waitForFinished(30000));
        const QString said = QString::fromLocal8Bit(tavrin->readAllStandardError());
        EXPECT_TRUE(said.contains(QStringLiteral("screenshot failed: Couldn't store the picture in \u201c%1\u201d: %2")
                                      .arg(QDir(support).filePath(QStringLiteral("Library/Screenshots/raw")),
                                          QString::fromLatin1(c.why))))
            << said.toStdString();
        QFile::remove(support);
    }
}
