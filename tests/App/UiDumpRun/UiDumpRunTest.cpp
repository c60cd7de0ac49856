// Runs the built `tavrin --uitest` as a child process, as a user would, on an X server of the test's own with a
// window manager and a compositing manager, with its home and temporary folders pointed at scratch folders.
#include "GifService/GifSearch.h"
#include "Render/SystemWallpaper.h"
#include "SelfTest/UIPreviewDump.h"
#include "TestSupport/CommandLine.h"
#include "TestSupport/Printers.h"
#include "TestSupport/PrivateXServer.h"
#include "TestSupport/ReportLines.h"
#include "TestSupport/TestFiles.h"
#include "TestSupport/Waiting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cmath>
#include <csignal>

using namespace tavrin;
using tavrin::test::fileBytes;
using tavrin::test::folderEntries;
using tavrin::test::reportMismatches;
using tavrin::test::writeFile;

namespace {

class UiDumpRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.running());
        ASSERT_TRUE(m_server.startWindowManager());
        ASSERT_TRUE(m_server.startCompositingManager());
        // The user's own settings, which no run may read into its pictures or change.
        writeFile(userSettings(), "[General]\nrecorderBar.mode=library\nhasCompletedPermissionSetup=true\n");
    }

    QString userSettings() const { return m_home.filePath(QStringLiteral(".config/Tavrin/Tavrin.conf")); }
    QString desktopFolder() const { return m_home.filePath(QStringLiteral("Desktop/tavrin-uitest")); }

    test::TavrinRun runTavrin(const QStringList& arguments, const std::pair<QString, QString>& setting = {}) const
    {
        return test::runTavrin(arguments, environment(setting));
    }

    // The run's environment: the test's home, temporary folder and X server; `setting` is one more variable.
    QProcessEnvironment environment(const std::pair<QString, QString>& setting = {}) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral(".config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral(".local/share")));
        environment.insert(QStringLiteral("TMPDIR"), m_temporary.path());
        environment.insert(QStringLiteral("DISPLAY"), m_server.display());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // No GIF service key reaches a run: its check is skipped and no request leaves the machine.
        environment.remove(QLatin1String(GifSearch::kKeyVariable));
        if (!setting.first.isEmpty())
            environment.insert(setting.first, setting.second);
        return environment;
    }

    QStringList leftInTemporary() const { return folderEntries(m_temporary.path()); }

    test::PrivateXServer m_server;
    QTemporaryDir m_home;
    QTemporaryDir m_temporary;
};

// The picture line of a file, its size measured.
QString pictureLine(const char* file)
{
    return QStringLiteral("/  ✓ %1  \\d+x\\d+/").arg(QRegularExpression::escape(QLatin1String(file)));
}

// Whether two colours are within `tolerance` in every channel.
bool near(QRgb a, QRgb b, int tolerance = 3)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance && std::abs(qAlpha(a) - qAlpha(b)) <= tolerance;
}

// How many pixels of the rectangle differ between two pictures of one size.
int differing(const QImage& a, const QImage& b, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += !near(a.pixel(x, y), b.pixel(x, y), 8);
    return count;
}

QImage picture(const QString& folder, const char* file)
{
    return QImage(QDir(folder).filePath(QLatin1String(file))).convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// A whole run into a folder: its lines, its pictures, the folders it leaves and the user's settings it never touched.
// A later run empties the folder again.
TEST_F(UiDumpRun, DrawsTheFloatingPartsAndLeavesTheUserAlone)
{
    const QByteArray settingsBefore = fileBytes(userSettings());
    const QString output = m_home.filePath(QStringLiteral("shots"));
    // Three windows of another program on the desktop, for the window picker's count.
    xcb_connection_t* connection = xcb_connect(m_server.display().toLocal8Bit().constData(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(connection), 0);
    const auto disconnect = qScopeGuard([&] { xcb_disconnect(connection); });
    test::TestWindow windows[] = { { connection, 40, 40, 200, 120, 0x2060c0, QStringLiteral("One") },
        { connection, 300, 40, 200, 120, 0x20c060, QStringLiteral("Two") },
        { connection, 560, 40, 200, 120, 0xc06020, QStringLiteral("Three") } };
    xcb_flush(connection);
    const test::TavrinRun run = runTavrin({ QStringLiteral("--uitest"), output });
    for (test::TestWindow& window : windows)
        window.destroy();
    EXPECT_EQ(run.exitCode, 0) << run.lines.join('\n').toStdString();
    QStringList expected {
        pictureLine("recorder-bar-recording.png"),
        pictureLine("recorder-bar-screenshot.png"),
        pictureLine("recorder-bar-library.png"),
        pictureLine("menu-bar-panel.png"),
        QStringLiteral("  ✓ settings-shortcuts.png  740x520"),
        QStringLiteral("  ✓ shortcuts: defaults, override, off, reset, round-trip, desktop screenshot keys"),
        QStringLiteral("  ✓ area picker: draw, resize by corner and edge, move, clamp, stray click, redraw, instant "
                       "screenshot"),
        pictureLine("permission-checklist.png"),
        pictureLine("quick-export-resting.png"),
        pictureLine("quick-export-first-time.png"),
        pictureLine("quick-export-hover.png"),
        QStringLiteral("  – timeline, tool strip and inspector skipped (not built yet)"),
        QStringLiteral("  – library sidebars skipped (not built yet)"),
        QStringLiteral("  – timeline states, narration bar and look panels skipped (not built yet)"),
        QStringLiteral("  – rendered frames, captions, subtitles and annotations skipped (not built yet)"),
        QStringLiteral("  ✓ settings-window.png  740x558"),
        pictureLine("quick-export-settings.png"),
        QStringLiteral("  ✓ library: a recording dragged out is offered as a video the timeline takes"),
        QStringLiteral("  ✓ widget preview plays, looping and muted"),
        QStringLiteral("  ✓ settings window opens"),
        QStringLiteral("  ✓ quick export widget stays put and on screen"),
        QStringLiteral("/  ✓ window server lists ([3-9]|[1-9]\\d+) visible window\\(s\\), front-most first/"),
        QStringLiteral("  ✓ projects: unsaved tracking, save, save as, discard, autosave, recovery, recents"),
        QStringLiteral("  – KLIPY check skipped (no key in the environment)"),
    };
    // The wallpaper check follows this computer's catalogue.
    const std::vector<SystemWallpaper> wallpapers = SystemWallpaper::available();
    if (wallpapers.empty()) {
        expected.append(QStringLiteral("  – system wallpaper check skipped (none on this computer)"));
    } else {
        expected.append(pictureLine("background-system.png"));
        expected.append(QStringLiteral("/  ✓ system wallpapers: .* — ")
            + QRegularExpression::escape(wallpapers.front().name) + QStringLiteral(" renders/"));
    }
    expected.append(QStringLiteral("✅ rendered UI to ") + output);
    EXPECT_EQ(reportMismatches(run.lines, expected), QStringList());
    EXPECT_EQ(fileBytes(userSettings()), settingsBefore);
    EXPECT_EQ(leftInTemporary(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(desktopFolder()));

    const QStringList files = folderEntries(output);
    for (const char* file : { "recorder-bar-recording.png", "recorder-bar-screenshot.png", "recorder-bar-library.png",
             "menu-bar-panel.png", "settings-shortcuts.png", "area-picker.png", "permission-checklist.png",
             "quick-export-resting.png", "quick-export-first-time.png", "quick-export-hover.png",
             "settings-window.png", "quick-export-settings.png" })
        EXPECT_TRUE(files.contains(QLatin1String(file))) << file;
    EXPECT_EQ(QImage(QDir(output).filePath(QStringLiteral("area-picker.png"))).size(), QSize(1280, 800));

    // The capture bar sits on the backdrop, whose top-left colour fills each picture's corner. Each picture raises
    // another tab: the tab row (the first 40 pixels of the bar, which on the recording tab sits under the permission
    // checklist, 124 pixels from the bottom) differs between every two pictures.
    const QRgb backdropCorner = qRgb(74, 38, 201);
    const QImage bars[] = { picture(output, "recorder-bar-recording.png"),
        picture(output, "recorder-bar-screenshot.png"), picture(output, "recorder-bar-library.png") };
    QImage tabRows[3];
    for (int i = 0; i < 3; ++i) {
        ASSERT_FALSE(bars[i].isNull());
        EXPECT_TRUE(near(bars[i].pixel(0, 0), backdropCorner)) << QColor(bars[i].pixel(0, 0)).name().toStdString();
        tabRows[i] = bars[i].copy(0, i == 0 ? bars[i].height() - 124 : 0, bars[i].width(), 40);
    }
    for (int a = 0; a < 3; ++a) {
        for (int b = a + 1; b < 3; ++b)
            EXPECT_GT(differing(tabRows[a], tabRows[b], tabRows[a].rect()), 500) << a << " and " << b;
    }

    // The callout only in the first-time picture: it is taller than the resting one by the callout; the controls
    // only in the hover picture: resting and hover have one size and differ inside the card.
    const QImage resting = picture(output, "quick-export-resting.png");
    const QImage firstTime = picture(output, "quick-export-first-time.png");
    const QImage hover = picture(output, "quick-export-hover.png");
    EXPECT_GT(firstTime.height(), resting.height() + 30);
    ASSERT_EQ(hover.size(), resting.size());
    EXPECT_GT(differing(resting, hover, resting.rect().adjusted(16, 16, -17, -17)), 200);

    // A later run empties the folder before it writes: a run that ends early leaves only the marker.
    writeFile(QDir(output).filePath(QStringLiteral("stale.png")), "from an older run");
    const test::TavrinRun noGpu = runTavrin({ QStringLiteral("--uitest"), output },
        { QStringLiteral("__EGL_VENDOR_LIBRARY_FILENAMES"), QStringLiteral("/nonexistent/egl-vendor.json") });
    EXPECT_EQ(noGpu.exitCode, 1);
    EXPECT_EQ(folderEntries(output), QStringList { QLatin1String(UIPreviewDump::marker) });
    EXPECT_EQ(fileBytes(userSettings()), settingsBefore);
}

// Without GL: "--uitest" alone prepares the desktop folder and ends with the one line, no picture and no scratch
// folder left.
TEST_F(UiDumpRun, WithoutGpuTheOnlyLineIsTheFailure)
{
    const QByteArray settingsBefore = fileBytes(userSettings());
    const test::TavrinRun run = runTavrin({ QStringLiteral("--uitest") },
        { QStringLiteral("__EGL_VENDOR_LIBRARY_FILENAMES"), QStringLiteral("/nonexistent/egl-vendor.json") });
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.lines, QStringList { QStringLiteral("❌ no GPU compositor") });
    EXPECT_EQ(folderEntries(desktopFolder()), QStringList { QLatin1String(UIPreviewDump::marker) });
    EXPECT_EQ(leftInTemporary(), QStringList());
    EXPECT_EQ(fileBytes(userSettings()), settingsBefore);
}

// A folder the dump did not make is refused before anything is written, every file kept.
TEST_F(UiDumpRun, RefusesAFolderItDidNotMake)
{
    const QString output = m_home.filePath(QStringLiteral("mine"));
    writeFile(QDir(output).filePath(QStringLiteral("notes.txt")), "mine");
    const QStringList before = test::folderState(output);
    const test::TavrinRun run = runTavrin({ QStringLiteral("--uitest"), output });
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.lines,
        QStringList { QStringLiteral("❌ ") + output + " is not empty and was not made by the UI dump" });
    EXPECT_EQ(test::folderState(output), before);
    EXPECT_EQ(leftInTemporary(), QStringList());
}

// An interrupt ends the run between its steps: the line, 128 + the signal's number, and no scratch folder left.
TEST_F(UiDumpRun, AnInterruptRemovesTheScratchFolder)
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../src/tavrin"),
        { QStringLiteral("--uitest"), m_home.filePath(QStringLiteral("shots")) });
    ASSERT_TRUE(process.waitForStarted());
    const bool scratchMade = test::waitFor(
        [&] {
            const QStringList entries = leftInTemporary();
            return !entries.isEmpty() && entries.first().startsWith(QLatin1String(UIPreviewDump::scratchPrefix));
        },
        60);
    EXPECT_TRUE(scratchMade);
    ::kill(pid_t(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(120'000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 128 + SIGTERM);
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.last(), QStringLiteral("❌ interrupted by signal 15"));
    EXPECT_EQ(leftInTemporary(), QStringList());
}
