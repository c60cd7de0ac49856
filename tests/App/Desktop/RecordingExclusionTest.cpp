#include "ShellLaunch.h"

#include "Platform/X11/ScreenGrabber.h"
#include "Project/CaptureOptions.h"
#include "Shell/Preferences.h"
#include "TestSupport/Artefacts.h"

#include <cstring>
#include <xcb/xcb.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

enum class Background { solidColour, wallpaperPixmap, desktopWindow };

struct Desktop {
    Background background;
    bool compositing;
    bool excludeTavrin; // the capture option that leaves Tavrin's windows out
    const char* name;
    const char* id; // the test's name
    bool trayHost = false; // a tray host's panel (trayer) holds Tavrin's tray icon
};

void PrintTo(const Desktop& desktop, std::ostream* out)
{
    *out << desktop.name;
}

constexpr uint32_t kRed = 0xcc0000;

// How much of a region of a recorded frame differs from the screen as it was without Tavrin: the share of the
// region's pixels (every second one) whose colour is off by more than the codec's error (48 in a channel).
double differingShare(const QImage& frame, const QImage& reference, const QRect& region)
{
    const QRect r = region.intersected(frame.rect());
    int differing = 0;
    int all = 0;
    for (int y = r.top(); y <= r.bottom(); y += 2) {
        const auto* a = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(reference.constScanLine(y));
        for (int x = r.left(); x <= r.right(); x += 2) {
            const int difference = std::max({ std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                std::abs(qBlue(a[x]) - qBlue(b[x])) });
            differing += difference > 48;
            ++all;
        }
    }
    return all ? double(differing) / all : 0;
}

// The position and size of a window as xdotool reports them (the client area, in root pixels).
QRect geometryOfWindow(const QString& window)
{
    const QString text = commandOutput(QStringLiteral("xdotool"), { QStringLiteral("getwindowgeometry"), window });
    const QRegularExpression pattern(QStringLiteral("Position: (-?\\d+),(-?\\d+).*Geometry: (\\d+)x(\\d+)"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return {};
    return QRect(
        match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(), match.captured(4).toInt());
}

class RecordingExclusion : public ShellLaunch, public testing::WithParamInterface<Desktop> {
protected:
    ~RecordingExclusion() override
    {
        if (m_x)
            xcb_disconnect(m_x);
    }

    // The desktop as a user has it: openbox, the background of the case, xcompmgr where the case has it, and a red
    // window of another program's that lies partly beneath where the pill shows.
    void makeDesktop()
    {
        ASSERT_TRUE(m_server.startWindowManager());
        m_x = xcb_connect(nullptr, nullptr);
        ASSERT_TRUE(runCommand(QStringLiteral("xsetroot"), { QStringLiteral("-solid"), QStringLiteral("#204a87") }));
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data;
        if (GetParam().background == Background::desktopWindow) {
            // Drawn by a desktop program, undecorated, beneath every other window (a window manager keeps one of
            // this type there; bypassing it keeps this one there from its first map).
            m_desktopWindow = std::make_unique<TestWindow>(
                m_x, 0, 0, 1920, 1080, 0x5c3566, QStringLiteral("Desktop"), QByteArray(), true);
            const uint32_t type = atom("_NET_WM_WINDOW_TYPE_DESKTOP");
            xcb_change_property(m_x, XCB_PROP_MODE_REPLACE, m_desktopWindow->id, atom("_NET_WM_WINDOW_TYPE"),
                XCB_ATOM_ATOM, 32, 1, &type);
            const uint32_t below = XCB_STACK_MODE_BELOW;
            xcb_configure_window(m_x, m_desktopWindow->id, XCB_CONFIG_WINDOW_STACK_MODE, &below);
        } else if (GetParam().background == Background::wallpaperPixmap) {
            // A picture: four bands of colour across the screen.
            const uint32_t pixmap = xcb_generate_id(m_x);
            xcb_create_pixmap(m_x, screen->root_depth, pixmap, screen->root, 1920, 1080);
            const uint32_t gc = xcb_generate_id(m_x);
            xcb_create_gc(m_x, gc, pixmap, 0, nullptr);
            const uint32_t colours[] = { 0x4e9a06, 0xc4a000, 0x75507b, 0xce5c00 };
            for (int band = 0; band < 4; ++band) {
                xcb_change_gc(m_x, gc, XCB_GC_FOREGROUND, &colours[band]);
                const xcb_rectangle_t rect { int16_t(band * 480), 0, 480, 1080 };
                xcb_poly_fill_rectangle(m_x, pixmap, gc, 1, &rect);
            }
            xcb_change_property(
                m_x, XCB_PROP_MODE_REPLACE, screen->root, atom("_XROOTPMAP_ID"), XCB_ATOM_PIXMAP, 32, 1, &pixmap);
            xcb_change_window_attributes(m_x, screen->root, XCB_CW_BACK_PIXMAP, &pixmap);
            xcb_clear_area(m_x, 0, screen->root, 0, 0, 0, 0);
        }
        xcb_flush(m_x);
        if (GetParam().compositing) {
            ASSERT_TRUE(m_server.startCompositingManager());
        }
        if (GetParam().trayHost) {
            ASSERT_TRUE(m_server.startTrayHost());
        }
        m_red = std::make_unique<TestWindow>(m_x, 900, 800, 600, 260, kRed, QString(), QByteArray(), true);
    }

    // The screen as it shows before Tavrin starts.
    QImage screenWithoutTavrin()
    {
        ScreenGrabber grabber;
        std::optional<CapturedFrame> frame;
        // Every window painted, the compositing manager too: two grabs a moment apart agree.
        QImage previous;
        waitFor([&] {
            frame = grabber.grabArea(QRectF(0, 0, 1920, 1080));
            const bool settled
                = frame && (frame->image.pixel(1200, 900) & 0xffffff) == kRed && frame->image == previous;
            previous = frame ? frame->image.copy() : QImage();
            return settled;
        });
        return previous;
    }

    // An editor window of Tavrin's, opened on a project by the first launch and moved to where the recordings see
    // it; its client area on the screen.
    QRect openEditor(const QString& bundle)
    {
        m_first = start({ QStringLiteral("--open"), bundle });
        QString editor;
        EXPECT_TRUE(waitFor(
            [&] {
                const QStringList found = commandOutput(QStringLiteral("xdotool"),
                    { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                        QStringLiteral("Demo") })
                                              .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                editor = found.isEmpty() ? QString() : found.first();
                return !editor.isEmpty();
            },
            30))
            << "the editor shows";
        if (editor.isEmpty())
            return {};
        m_server.xdotool({ QStringLiteral("windowmove"), editor, QStringLiteral("300"), QStringLiteral("300") });
        QRect rect;
        waitFor([&] {
            rect = geometryOfWindow(editor);
            return rect.left() >= 300 && rect.top() >= 300;
        });
        return rect.intersected(QRect(0, 0, 1920, 1080));
    }

    // The global shortcut shows the capture bar over the editor (a later launch would bring the editor forward
    // instead).
    void showTheBar()
    {
        EXPECT_TRUE(m_server.xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+alt+shift+space") }));
        m_tavrin = m_first;
    }

    uint32_t atom(const char* name) const
    {
        xcb_intern_atom_reply_t* reply
            = xcb_intern_atom_reply(m_x, xcb_intern_atom(m_x, 0, uint16_t(strlen(name)), name), nullptr);
        const uint32_t value = reply ? reply->atom : 0;
        free(reply);
        return value;
    }

    QProcess* m_first = nullptr;
    xcb_connection_t* m_x = nullptr;
    std::unique_ptr<TestWindow> m_desktopWindow;
    std::unique_ptr<TestWindow> m_red;
};

} // namespace

// A display recording and an area recording started from the capture bar, with the pill, the shade and an editor of
// Tavrin's on screen: every frame of capture.mov, from the first, shows the screen as it was without Tavrin (within
// the codec's error), on each kind of desktop background, with and without a compositing manager. With the option
// that leaves Tavrin out switched off, its windows are recorded as they look.
TEST_P(RecordingExclusion, RecordingsShowTheScreenWithoutTavrinsWindows)
{
    makeDesktop();
    if (HasFatalFailure())
        return;
    const QImage reference = screenWithoutTavrin();
    ASSERT_FALSE(reference.isNull());
    if (!GetParam().excludeTavrin) {
        Preferences preferences(settingsFile());
        CaptureOptions options = preferences.capture();
        options.excludeOrvelItself = false;
        preferences.setCapture(options);
    }
    QSettings(settingsFile(), QSettings::IniFormat).setValue(QStringLiteral("showQuickExportWidget"), false);

    QTemporaryDir projects;
    const QRect editor = openEditor(makeBundle(projects.path(), QStringLiteral("Demo")).url);
    ASSERT_FALSE(editor.isEmpty());
    const QRect areas[] = { QRect(0, 0, 1920, 1080), QRect(100, 400, 1500, 640) };
    for (const QRect& area : areas) {
        SCOPED_TRACE(area.width() == 1920 ? "display recording" : "area recording");
        showTheBar();
        QRect pill;
        // The tray host's panel beside the icons it holds (they sit at its left end), as the screen shows it while
        // Tavrin records.
        const QRect panel = PrivateXServer::trayHostPanel().adjusted(64, 0, 0, 0);
        const QRect icons
            = PrivateXServer::trayHostPanel().adjusted(0, 0, 64 - PrivateXServer::trayHostPanel().width(), 0);
        QImage panelOnScreen;
        const QString bundle = recordFromTheBar(
            [&] {
                // The movie holds frames before the pill is mapped on a loaded machine: wait for it.
                waitFor(
                    [&] {
                        for (const QString& window : shownWindowsOfTavrin())
                            if (const QRect rect = geometryOfWindow(window); rect.size() == QSize(232, 48))
                                pill = rect;
                        return !pill.isEmpty();
                    },
                    30);
                if (GetParam().trayHost)
                    panelOnScreen = ScreenGrabber().grabArea(QRectF(0, 0, 1920, 1080))->image;
            },
            area.width() == 1920 ? std::nullopt : std::optional<QRect>(area));
        ASSERT_FALSE(bundle.isEmpty());
        ASSERT_FALSE(pill.isEmpty()) << "the pill showed";
        ASSERT_TRUE(area.contains(pill));

        if (GetParam().trayHost && area.contains(panel) && GetParam().excludeTavrin) {
            QImage plainPanel(panelOnScreen.size(), QImage::Format_RGB32);
            plainPanel.fill(panelOnScreen.pixel(150, 16));
            ASSERT_GT(differingShare(panelOnScreen, plainPanel, icons), 0.05) << "Tavrin's icon shows in the panel";
        }
        const QImage expected = reference.copy(area);
        const QRect pillInFrame = pill.translated(-area.topLeft());
        const QRect editorInFrame = editor.intersected(area).translated(-area.topLeft());
        int frames = 0;
        double pillShare = 0;
        double editorShare = 0;
        QImage last;
        visitMovieFrames(QDir(bundle).filePath(QStringLiteral("capture.mov")), [&](double time, const QImage& image) {
            if (frames++ == 0) {
                // The first frame and the screen without Tavrin, for a person to compare.
                const QString name = QStringLiteral("recording-exclusion-%1-%2")
                                         .arg(QLatin1String(GetParam().id),
                                             area.width() == 1920 ? QStringLiteral("display") : QStringLiteral("area"));
                keepGrab(image, name + QStringLiteral("-first-frame.png"));
                keepGrab(expected, name + QStringLiteral("-without-tavrin.png"));
            }
            ASSERT_EQ(image.size(), area.size());
            if (GetParam().excludeTavrin) {
                const bool failed = HasFailure();
                EXPECT_LT(differingShare(image, expected, image.rect()), 0.01) << "the frame at " << time;
                EXPECT_LT(differingShare(image, expected, pillInFrame), 0.02) << "the pill's place at " << time;
                EXPECT_LT(differingShare(image, expected, editorInFrame), 0.02) << "the editor's place at " << time;
                if (GetParam().trayHost && area.contains(panel)) {
                    EXPECT_LT(differingShare(image, panelOnScreen.copy(area), panel.translated(-area.topLeft())), 0.02)
                        << "the tray host's panel at " << time;
                    // Where Tavrin's icon is (red while it records), the panel as it is drawn around the icon.
                    QImage plainPanel(image.size(), QImage::Format_RGB32);
                    plainPanel.fill(panelOnScreen.pixel(150, 16));
                    EXPECT_LT(differingShare(image, plainPanel, icons.translated(-area.topLeft())), 0.02)
                        << "Tavrin's tray icon at " << time;
                }
                if (!failed && HasFailure())
                    keepGrab(image,
                        QStringLiteral("recording-exclusion-%1-first-wrong-frame.png")
                            .arg(QLatin1String(GetParam().id)));
            } else {
                // Recorded as they look: once painted, the pill and the editor stay in the picture to the end.
                pillShare = differingShare(image, expected, pillInFrame);
                editorShare = differingShare(image, expected, editorInFrame);
                last = image;
            }
        });
        EXPECT_GT(frames, 30);
        if (!GetParam().excludeTavrin) {
            keepGrab(last, QStringLiteral("recording-exclusion-%1-last-frame.png").arg(QLatin1String(GetParam().id)));
            EXPECT_GT(pillShare, 0.15) << "the pill in the last frame";
            EXPECT_GT(editorShare, 0.15) << "the editor in the last frame";
        }
        if (HasFailure())
            return;
    }
}

const Desktop kDesktops[] = {
    { Background::solidColour, false, true, "solid colour", "SolidColour" },
    { Background::wallpaperPixmap, false, true, "wallpaper pixmap", "WallpaperPixmap" },
    { Background::desktopWindow, false, true, "desktop window", "DesktopWindow" },
    { Background::solidColour, true, true, "solid colour under xcompmgr", "SolidColourComposited" },
    { Background::wallpaperPixmap, true, true, "wallpaper pixmap under xcompmgr", "WallpaperPixmapComposited" },
    { Background::desktopWindow, true, true, "desktop window under xcompmgr", "DesktopWindowComposited" },
    { Background::solidColour, false, false, "solid colour, Tavrin not left out", "SolidColourTavrinRecorded" },
    { Background::solidColour, false, true, "solid colour with a tray host", "SolidColourTrayHost", true },
    { Background::solidColour, true, true, "solid colour with a tray host under xcompmgr",
        "SolidColourTrayHostComposited", true },
};

INSTANTIATE_TEST_SUITE_P(Desktops, RecordingExclusion, testing::ValuesIn(kDesktops),
    [](const testing::TestParamInfo<Desktop>& info) { return std::string(info.param.id); });
