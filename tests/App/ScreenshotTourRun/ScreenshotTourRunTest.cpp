// Runs the built `tavrin --screenshots <dir>` as a child process, as the documentation build does, on an X server
// of the test's own, with its home, temporary and runtime folders pointed at scratch folders.
#include "Controls/Look.h"
#include "Tours/DemoRecording.h"
#include "Tours/TourStaging.h"

#include "TestSupport/CommandLine.h"
#include "TestSupport/Printers.h"
#include "TestSupport/PrivateXServer.h"
#include "TestSupport/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace tavrin;
using tavrin::test::fileState;
using tavrin::test::folderEntries;
using tavrin::test::writeFile;

namespace {

// The pictures of the live windows, in the order they are taken.
const char* const kLiveFiles[] = { "window-editor.png", "window-drawing.png", "window-watermark.png",
    "window-logo.png", "window-gif.png", "window-export.png", "window-screenshots-mode.png",
    "window-back-to-recordings.png", "window-drop-dialog.png", "window-delete-confirm.png", "window-empty.png",
    "recorder-bar.png", "quick-export.png", "recovery-banner.png", "settings.png" };

// The look's dark window colour, behind every docked picture.
const QRgb darkWindow = Palette::dark_().background.rgb();

class ScreenshotTourRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.running());
        ASSERT_TRUE(m_server.startWindowManager());
        ASSERT_TRUE(m_server.startCompositingManager());
        // The user's own settings with a recent project, and an auto-saved record: no run may change them.
        writeFile(m_home.filePath(QStringLiteral(".config/Tavrin/Tavrin.conf")),
            "[General]\nrecentProjects=/home/user/Movies/Mine.tavrin\nhasCompletedPermissionSetup=true\n");
        writeFile(m_home.filePath(QStringLiteral(".local/share/Tavrin/Autosave/live.json")), "{\"mine\":true}");
    }

    test::TavrinRun runTour(const QString& output, const std::pair<QString, QString>& setting = {}) const
    {
        return test::runTavrin({ QStringLiteral("--screenshots"), output }, environment(setting));
    }

    // The run's environment: the test's folders and X server; `setting` is one more variable.
    QProcessEnvironment environment(const std::pair<QString, QString>& setting = {}) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral(".config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral(".local/share")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral(".cache")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        environment.insert(QStringLiteral("TMPDIR"), m_temporary.path());
        environment.insert(QStringLiteral("DISPLAY"), m_server.display());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.remove(QStringLiteral("TAVRIN_KLIPY_API_KEY"));
        if (!setting.first.isEmpty())
            environment.insert(setting.first, setting.second);
        return environment;
    }

    // Every entry of the user's settings and support folders but the tour's recent projects, with its state.
    QStringList userState() const
    {
        QStringList state;
        for (const char* folder : { ".config/Tavrin", ".local/share/Tavrin" }) {
            QDirIterator entries(m_home.filePath(QLatin1String(folder)), QDir::AllEntries | QDir::Hidden
                    | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
            while (entries.hasNext()) {
                const QString path = entries.next();
                const QString relative = QDir(m_home.path()).relativeFilePath(path);
                // The tour's own recent projects, and the lock they are written under.
                if (relative == QLatin1String(".config/Tavrin/app.tavrin.screenshots.conf")
                    || relative == QLatin1String(".config/Tavrin/app.tavrin.screenshots.conf.recent.lock"))
                    continue;
                state << relative + QStringLiteral(": ") + fileState(path);
            }
        }
        state.sort();
        return state;
    }

    QString demoFolder() const { return m_home.filePath(QStringLiteral(".cache/Tavrin/Demo")); }

    test::PrivateXServer m_server;
    QTemporaryDir m_home;
    QTemporaryDir m_temporary;
    QTemporaryDir m_runtime;
};

QImage picture(const QString& folder, const char* file)
{
    return QImage(QDir(folder).filePath(QLatin1String(file))).convertToFormat(QImage::Format_ARGB32);
}

bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance && std::abs(qAlpha(a) - qAlpha(b)) <= tolerance;
}

// How many pixels of the rectangle differ by more than `tolerance` between two pictures of one size.
int differing(const QImage& a, const QImage& b, const QRect& area, int tolerance = 6)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += !near(a.pixel(x, y), b.pixel(x, y), tolerance);
    return count;
}

std::string colour(QRgb rgb)
{
    return QStringLiteral("%1,%2,%3,%4").arg(qRed(rgb)).arg(qGreen(rgb)).arg(qBlue(rgb)).arg(qAlpha(rgb)).toStdString();
}

// The share of a rectangle's pixels for which matches() holds.
double share(const QImage& shot, const QRect& area, const std::function<bool(QRgb)>& matches)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += matches(shot.pixel(x, y));
    return double(count) / (area.width() * area.height());
}

// The arrow's accent-ringed handles in the editor's preview: how many accent pixels.
int accentPixels(const QImage& shot)
{
    const QRect preview(130, 150, 870, 530);
    return int(share(shot, preview, [](QRgb pixel) { return near(pixel, qRgb(10, 132, 255), 30); }) * preview.width()
        * preview.height());
}

} // namespace

// A whole run: its log, its pictures and what they show; a second run into the same folder adds to the log; the
// user's settings, recent projects and autosave folder stay byte for byte, and a Tavrin already running in the
// session (its instance socket) is never contacted.
TEST_F(ScreenshotTourRun, WritesTheTourAndLeavesTheUserAlone)
{
    QLocalServer running;
    ASSERT_TRUE(running.listen(QDir(m_runtime.path()).filePath(QStringLiteral("app.tavrin.instance"))));
    const QStringList before = userState();

    const QString output = m_home.filePath(QStringLiteral("docs/shots"));
    const test::TavrinRun run = runTour(output);
    EXPECT_EQ(run.exitCode, 0) << run.printed.toStdString();
    // The live windows' lines follow the stills', each with its picture's size, the mode switch's and the
    // deletion's own lines among them; pictures drawn without screen capture say so.
    const QStringList stills {
        QStringLiteral("  … generating demo recording"),
        QStringLiteral("  ✓ output-zoomed.png  1728x1080"),
        QStringLiteral("  ✓ output-wide.png  1728x1080"),
        QStringLiteral("  ✓ output-vertical.png  608x1080"),
        QStringLiteral("  ✓ output-watermark.png  1728x1080"),
        QStringLiteral("  ✓ output-raw.png  1728x1080"),
    };
    const auto liveLines = [&](const QString& suffix) {
        QStringList live;
        for (const char* file : kLiveFiles) {
            const QImage shot = picture(output, file);
            EXPECT_FALSE(shot.isNull()) << file;
            live << QStringLiteral("  ✓ %1  %2x%3").arg(QLatin1String(file)).arg(shot.width()).arg(shot.height())
                    + suffix;
            if (QLatin1String(file) == QLatin1String("window-back-to-recordings.png"))
                live << QStringLiteral("  ✓ Recordings → Screenshots → Recordings, title bar in both");
            if (QLatin1String(file) == QLatin1String("window-empty.png"))
                live << QStringLiteral("  ✓ delete recording → empty project → undo brings it back");
        }
        return live;
    };
    const QStringList lines = stills + liveLines({}) + QStringList { QStringLiteral("✅ screenshots in ") + output };
    const QString log = QDir(output).filePath(QStringLiteral("tour.log"));
    EXPECT_EQ(QString::fromUtf8(test::readFile(log)), lines.join('\n') + '\n');

    // On the console the 15 live pictures come after the 18 drawn offscreen; the three live shots that bear the
    // names of component pictures replace those files.
    QStringList written;
    QMap<QString, QStringList> sizes; // every size printed for a file, in order
    static const QRegularExpression pictureLine(QStringLiteral("^  ✓ (\\S+\\.png)  (\\d+x\\d+)$"));
    for (const QString& line : run.lines) {
        if (const QRegularExpressionMatch match = pictureLine.match(line); match.hasMatch()) {
            written << match.captured(1);
            sizes[match.captured(1)] << match.captured(2);
        }
    }
    QStringList order { "output-zoomed.png", "output-wide.png", "output-vertical.png", "output-watermark.png",
        "output-raw.png", "editor.png", "editor-drawing.png", "editor-caption.png", "editor-watermark.png",
        "timeline.png", "tool-strip.png", "logo-panel.png", "watermark-panel.png", "gif-picker.png",
        "recorder-bar.png", "quick-export.png", "quick-export-hover.png", "recovery-banner.png" };
    for (const char* file : kLiveFiles)
        order << QLatin1String(file);
    EXPECT_EQ(written, order);
    for (const char* file : { "recorder-bar.png", "quick-export.png", "recovery-banner.png" }) {
        const QImage shot = picture(output, file);
        ASSERT_EQ(sizes[QLatin1String(file)].size(), 2) << file;
        EXPECT_EQ(QStringLiteral("%1x%2").arg(shot.width()).arg(shot.height()), sizes[QLatin1String(file)][1])
            << file << ": the live shot";
        EXPECT_NE(sizes[QLatin1String(file)][0], sizes[QLatin1String(file)][1]) << file;
    }

    // The live pictures: the editor window with its 36-point transparent margin. The selected arrow's
    // accent-ringed handles show in window-editor.png and not with the rectangle tool armed; the delete sheet
    // stands over the middle of window-delete-confirm.png, where window-back-to-recordings.png (the same playhead)
    // shows the recording; window-empty.png has the empty project's black placeholder where the preview was.
    const QImage editorShot = picture(output, "window-editor.png");
    const QImage drawingShot = picture(output, "window-drawing.png");
    const QImage backShot = picture(output, "window-back-to-recordings.png");
    const QImage confirmShot = picture(output, "window-delete-confirm.png");
    const QImage emptyShot = picture(output, "window-empty.png");
    for (const QImage* shot : { &drawingShot, &backShot, &confirmShot, &emptyShot })
        ASSERT_EQ(shot->size(), editorShot.size());
    EXPECT_EQ(qAlpha(editorShot.pixel(2, 2)), 0);
    const QRect preview(130, 150, 870, 530);
    EXPECT_GT(accentPixels(editorShot), 20) << "the arrow's handles";
    EXPECT_EQ(accentPixels(drawingShot), 0) << "handles with the drawing tool armed";
    QRect middle(0, 0, 300, 100);
    middle.moveCenter(editorShot.rect().center());
    EXPECT_GT(differing(confirmShot, backShot, middle), middle.width() * middle.height() / 2) << "no sheet";
    const auto black = [&](const QImage& shot) {
        int dark = 0, samples = 0;
        for (int y = preview.top(); y <= preview.bottom(); y += 20)
            for (int x = preview.left(); x <= preview.right(); x += 20, ++samples)
                dark += qRed(shot.pixel(x, y)) < 30 && qGreen(shot.pixel(x, y)) < 30 && qBlue(shot.pixel(x, y)) < 30;
        return double(dark) / samples;
    };
    EXPECT_GT(black(emptyShot), 0.8) << "the empty project's placeholder";
    EXPECT_LT(black(backShot), 0.3);

    EXPECT_EQ(userState(), before);
    EXPECT_FALSE(running.waitForNewConnection(0)) << "the running Tavrin was contacted";
    EXPECT_EQ(folderEntries(m_temporary.path()), QStringList()) << "the scratch folder is left";
    EXPECT_TRUE(QFileInfo(QDir(demoFolder()).filePath(QLatin1String(TourStaging::logoName))).isFile());
    EXPECT_TRUE(QFileInfo(QDir(demoFolder()).filePath(QString::fromUtf8(TourStaging::bundleName))).isDir());

    // The stills. output-raw is the recording itself, scaled: its corner is the recording's own corner; the
    // watermark shows only in output-watermark, over the background the other stills leave plain.
    const QImage zoomed = picture(output, "output-zoomed.png");
    const QImage wide = picture(output, "output-wide.png");
    const QImage watermark = picture(output, "output-watermark.png");
    const QImage raw = picture(output, "output-raw.png");
    ASSERT_EQ(raw.size(), QSize(1728, 1080));
    const QImage recorded = DemoRecording::still(5.0).scaled(raw.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .convertToFormat(QImage::Format_ARGB32);
    EXPECT_TRUE(near(raw.pixel(2, 2), recorded.pixel(2, 2), 10))
        << colour(raw.pixel(2, 2)) << " vs " << colour(recorded.pixel(2, 2));
    EXPECT_FALSE(near(raw.pixel(2, 2), zoomed.pixel(2, 2), 30)) << "output-raw has a background";
    // The empty lower part of the dashboard's sidebar, unzoomed and unchanged between 0.4 s and 1 s: only the
    // watermark's marks tell the two apart.
    const QRect sidebar(180, 500, 230, 340);
    EXPECT_GT(differing(watermark, wide, sidebar), 500) << "no watermark in output-watermark";

    // The editor shots, on the window colour, and the one with the rectangle tool armed has no selection handles:
    // the accent-ringed handles of editor.png's arrow are missing from it.
    for (const char* file : { "editor.png", "editor-drawing.png", "editor-caption.png", "editor-watermark.png" }) {
        const QImage shot = picture(output, file);
        ASSERT_EQ(shot.size(), QSize(1440, 860)) << file;
        // The inspector's top right, left of where its scroll bar shows when the selection's section is long.
        EXPECT_TRUE(near(shot.pixel(1420, 1), darkWindow, 3)) << file << " " << colour(shot.pixel(1420, 1));
    }
    const auto handles = [](const QImage& shot) {
        int count = 0;
        for (int y = 20; y < 600; ++y)
            for (int x = 70; x < 1000; ++x)
                count += near(shot.pixel(x, y), qRgb(10, 132, 255), 30);
        return count;
    };
    EXPECT_GT(handles(picture(output, "editor.png")), 20);
    EXPECT_EQ(handles(picture(output, "editor-drawing.png")), 0);

    // The components: the panels and the picker on the window colour; the timeline and the tool strip paint the
    // whole of their area in their own dark panel colour over it; floating ones lie on nothing. Without a service
    // key the picker is drawn all the same.
    for (const char* file : { "logo-panel.png", "watermark-panel.png", "gif-picker.png" }) {
        const QImage shot = picture(output, file);
        ASSERT_FALSE(shot.isNull()) << file;
        EXPECT_TRUE(near(shot.pixel(0, 0), darkWindow, 3)) << file << " " << colour(shot.pixel(0, 0));
    }
    for (const char* file : { "timeline.png", "tool-strip.png" }) {
        const QImage shot = picture(output, file);
        ASSERT_FALSE(shot.isNull()) << file;
        EXPECT_EQ(qAlpha(shot.pixel(0, 0)), 255) << file;
        EXPECT_LT(qGray(shot.pixel(0, 0)), 50) << file << " " << colour(shot.pixel(0, 0));
    }
    for (const char* file : { "recorder-bar.png", "quick-export.png", "quick-export-hover.png",
             "recovery-banner.png" }) {
        const QImage shot = picture(output, file);
        ASSERT_FALSE(shot.isNull()) << file;
        EXPECT_EQ(qAlpha(shot.pixel(0, 0)), 0) << file;
    }
    // The resting widget's picture was replaced by the live shot; its printed size is the hovered one's.
    const QImage hover = picture(output, "quick-export-hover.png");
    EXPECT_EQ(QStringLiteral("%1x%2").arg(hover.width()).arg(hover.height()),
        sizes.value(QStringLiteral("quick-export.png")).value(0));
    EXPECT_EQ(picture(output, "tool-strip.png").height(), 470);
    EXPECT_EQ(picture(output, "timeline.png").width(), 1100);

    // A second run goes on after the first one's lines. In a Wayland session, where this desktop cannot be
    // recorded, it says so after the component pictures and goes on.
    const test::TavrinRun second = runTour(output, { QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland") });
    EXPECT_EQ(second.exitCode, 0);
    // Its live pictures are drawn, each from the first window of its list.
    const QStringList secondLines = stills
        + QStringList { QStringLiteral("  – no screen capture on this desktop: windows drawn from their views") }
        + liveLines(QStringLiteral(" (drawn)")) + QStringList { QStringLiteral("✅ screenshots in ") + output };
    EXPECT_EQ(QString::fromUtf8(test::readFile(log)), (lines + secondLines).join('\n') + '\n');
    EXPECT_EQ(userState(), before);
    EXPECT_FALSE(running.waitForNewConnection(0));
}

// Without GL the tour ends after the demo project: the log holds the two lines, the demo bundle and the logo exist.
TEST_F(ScreenshotTourRun, WithoutGpuTheDemoIsMadeAndTheTourFails)
{
    const QString output = m_home.filePath(QStringLiteral("shots"));
    const test::TavrinRun run = runTour(output,
        { QStringLiteral("__EGL_VENDOR_LIBRARY_FILENAMES"), QStringLiteral("/nonexistent/egl-vendor.json") });
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(QString::fromUtf8(test::readFile(QDir(output).filePath(QStringLiteral("tour.log")))),
        QStringLiteral("  … generating demo recording\n❌ no GPU device\n"));
    EXPECT_EQ(folderEntries(output), QStringList { QStringLiteral("tour.log") });
    EXPECT_TRUE(QFileInfo(QDir(demoFolder()).filePath(QLatin1String(TourStaging::logoName))).isFile());
    EXPECT_TRUE(QFileInfo(QDir(demoFolder()).filePath(QString::fromUtf8(TourStaging::bundleName))
                              + QStringLiteral("/capture.mov"))
                    .isFile());
    EXPECT_EQ(folderEntries(m_temporary.path()), QStringList());
}

// An output folder that cannot be made (below a plain file): one line on the console, no log, status 1.
TEST_F(ScreenshotTourRun, AFolderBelowAFileEndsWithOneLine)
{
    const QString file = m_home.filePath(QStringLiteral("plain"));
    writeFile(file, "a file");
    const QString output = file + QStringLiteral("/shots");
    const test::TavrinRun run = runTour(output);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.lines, QStringList { QStringLiteral("❌ could not create ") + output });
    EXPECT_EQ(test::readFile(file), QByteArray("a file"));
    EXPECT_EQ(folderEntries(m_temporary.path()), QStringList());
}

// Another program moving the screenshots window off the editor's place while the tour waits ends the tour with
// both places in its last line and status 1, before the screenshots window's picture.
TEST_F(ScreenshotTourRun, AScreenshotsWindowOffTheEditorsPlaceEndsTheTour)
{
    const QString output = m_home.filePath(QStringLiteral("shots"));
    QProcess tour;
    tour.setProcessEnvironment(environment());
    tour.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tour.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../src/tavrin"),
        { QStringLiteral("--screenshots"), output });
    ASSERT_TRUE(tour.waitForStarted());
    QString printed;
    // Once the export sheet is shot, the mode switch is next: the screenshots window shows, and is moved.
    while (!printed.contains(QStringLiteral("window-export.png")) && tour.state() == QProcess::Running) {
        tour.waitForReadyRead(1000);
        printed += QString::fromUtf8(tour.readAllStandardOutput());
    }
    // Tried until the window is there, however long its first showing takes on a loaded machine (once more than
    // xdotool's own wait of ten seconds), and only while the tour runs: the tour gives it two seconds once shown.
    bool moved = false;
    while (!moved && tour.state() == QProcess::Running) {
        moved = m_server.xdotool({ QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
            QStringLiteral("^Screenshots$"), QStringLiteral("windowmove"), QStringLiteral("--relative"),
            QStringLiteral("%1"), QStringLiteral("10"), QStringLiteral("0") });
        if (!moved)
            tour.waitForFinished(50);
    }
    EXPECT_TRUE(moved);
    ASSERT_TRUE(tour.waitForFinished(300000));
    printed += QString::fromUtf8(tour.readAllStandardOutput());
    EXPECT_EQ(tour.exitCode(), 1);
    const QStringList lines = printed.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    static const QRegularExpression failure(QStringLiteral(
        "^❌ Screenshots did not take the editor's place \\(\\((-?\\d+)\\.0, (-?\\d+)\\.0, (\\d+)\\.0, (\\d+)\\.0\\) vs "
        "\\((-?\\d+)\\.0, (-?\\d+)\\.0, (\\d+)\\.0, (\\d+)\\.0\\), alpha 1\\.0, editor visible false\\)$"));
    const QRegularExpressionMatch match = failure.match(lines.last());
    ASSERT_TRUE(match.hasMatch()) << lines.last().toStdString();
    // The window manager adds its decorations to a move asked of the client window: the window lands at least the
    // 10 points to the right, its size unchanged.
    EXPECT_GE(match.captured(1).toInt(), match.captured(5).toInt() + 10);
    for (const int same : { 3, 4 })
        EXPECT_EQ(match.captured(same), match.captured(same + 4));
    const QStringList log = QString::fromUtf8(test::readFile(QDir(output).filePath(QStringLiteral("tour.log"))))
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.last(), lines.last());
    EXPECT_TRUE(QFileInfo::exists(QDir(output).filePath(QStringLiteral("window-export.png"))));
    EXPECT_FALSE(QFileInfo::exists(QDir(output).filePath(QStringLiteral("window-screenshots-mode.png"))));
    EXPECT_EQ(folderEntries(m_temporary.path()), QStringList()) << "the scratch folder is left";
}

// Offscreen, as a documentation build without a display server runs it, no window can be read off the screen: the
// tour says so, and every live picture is drawn with all its windows at their places, so each holds its subject:
// the popovers beside the tool strip, the sheets and dialogs over the editor, the screenshots window, the floating
// panels. The capture bar, narrowed by the offscreen platform's 800-point screen, would cut its chips' titles: its
// component picture stays.
TEST_F(ScreenshotTourRun, OffscreenEveryLivePictureHoldsItsSubject)
{
    const QString output = m_home.filePath(QStringLiteral("offscreen"));
    const test::TavrinRun run = runTour(output, { QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen") });
    EXPECT_EQ(run.exitCode, 0) << run.printed.toStdString();
    const QStringList log = QString::fromUtf8(test::readFile(QDir(output).filePath(QStringLiteral("tour.log"))))
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QString noticeLine = QStringLiteral("  – no screen capture on this desktop: windows drawn from their views");
    ASSERT_TRUE(log.contains(noticeLine)) << log.join('\n').toStdString();
    // On the console, after the component pictures and before the live windows.
    const QStringList pictures = run.lines.filter(QRegularExpression(QStringLiteral("^  [✓–] ")));
    const qsizetype notice = pictures.indexOf(noticeLine);
    ASSERT_GT(notice, 0);
    EXPECT_TRUE(pictures[notice - 1].startsWith(QStringLiteral("  ✓ recovery-banner.png  "))) << "after the components";
    EXPECT_TRUE(pictures[notice + 1].startsWith(QStringLiteral("  ✓ window-editor.png  "))) << "before the live windows";
    EXPECT_EQ(log.filter(QRegularExpression(QStringLiteral("^  ✓ \\S+\\.png  \\d+x\\d+ \\(drawn\\)$"))).size(), 14);
    EXPECT_TRUE(log.contains(
        QStringLiteral("  – recorder-bar.png kept: the capture bar on this screen cuts “No microp…”, “System au…”")))
        << log.join('\n').toStdString();
    EXPECT_EQ(log.last(), QStringLiteral("✅ screenshots in ") + output);

    // The editor alone, the reference of the editor's pictures: they all frame the editor the same way.
    const QImage back = picture(output, "window-back-to-recordings.png");
    ASSERT_EQ(back.size(), QSize(1512, 972)) << "the 1440 × 900 editor with its margin";
    EXPECT_EQ(qAlpha(back.pixel(10, 10)), 0);
    const QRect inspector(1200, 130, 260, 770);
    const QRect leftOfToolStrip(840, 540, 250, 80);
    QRect middle(0, 0, 300, 100);
    middle.moveCenter(back.rect().center());
    const auto surface = [](QRgb pixel) { return near(pixel, darkWindow, 3); };
    EXPECT_LT(share(back, leftOfToolStrip, surface), 0.05);
    EXPECT_GT(accentPixels(picture(output, "window-editor.png")), 20) << "window-editor.png: the arrow's handles";
    for (const char* file : { "window-editor.png", "window-drawing.png", "window-watermark.png", "window-logo.png",
             "window-gif.png", "window-export.png", "window-drop-dialog.png", "window-delete-confirm.png",
             "window-empty.png", "window-screenshots-mode.png" }) {
        SCOPED_TRACE(file);
        const QImage shot = picture(output, file);
        ASSERT_EQ(shot.size(), back.size());
        const QString name = QLatin1String(file);
        // A popover of the tool strip stands on its left, on the popovers' surface; a sheet or dialog over the middle
        // of the editor.
        const bool popover = name == "window-watermark.png" || name == "window-logo.png" || name == "window-gif.png";
        const bool dialog
            = name == "window-export.png" || name == "window-drop-dialog.png" || name == "window-delete-confirm.png";
        const double popoverSurface = share(shot, leftOfToolStrip, surface);
        if (popover) {
            EXPECT_GT(popoverSurface, 0.5);
        } else if (!dialog) {
            EXPECT_LT(popoverSurface, 0.05);
        }
        if (dialog) {
            EXPECT_GT(differing(shot, back, middle), middle.width() * middle.height() / 2);
        }
        // The editor's inspector is there beneath, unchanged without a selection; the screenshots window has its own.
        const int inspectorChanged = differing(shot, back, inspector);
        if (name == "window-screenshots-mode.png") {
            EXPECT_GT(inspectorChanged, inspector.width() * inspector.height() / 4);
        } else if (name != "window-editor.png") {
            EXPECT_LT(inspectorChanged, inspector.width() * inspector.height() / 50);
        }
    }
    // The screenshots window's canvas: its blue gradient where the editor shows the recording.
    EXPECT_GT(share(picture(output, "window-screenshots-mode.png"), QRect(130, 150, 870, 530),
                  [](QRgb pixel) { return qBlue(pixel) > qRed(pixel) + 60; }),
        0.6);

    // The floating panels and the settings window, each drawn in its middle within a transparent margin (the
    // capture bar's body is translucent); the capture bar's picture is the component one, as wide as the bar's
    // widest.
    for (const char* file : { "quick-export.png", "recovery-banner.png", "settings.png", "recorder-bar.png" }) {
        const QImage shot = picture(output, file);
        ASSERT_FALSE(shot.isNull()) << file;
        EXPECT_EQ(qAlpha(shot.pixel(2, 2)), 0) << file;
        EXPECT_GT(qAlpha(shot.pixel(shot.width() / 2, shot.height() - 60)), 128) << file;
    }
    EXPECT_EQ(picture(output, "recorder-bar.png").width(), 1206);
}
