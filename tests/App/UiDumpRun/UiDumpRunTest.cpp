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

#include <algorithm>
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
        // The interface's sans is DejaVu Sans whatever the machine prefers, so that the pictures' layout is fixed.
        writeFile(m_home.filePath(QStringLiteral(".config/fontconfig/fonts.conf")),
            "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
            "  <alias binding=\"strong\"><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer>"
            "</alias>\n</fontconfig>\n");
    }

    QString userSettings() const { return m_home.filePath(QStringLiteral(".config/Tavrin/Tavrin.conf")); }
    QString desktopFolder() const { return m_home.filePath(QStringLiteral("Desktop/tavrin-uitest")); }

    test::TavrinRun runTavrin(const QStringList& arguments, const std::pair<QString, QString>& setting = {},
        const std::pair<QString, QString>& another = {}) const
    {
        return test::runTavrin(arguments, environment(setting, another));
    }

    // The run's environment: the test's home, temporary folder and X server; `setting` and `another` are more
    // variables.
    QProcessEnvironment environment(
        const std::pair<QString, QString>& setting = {}, const std::pair<QString, QString>& another = {}) const
    {
        QProcessEnvironment environment = test::userEnvironment(m_home.path(), m_temporary.path(), m_server.display());
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral(".cache")));
        // No GIF service key reaches a run: its check is skipped and no request leaves the machine.
        environment.remove(QLatin1String(GifSearch::kKeyVariable));
        for (const auto& [name, value] : { setting, another })
            if (!name.isEmpty())
                environment.insert(name, value);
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

bool isRed(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) < 90 && qBlue(pixel) < 90;
}

// The box of the red pixels inside an area, empty when there are none.
QRect redBox(const QImage& image, const QRect& area)
{
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (isRed(image.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

// The columns of a timeline's clip lane (row y) that hold the lane's background between two clips, and the one
// column of the playhead.
struct ClipRow {
    int clips = 0;
    int playhead = -1;
    int left = -1;
    int right = -1;
};
ClipRow clipRow(const QImage& timeline, int y)
{
    ClipRow row;
    const auto isClip = [](QRgb pixel) { return qBlue(pixel) > 80 && qRed(pixel) < 80; };
    for (int x = 0; x < timeline.width(); ++x) {
        const QRgb pixel = timeline.pixel(x, y);
        if (isClip(pixel)) {
            if (row.left < 0)
                row.left = x;
            row.right = x;
        } else if (qRed(pixel) > 230 && qGreen(pixel) > 230 && qBlue(pixel) > 230) {
            row.playhead = x;
        }
    }
    // A gap is the lane's dark grey; the playhead's soft edges are lighter.
    bool inGap = false;
    for (int x = row.left; x <= row.right; ++x) {
        const QRgb pixel = timeline.pixel(x, y);
        const bool gap = std::max({ qRed(pixel), qGreen(pixel), qBlue(pixel) }) < 70;
        row.clips += gap && !inGap;
        inGap = gap;
    }
    row.clips += row.left >= 0;
    return row;
}

// How many pixels of the area carry the accent of a selection.
int accentPixels(const QImage& image, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            count += qBlue(pixel) > 230 && qRed(pixel) < 40 && qGreen(pixel) > 100 && qGreen(pixel) < 160;
        }
    return count;
}

// Whether pure white lies within `reach` pixels of the point.
bool whiteNear(const QImage& image, QPoint point, int reach)
{
    for (int y = point.y() - reach; y <= point.y() + reach; ++y)
        for (int x = point.x() - reach; x <= point.x() + reach; ++x)
            if (image.rect().contains(x, y) && image.pixel(x, y) == qRgb(255, 255, 255))
                return true;
    return false;
}

// The editor pictures of a whole run, probed where they show what they are for.
void expectEditorPictures(const QString& output)
{
    // The timeline: three clips, the rectangle's block in the selection's fill (the speed picture shows it
    // unselected at the same place), the playhead at 2.2 s of 6.
    const QImage timeline = picture(output, "timeline.png");
    const QImage speed = picture(output, "timeline-speed.png");
    const QImage wide = picture(output, "timeline-wide.png");
    ASSERT_EQ(timeline.size(), QSize(780, 268));
    const ClipRow row = clipRow(timeline, 105);
    EXPECT_EQ(row.clips, 3);
    EXPECT_NEAR(row.playhead, row.left + 2.2 / 6 * (row.right - row.left + 1), 2);
    const auto brightness = [](QRgb pixel) { return qRed(pixel) + qGreen(pixel) + qBlue(pixel); };
    EXPECT_GT(brightness(timeline.pixel(400, 158)), brightness(speed.pixel(400, 158)) + 60);
    // The speed pictures: three clips each, the 2x one selected only in the first.
    EXPECT_EQ(clipRow(speed, 105).clips, 3);
    EXPECT_EQ(clipRow(wide, 105).clips, 3);
    EXPECT_GT(accentPixels(speed, QRect(0, 68, speed.width(), 46)), 50);
    EXPECT_EQ(accentPixels(wide, QRect(0, 68, wide.width(), 46)), 0);

    // The look panels draw their controls in place, above the footnote (the chosen anchor or pattern in the accent
    // lies over 40 points above the bottom, where the footnote is).
    for (const char* file : { "logo-panel.png", "watermark-panel.png" }) {
        const QImage panel = picture(output, file);
        int lowest = -1;
        for (int y = 0; y < panel.height(); ++y)
            if (accentPixels(panel, QRect(0, y, panel.width(), 1)) > 0)
                lowest = y;
        EXPECT_GT(lowest, 0) << file;
        EXPECT_LT(lowest, panel.height() - 40) << file;
    }

    // The sidebars in their empty notes under the heading, two lines each once the recordings library has looked
    // (its one-line "Looking…" before), over the fixture's recordings folder and the empty screenshot library.
    for (const char* file : { "library-recordings.png", "library-screenshots.png" }) {
        const QImage sidebar = picture(output, file);
        int lines = 0;
        bool inLine = false;
        for (int y = 172; y < 240; ++y) {
            bool text = false;
            for (int x = 10; x < 246 && !text; ++x)
                text = qRed(sidebar.pixel(x, y)) + qGreen(sidebar.pixel(x, y)) + qBlue(sidebar.pixel(x, y)) > 300;
            lines += text && !inLine;
            inLine = text;
        }
        EXPECT_EQ(lines, 2) << file;
    }

    // Arrows: the arrow colour a little behind each head.
    const QImage arrows = picture(output, "arrows.png");
    ASSERT_EQ(arrows.size(), QSize(1152, 720));
    for (const QPoint head : { QPoint(453, 308), QPoint(969, 216), QPoint(744, 511) })
        EXPECT_TRUE(near(arrows.pixel(head), qRgb(255, 59, 48))) << head.x() << "," << head.y();

    // The caption keeps its line break: two runs of rows holding its white text, apart.
    const QImage titleBar = picture(output, "title-bar-and-shapes.png");
    int runs = 0;
    bool inText = false;
    for (int y = 0; y < 360; ++y) {
        bool text = false;
        for (int x = 300; x < 852 && !text; ++x)
            text = qRed(titleBar.pixel(x, y)) >= 250 && qGreen(titleBar.pixel(x, y)) >= 250
                && qBlue(titleBar.pixel(x, y)) >= 250;
        runs += text && !inText;
        inText = text;
    }
    EXPECT_EQ(runs, 2);

    // Branding: half size; the three differ on the plate (the watermark) and nowhere in the logo's corner or
    // around the plate.
    const QImage branding[] = { picture(output, "branding-grid.png"), picture(output, "branding-diagonal.png"),
        picture(output, "branding-centre.png") };
    for (const QImage& frame : branding)
        ASSERT_EQ(frame.size(), QSize(576, 360));
    for (int a = 0; a < 3; ++a) {
        for (int b = a + 1; b < 3; ++b) {
            EXPECT_GT(differing(branding[a], branding[b], branding[a].rect()), 5000) << a << " and " << b;
            EXPECT_EQ(differing(branding[a], branding[b], QRect(466, 326, 110, 34)), 0) << a << " and " << b;
            EXPECT_EQ(differing(branding[a], branding[b], QRect(0, 0, 576, 30)), 0) << a << " and " << b;
            EXPECT_EQ(differing(branding[a], branding[b], QRect(0, 0, 50, 360)), 0) << a << " and " << b;
        }
    }

    // The badge's gradient in the image annotation's box at the bottom right: violet low on the left, pink high on
    // the right.
    const QImage annotations = picture(output, "annotations-frame.png");
    EXPECT_LT(qRed(annotations.pixel(726, 683)), 100);
    EXPECT_GT(qBlue(annotations.pixel(726, 683)), 90);
    EXPECT_GT(qRed(annotations.pixel(1066, 563)), 170);
    EXPECT_LT(qGreen(annotations.pixel(1066, 563)), 90);

    // The anchored rectangle grows and moves with the zoomed content.
    const QRect target(600, 300, 360, 200);
    const QRect before = redBox(picture(output, "anchored-wide.png"), target);
    const QRect zoomed = redBox(picture(output, "anchored-zoomed.png"), target);
    ASSERT_FALSE(before.isEmpty());
    ASSERT_FALSE(zoomed.isEmpty());
    EXPECT_GT(zoomed.width(), before.width() * 1.3);
    EXPECT_GT(zoomed.height(), before.height() * 1.3);
    EXPECT_GT((zoomed.center() - before.center()).manhattanLength(), 5);

    // The overlay: white handles at the rectangle's two corners while it is selected, none while drawing.
    const QImage selected = picture(output, "annotation-overlay.png");
    const QImage drawing = picture(output, "annotation-overlay-drawing.png");
    const QRect rectangle = redBox(drawing, QRect(340, 80, 300, 200));
    ASSERT_FALSE(rectangle.isEmpty());
    for (const QPoint corner : { rectangle.topLeft(), rectangle.bottomRight() }) {
        EXPECT_TRUE(whiteNear(selected, corner, 4)) << corner.x() << "," << corner.y();
        EXPECT_FALSE(whiteNear(drawing, corner, 4)) << corner.x() << "," << corner.y();
    }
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
        QStringLiteral("  ✓ timeline.png  780x268"),
        QStringLiteral("  ✓ tool-strip.png  76x560"),
        QStringLiteral("  ✓ inspector.png  292x900"),
        QStringLiteral("  ✓ library-recordings.png  256x620"),
        QStringLiteral("  ✓ library-screenshots.png  256x620"),
        pictureLine("timeline-audio.png"),
        pictureLine("timeline-narrating.png"),
        pictureLine("logo-panel.png"),
        pictureLine("watermark-panel.png"),
        pictureLine("logo-panel-empty.png"),
        QStringLiteral("  ✓ arrows.png  1152x720"),
        QStringLiteral("  ✓ title-bar-and-shapes.png  1152x720"),
        QStringLiteral("  ✓ subtitles-section.png  292x560"),
        QStringLiteral("  ✓ subtitles-frame.png  1152x720"),
        pictureLine("gif-picker-setup.png"),
        QStringLiteral("  ✓ branding-grid.png  576x360"),
        QStringLiteral("  ✓ branding-diagonal.png  576x360"),
        QStringLiteral("  ✓ branding-centre.png  576x360"),
        QStringLiteral("  ✓ timeline-speed.png  780x268"),
        QStringLiteral("  ✓ timeline-wide.png  940x268"),
        QStringLiteral("  ✓ annotations-frame.png  1152x720"),
        QStringLiteral("  ✓ anchored-wide.png  960x600"),
        QStringLiteral("  ✓ anchored-zoomed.png  960x600"),
        QStringLiteral("  ✓ annotation-overlay.png  672x420"),
        QStringLiteral("  ✓ annotation-overlay-drawing.png  672x420"),
        QStringLiteral("  ✓ annotation-inspector.png  292x420"),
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
    // The logo the branding pictures draw lies beside them, without a line of its own.
    EXPECT_EQ(QImage(QDir(output).filePath(QStringLiteral("sample-logo.png"))).size(), QSize(420, 120));
    EXPECT_EQ(run.printed.count(QStringLiteral("sample-logo")), 0);
    expectEditorPictures(output);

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

// Every automation refuses a temporary folder it cannot use with one line naming it, before it makes anything:
// nothing in the working folder (where Qt would put a scratch folder of a TMPDIR that is no folder), no output.
TEST_F(UiDumpRun, EveryAutomationRefusesAnUnusableTemporaryFolder)
{
    const QString work = m_home.filePath(QStringLiteral("work"));
    const QString plain = m_home.filePath(QStringLiteral("plain"));
    writeFile(plain, "a file");
    QDir().mkpath(work);
    const QString output = m_home.filePath(QStringLiteral("shots"));
    struct Folder {
        QString temporary;
        const char* why;
    };
    const Folder folders[] = {
        { m_home.filePath(QStringLiteral("missing")), "it does not exist" },
        { plain, "it is not a folder" },
        { QStringLiteral("relative/tmp"), "it is not an absolute path" },
    };
    for (const QStringList& arguments : { QStringList { QStringLiteral("--uitest"), output },
             QStringList { QStringLiteral("--screenshots"), output },
             QStringList { QStringLiteral("--screenshot-mode-tour"), output } }) {
        for (const Folder& folder : folders) {
            SCOPED_TRACE((arguments.first() + QStringLiteral(" with ") + folder.temporary).toStdString());
            QProcessEnvironment environment = this->environment({ QStringLiteral("TMPDIR"), folder.temporary });
            const test::TavrinRun run = test::runTavrin(arguments, environment, 300000, work);
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.lines,
                QStringList { QStringLiteral("❌ The temporary folder “%1” cannot be used: %2.")
                        .arg(folder.temporary, QLatin1String(folder.why)) });
            EXPECT_EQ(folderEntries(work), QStringList());
            EXPECT_FALSE(QFileInfo::exists(output));
            EXPECT_EQ(test::readFile(plain), QByteArray("a file"));
        }
    }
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

// A still render that fails after several pictures: its line and status 1, the pictures before it kept, no later
// one, no scratch folder left.
TEST_F(UiDumpRun, AFailingStillRenderKeepsThePicturesBeforeIt)
{
    const QString output = m_home.filePath(QStringLiteral("shots"));
    const test::TavrinRun run = runTavrin({ QStringLiteral("--uitest"), output },
        { QStringLiteral("TAVRIN_UITEST_FAIL"), QStringLiteral("annotations-frame.png") });
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_FALSE(run.lines.isEmpty());
    EXPECT_EQ(run.lines.last(),
        QStringLiteral("❌ injected failure at annotations-frame.png (TAVRIN_UITEST_FAIL)"));
    const QStringList files = folderEntries(output);
    for (const char* file : { "timeline.png", "arrows.png", "branding-centre.png", "timeline-wide.png" })
        EXPECT_TRUE(files.contains(QLatin1String(file))) << file;
    for (const char* file : { "annotations-frame.png", "anchored-wide.png", "annotation-inspector.png" })
        EXPECT_FALSE(files.contains(QLatin1String(file))) << file;
    EXPECT_EQ(leftInTemporary(), QStringList());
    // The GPU driver's shader cache and the media framework's registry went with the scratch folder: nothing in the
    // user's cache folder.
    EXPECT_EQ(folderEntries(m_home.filePath(QStringLiteral(".cache"))), QStringList());

    // With a GIF key the picker is set up: its picture (the last before the branding frames) differs from the
    // keyless one, which shows the set-up text.
    const QImage withoutKey = picture(output, "gif-picker-setup.png");
    const test::TavrinRun keyed = runTavrin({ QStringLiteral("--uitest"), output },
        { QStringLiteral("TAVRIN_UITEST_FAIL"), QStringLiteral("branding-grid.png") },
        { QStringLiteral("TAVRIN_KLIPY_API_KEY"), QStringLiteral("a-key-for-the-picture") });
    EXPECT_EQ(keyed.exitCode, 1);
    const QImage withKey = picture(output, "gif-picker-setup.png");
    ASSERT_FALSE(withoutKey.isNull());
    ASSERT_FALSE(withKey.isNull());
    const QRect middle(0, 60, std::min(withKey.width(), withoutKey.width()), 160);
    EXPECT_TRUE(withKey.size() != withoutKey.size() || differing(withKey, withoutKey, middle) > 500);
}

// Without the speech tool the audio fixture cannot be made: the dump ends with the speech fixture's sentence after
// the sidebars.
TEST_F(UiDumpRun, WithoutTheSpeechToolTheDumpEndsAtTheAudioFixture)
{
    QTemporaryDir emptyPath;
    const QString output = m_home.filePath(QStringLiteral("shots"));
    const test::TavrinRun run
        = runTavrin({ QStringLiteral("--uitest"), output }, { QStringLiteral("PATH"), emptyPath.path() });
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_GE(run.lines.size(), 2);
    EXPECT_EQ(run.lines.at(run.lines.size() - 2), QStringLiteral("  ✓ library-screenshots.png  256x620"));
    EXPECT_EQ(run.lines.last(), QStringLiteral("❌ Could not run text2wave."));
    EXPECT_FALSE(folderEntries(output).contains(QStringLiteral("timeline-audio.png")));
    EXPECT_EQ(leftInTemporary(), QStringList());
}
