#include "Capture/CameraPreviewSession.h"
#include "Capture/CaptureTargetResolver.h"
#include "Capture/RecordingSession.h"
#include "Controls/Icons.h"
#include "Overlays/CameraBubbleView.h"
#include "Overlays/CameraPreview.h"
#include "Overlays/CountdownView.h"
#include "Overlays/DisplayConfirmView.h"
#include "Overlays/RecordingHUD.h"
#include "Overlays/RecordingOverlay.h"
#include "Overlays/RecordingPill.h"
#include "Overlays/RegionSelectionView.h"
#include "Overlays/SelectionOverlay.h"
#include "Overlays/ShadeView.h"
#include "Overlays/StartRecordingBar.h"
#include "Overlays/WindowPickerView.h"
#include "Platform/Camera/SharedCamera.h"
#include "Platform/X11/Desktop.h"
#include "Platform/X11/DesktopBackground.h"
#include "Platform/X11/ShellHints.h"
#include "Project/RecordingProject.h"
#include "Shell/AppModel.h"
#include "Shell/Preferences.h"
#include "Shell/ScreenGeometry.h"
#include "Support/Clock.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/DecodedMedia.h"
#include "TestSupport/FedCamera.h"
#include "TestSupport/PrivateXServer.h"
#include "TestSupport/Printers.h"
#include "TestSupport/Waiting.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QVariantAnimation>
#include <QWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// An X server of this program's own with two monitors side by side (each 960 × 1080, the left one holding the
// server's output) and openbox, set up before the application connects, so Qt sees both screens.
struct TwoMonitors {
    std::unique_ptr<PrivateXServer> server;
    bool ready = false;

    TwoMonitors()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return;
        server = std::make_unique<PrivateXServer>();
        if (!server->running())
            return;
        ready = std::system("xrandr --setmonitor TAVRIN-LEFT 960/250x1080/280+0+0 screen >/dev/null 2>&1") == 0
            && std::system("xrandr --setmonitor TAVRIN-RIGHT 960/250x1080/280+960+0 none >/dev/null 2>&1") == 0
            && server->startWindowManager();
        // The application's windows go to this server, the one with two monitors.
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
};

TwoMonitors& desktop()
{
    static TwoMonitors monitors;
    return monitors;
}

const bool kReady = desktop().ready;

const QRect kLeft(0, 0, 960, 1080);
const QRect kRight(960, 0, 960, 1080);

// xcompmgr while the test runs (param true), or no compositing manager at all.
class Compositor {
public:
    explicit Compositor(bool run)
    {
        if (run)
            m_process.start(QStringLiteral("xcompmgr"), {});
        m_ready = waitFor([run] { return compositingManagerRuns() == run; });
    }
    ~Compositor()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        m_process.waitForFinished(5000);
        waitFor([] { return !compositingManagerRuns(); });
    }
    bool ready() const { return m_ready; }

private:
    QProcess m_process;
    bool m_ready = false;
};

// A plain window of the test's own connection (not Tavrin's: no process id on it), painted by the server.
// Without a title it bypasses the window manager; lowest puts it beneath every other window (the desktop).
struct Painted {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    std::unique_ptr<TestWindow> window;
    Painted(const QRect& rect, uint32_t rgb, const QString& title = {}, bool lowest = false)
    {
        window = std::make_unique<TestWindow>(
            c, rect.x(), rect.y(), rect.width(), rect.height(), rgb, title, QByteArray(), title.isEmpty());
        if (lowest) {
            const uint32_t below = XCB_STACK_MODE_BELOW;
            xcb_configure_window(c, window->id, XCB_CONFIG_WINDOW_STACK_MODE, &below);
        }
        xcb_flush(c);
    }
    ~Painted()
    {
        window.reset();
        xcb_disconnect(c);
    }
};

// The colour the screen shows at a global point (as the X server has it, compositing included).
QColor screenPixel(const QPoint& global)
{
    QScreen* screen = QGuiApplication::screenAt(global);
    if (!screen)
        return {};
    const QRect g = screen->geometry();
    return screen->grabWindow(0, global.x() - g.x(), global.y() - g.y(), 1, 1).toImage().pixelColor(0, 0);
}

bool near(const QColor& actual, const QColor& expected, int tolerance = 12)
{
    return std::abs(actual.red() - expected.red()) <= tolerance
        && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

bool shows(const QPoint& global, const QColor& expected, int tolerance = 12)
{
    return waitTurningEvents([&] { return near(screenPixel(global), expected, tolerance); }, 5);
}

void keepScreens(const QString& name)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    keepGrab(screen->grabWindow(0, 0, 0, 1920, 1080).toImage(), name + (compositingManagerRuns() ? "-composited.png" : ".png"));
}

bool xdotool(const QStringList& arguments)
{
    return desktop().server->xdotool(arguments);
}

bool click(const QPoint& global)
{
    return xdotool({ "mousemove", QString::number(global.x()), QString::number(global.y()), "click", "1" });
}

uint32_t displayAt(const QRect& frame)
{
    return ScreenGeometry::displayID(QGuiApplication::screenAt(frame.center())).value_or(0);
}

// Every overlay window shown and holding the keyboard, so keys typed now reach it.
bool overlayReady()
{
    const QList<SelectionStageView*> views = SelectionOverlay::shared().views();
    if (views.isEmpty())
        return false;
    for (SelectionStageView* view : views)
        if (!QTest::qWaitForWindowExposed(view, 20000))
            return false;
    return waitTurningEvents([] { return QWidget::keyboardGrabber() != nullptr; });
}

const QColor kWhite(255, 255, 255);
const QColor kDimmedWhite(115, 115, 115); // white under black at 55 %

class OverlaysOnTwoMonitors : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (!kReady)
            GTEST_SKIP() << "needs an X server";
        ASSERT_EQ(QGuiApplication::screens().size(), 2);
        Icons::install();
        m_compositor = std::make_unique<Compositor>(GetParam());
        ASSERT_TRUE(m_compositor->ready());
        m_background = std::make_unique<Painted>(QRect(0, 0, 1920, 1080), 0xffffff, QString(), true);
        ASSERT_TRUE(shows({ 1500, 500 }, kWhite));
    }
    void TearDown() override
    {
        SelectionOverlay::shared().dismiss();
        RecordingOverlay::shared().hide();
        RecordingHUD::shared().hide();
        RecordingHUD::shared().hideCountdown();
        CameraPreview::shared().hide();
        m_background.reset();
        m_compositor.reset();
    }

    std::unique_ptr<Compositor> m_compositor;
    std::unique_ptr<Painted> m_background;
};

// A plain window that counts the presses it receives.
class Target : public QWidget {
public:
    explicit Target(const QColor& colour)
    {
        setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, colour);
        setPalette(palette);
        setWindowTitle(QStringLiteral("Target"));
    }
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Compositing, OverlaysOnTwoMonitors, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "xcompmgr" : "noCompositor"; });

// The proposed display is framed and holds the Start bar; the other one is dimmed (never black: without a
// compositing manager the overlay paints the screen as it was). A click on the dimmed screen moves the
// choice; Escape cancels once; Return confirms.
TEST_P(OverlaysOnTwoMonitors, DisplayConfirmationMovesTheFrameCancelsOnceAndConfirms)
{
    const uint32_t left = displayAt(kLeft);
    const uint32_t right = displayAt(kRight);
    ASSERT_NE(left, right);
    DesktopBackground::followHiddenWindows();
    int cancels = 0;
    QList<uint32_t> selected;
    SelectionOverlay& overlay = SelectionOverlay::shared();
    overlay.confirmDisplay(right, SelectionAction::record, [&](uint32_t id) { selected << id; }, [&] { ++cancels; });
    ASSERT_TRUE(overlayReady());
    const QList<DisplayConfirmView*> views = overlay.views<DisplayConfirmView>();
    ASSERT_EQ(views.size(), 2);
    DisplayConfirmView* rightView = views[0]->displayID() == right ? views[0] : views[1];
    DisplayConfirmView* leftView = rightView == views[0] ? views[1] : views[0];
    ASSERT_TRUE(rightView->visibleStartBar());
    EXPECT_FALSE(leftView->visibleStartBar());
    EXPECT_EQ(rightView->visibleStartBar()->detail(),
        QStringLiteral("Entire display  \u00b7  960 \u00d7 1080  \u00b7  Click another screen to switch"));
    EXPECT_TRUE(shows({ 480, 200 }, kDimmedWhite));
    EXPECT_TRUE(shows({ 1440, 200 }, kWhite));
    EXPECT_TRUE(shows({ 965, 540 }, QColor(255, 59, 48), 40)) << "the red frame inside the chosen screen's edge";
    keepScreens(QStringLiteral("overlays-display-right"));

    ASSERT_TRUE(click({ 480, 300 }));
    ASSERT_TRUE(waitTurningEvents([&] { return leftView->visibleStartBar() && !rightView->visibleStartBar(); }));
    EXPECT_EQ(rightView->selected, left);
    EXPECT_TRUE(shows({ 1440, 200 }, kDimmedWhite));
    EXPECT_TRUE(shows({ 480, 200 }, kWhite));
    keepScreens(QStringLiteral("overlays-display-left"));

    ASSERT_TRUE(xdotool({ "key", "Escape" }));
    ASSERT_TRUE(waitTurningEvents([&] { return cancels == 1; }));
    EXPECT_TRUE(overlay.views().isEmpty());
    // Until the screen has surely redrawn, the closed overlay's place is not read as the desktop's background.
    EXPECT_TRUE(DesktopBackground::shared().settling().contains(kLeft.united(kRight)));
    EXPECT_TRUE(shows({ 480, 200 }, kWhite)) << "the overlay is gone";
    ASSERT_TRUE(xdotool({ "key", "Escape" }));
    QTest::qWait(50);
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(selected.isEmpty());

    overlay.confirmDisplay(12345, SelectionAction::record, [&](uint32_t id) { selected << id; }, [&] { ++cancels; });
    ASSERT_TRUE(overlayReady());
    ASSERT_TRUE(xdotool({ "key", "Return" }));
    ASSERT_TRUE(waitTurningEvents([&] { return !selected.isEmpty(); }));
    EXPECT_EQ(selected, QList<uint32_t>({ left })) << "an unknown display proposes the first screen";
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(overlay.views().isEmpty());
}

// Of two overlapping windows the one in front is outlined, chosen and handed back.
TEST_P(OverlaysOnTwoMonitors, TheFrontWindowWinsInThePicker)
{
    Painted back(QRect(100, 100, 600, 400), 0x3366cc, QStringLiteral("Back"));
    ASSERT_TRUE(waitFor([&] { return Desktop().windowFrame(back.window->id).has_value(); }));
    Painted front(QRect(300, 250, 500, 400), 0xcc6633, QStringLiteral("Front"));
    QList<WindowInfo> candidates;
    ASSERT_TRUE(waitFor([&] {
        candidates.clear();
        for (const WindowInfo& window : Desktop().windowsFrontToBack())
            if (window.id == back.window->id || window.id == front.window->id)
                candidates << window;
        return candidates.size() == 2 && candidates[0].id == front.window->id;
    }));

    std::optional<WindowInfo> picked;
    int cancels = 0;
    SelectionOverlay& overlay = SelectionOverlay::shared();
    overlay.pickWindow(candidates, SelectionAction::record, [&](const WindowInfo& w) { picked = w; }, [&] { ++cancels; });
    ASSERT_TRUE(overlayReady());
    const QPoint overlap = candidates[0].frame.intersected(candidates[1].frame).center().toPoint();
    ASSERT_TRUE(xdotool({ "mousemove", QString::number(overlap.x()), QString::number(overlap.y()) }));
    WindowPickerView* leftView = overlay.views<WindowPickerView>()[0];
    ASSERT_TRUE(waitTurningEvents([&] { return leftView->hovered.has_value(); }));
    EXPECT_EQ(leftView->hovered->id, front.window->id);
    keepScreens(QStringLiteral("overlays-window-hover"));

    ASSERT_TRUE(click(overlap));
    ASSERT_TRUE(waitTurningEvents([&] { return leftView->chosen.has_value(); }));
    EXPECT_EQ(leftView->chosen->id, front.window->id);
    ASSERT_TRUE(leftView->visibleStartBar());
    EXPECT_FALSE(overlay.views<WindowPickerView>()[1]->visibleStartBar());
    ASSERT_TRUE(click({ 1500, 900 })) << "a click on no window after a choice changes nothing";
    QTest::qWait(50);
    EXPECT_EQ(cancels, 0);
    keepScreens(QStringLiteral("overlays-window-chosen"));

    ASSERT_TRUE(xdotool({ "key", "KP_Enter" }));
    ASSERT_TRUE(waitTurningEvents([&] { return picked.has_value(); }));
    EXPECT_EQ(picked->id, front.window->id);
    EXPECT_EQ(cancels, 0);
}

// A drag on the right monitor gives that display and an integral area in global points; a recording of the
// area holds exactly what lies there.
TEST_P(OverlaysOnTwoMonitors, AnAreaDraggedOutRecordsExactlyThatArea)
{
    const QRect area(1100, 200, 200, 250);
    Painted inside(area, 0x20c040);
    ASSERT_TRUE(shows(area.center(), QColor(0x20, 0xc0, 0x40)));

    std::optional<std::pair<uint32_t, QRectF>> picked;
    SelectionOverlay& overlay = SelectionOverlay::shared();
    overlay.pickRegion(SelectionAction::record, [&](uint32_t id, const QRectF& rect) { picked = { id, rect }; }, [] { });
    ASSERT_TRUE(overlayReady());
    ASSERT_TRUE(xdotool({ "mousemove", "1100", "200", "mousedown", "1", "mousemove", "1200", "300", "mousemove", "1300",
        "450", "mouseup", "1" }));
    RegionSelectionView* rightView = overlay.views<RegionSelectionView>()[1];
    ASSERT_TRUE(waitTurningEvents([&] { return rightView->visibleStartBar() != nullptr; }));
    EXPECT_EQ(rightView->region().selection(), QRectF(140, 200, 200, 250)) << "in the right screen's view";
    keepScreens(QStringLiteral("overlays-area"));
    ASSERT_TRUE(xdotool({ "key", "Return" }));
    ASSERT_TRUE(waitTurningEvents([&] { return picked.has_value(); }));
    EXPECT_EQ(picked->first, displayAt(kRight));
    EXPECT_EQ(picked->second, QRectF(area));

    QTemporaryDir folder;
    CaptureOptions options;
    options.frameRate = 30;
    options.captureSystemAudio = false;
    const std::shared_ptr<RecordingSession> session
        = RecordingSession::start(CaptureTarget::Region { picked->first, picked->second }, options, folder.path())
              .result();
    const double started = monotonicSeconds();
    waitTurningEvents([&] { return monotonicSeconds() > started + 1; });
    const RecordingProject project = RecordingProject::load(session->stop().result().url);
    const MovieVideo video = decodeMovieVideo(project.path(RecordingProject::captureFile), true);
    EXPECT_EQ(video.size, QSize(200, 250));
    ASSERT_FALSE(video.images.empty());
    const QImage& last = video.images.back();
    for (const QPoint& corner : { QPoint(0, 0), QPoint(199, 0), QPoint(0, 249), QPoint(199, 249) })
        EXPECT_TRUE(colourNear(last.pixel(corner), QColor(0x20, 0xc0, 0x40), 24)) << corner.x() << "," << corner.y();
}

// A pick is handed back once: keys and clicks that come right after the gesture, the key or the click that picked (a
// habitual Return after a screenshot's drag, a second Return, a double click on Start, an Escape), before the overlay
// has left the screen, pick or cancel nothing more.
TEST_P(OverlaysOnTwoMonitors, EachPickIsHandedBackOnce)
{
    Painted window(QRect(200, 200, 400, 300), 0x3366cc, QStringLiteral("Picked"));
    QList<WindowInfo> candidates;
    ASSERT_TRUE(waitFor([&] {
        candidates.clear();
        for (const WindowInfo& info : Desktop().windowsFrontToBack())
            if (info.id == window.window->id)
                candidates << info;
        return !candidates.isEmpty();
    }));
    SelectionOverlay& overlay = SelectionOverlay::shared();
    int picks = 0;
    int cancels = 0;
    const auto cancel = [&] { ++cancels; };
    // Where the Start button of the Start bar on screen is, in global coordinates, for xdotool.
    const auto startButton = [&] {
        for (SelectionStageView* view : overlay.views())
            if (const StartRecordingBar* bar = view->visibleStartBar())
                return bar->mapToGlobal(bar->startButton().center()).toPoint();
        return QPoint();
    };
    const QStringList drag
        = { "mousemove", "1100", "200", "mousedown", "1", "mousemove", "1200", "300", "mousemove", "1300", "450", "mouseup", "1" };
    // The keys of a row go right after its gesture, as a quick hand types them; a gesture that shows a Start bar
    // first has the bar shown and the keyboard grab moved to it at the server, since keys typed while the grab moves
    // reach no window.
    const struct {
        const char* name;
        std::function<void()> present;
        QStringList gesture;
        std::function<QStringList()> input;
    } cases[] = {
        { "a screenshot's area, Return and Escape after the release",
            [&] { overlay.pickRegion(SelectionAction::screenshot, [&](uint32_t, const QRectF&) { ++picks; }, cancel); },
            {}, [&] { return drag + QStringList { "key", "Return", "Return", "Escape" }; } },
        { "a recording's area, Return three times",
            [&] { overlay.pickRegion(SelectionAction::record, [&](uint32_t, const QRectF&) { ++picks; }, cancel); },
            drag, [] { return QStringList { "key", "Return", "Return", "Return" }; } },
        { "a display, Return twice",
            [&] { overlay.confirmDisplay(displayAt(kRight), SelectionAction::record, [&](uint32_t) { ++picks; }, cancel); },
            {}, [] { return QStringList { "key", "Return", "Return" }; } },
        { "a display, Start clicked twice",
            [&] { overlay.confirmDisplay(displayAt(kRight), SelectionAction::record, [&](uint32_t) { ++picks; }, cancel); },
            {},
            [&] {
                const QPoint start = startButton();
                return QStringList { "mousemove", QString::number(start.x()), QString::number(start.y()), "click",
                    "--repeat", "2", "--delay", "1", "1" };
            } },
        { "a window, Enter twice",
            [&] {
                overlay.pickWindow(candidates, SelectionAction::screenshot, [&](const WindowInfo&) { ++picks; }, cancel);
            },
            // The picker knows the window where it was listed (the window manager may have placed it since).
            { "mousemove", QString::number(candidates[0].frame.center().x()),
                QString::number(candidates[0].frame.center().y()), "click", "1" },
            [] { return QStringList { "key", "KP_Enter", "KP_Enter" }; } },
    };
    xcb_connection_t* own = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        picks = 0;
        cancels = 0;
        c.present();
        ASSERT_TRUE(overlayReady());
        if (!c.gesture.isEmpty()) {
            ASSERT_TRUE(xdotool(c.gesture));
            ASSERT_TRUE(waitTurningEvents([&] { return startButton() != QPoint(); }));
            // A round trip: the server has taken every request of this process before it, the grab's move too.
            std::free(xcb_get_input_focus_reply(own, xcb_get_input_focus(own), nullptr));
        }
        ASSERT_TRUE(xdotool(c.input()));
        ASSERT_TRUE(waitTurningEvents([&] { return picks > 0; }));
        // Every key typed has reached the application.
        QTest::qWait(300);
        EXPECT_EQ(picks, 1);
        EXPECT_EQ(cancels, 0);
        EXPECT_TRUE(overlay.views().isEmpty());
    }
}

// The shade dims around a window (only its outline shows without a compositing manager), lets every click
// through, and follows the window when it moves.
TEST_P(OverlaysOnTwoMonitors, TheShadeLetsClicksThroughAndFollowsAMovedWindow)
{
    Target recorded(QColor(40, 90, 200));
    recorded.setGeometry(200, 200, 400, 300);
    recorded.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&recorded, 20000));
    Target elsewhere(QColor(250, 250, 250));
    elsewhere.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    elsewhere.setGeometry(1200, 600, 300, 200);
    elsewhere.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&elsewhere, 20000));
    const uint32_t id = uint32_t(recorded.winId());
    std::optional<QRectF> frame;
    ASSERT_TRUE(waitFor([&] { return (frame = Desktop().windowFrame(id)).has_value(); }));

    RecordingOverlay& shade = RecordingOverlay::shared();
    shade.show(CaptureTarget::Window { id, QStringLiteral("Target"), QStringLiteral("tavrin") });
    ASSERT_EQ(shade.windows().size(), 2);
    EXPECT_EQ(shade.capturedRect(), frame);
    const QPoint outline(int(frame->left()) - 2, int(frame->center().y()));
    EXPECT_TRUE(shows(outline, QColor(255, 59, 48), 40));
    if (GetParam())
        EXPECT_TRUE(shows({ 1700, 300 }, QColor(128, 128, 128), 16)) << "dimmed at 50 %";
    else
        EXPECT_TRUE(shows({ 1700, 300 }, kWhite)) << "no black without a compositing manager";
    keepScreens(QStringLiteral("overlays-shade"));

    ASSERT_TRUE(click(frame->center().toPoint()));
    ASSERT_TRUE(waitTurningEvents([&] { return recorded.presses == 1; }));
    ASSERT_TRUE(click({ 1350, 700 }));
    ASSERT_TRUE(waitTurningEvents([&] { return elsewhere.presses == 1; }));

    recorded.move(1100, 150);
    std::optional<QRectF> moved;
    ASSERT_TRUE(waitTurningEvents([&] {
        moved = Desktop().windowFrame(id);
        return moved && moved->left() > 1000 && shade.capturedRect() == moved;
    }));
    for (ShadeView* view : shade.windows())
        EXPECT_EQ(view->hole(), moved->translated(-QPointF(view->geometry().topLeft())));
    EXPECT_TRUE(shows(QPoint(int(moved->left()) - 2, int(moved->center().y())), QColor(255, 59, 48), 40));
    keepScreens(QStringLiteral("overlays-shade-moved"));
    shade.hide();
    EXPECT_TRUE(shade.windows().isEmpty());
}

// The pill sits 96 points above the bottom of the primary screen's available area, centred; a second show
// keeps one pill; the countdown keeps one panel, centred where it was first shown, with the newest number.
TEST_P(OverlaysOnTwoMonitors, PillAndCountdownPanels)
{
    QTemporaryDir scratch;
    Preferences preferences(scratch.filePath(QStringLiteral("Tavrin.conf")));
    AppModel model(preferences, preferences.fileName(), scratch.filePath(QStringLiteral("Autosave")), nullptr);
    RecordingHUD& hud = RecordingHUD::shared();
    hud.show(model);
    QWidget* pill = hud.pill();
    ASSERT_TRUE(pill);
    hud.show(model);
    EXPECT_EQ(hud.pill(), pill);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pill, 20000));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    std::optional<QRectF> frame;
    ASSERT_TRUE(waitFor([&] {
        frame = Desktop().windowFrame(uint32_t(pill->winId()));
        return frame && frame->bottom() == available.bottom() + 1 - RecordingHUD::pillAboveBottom;
    })) << (frame ? frame->bottom() : -1);
    EXPECT_EQ(frame->size(), QSizeF(232, 48));
    EXPECT_EQ(frame->center().x(), QRectF(available).center().x());
    EXPECT_FALSE(pill->isActiveWindow());
    EXPECT_TRUE(shows(frame->center().toPoint() + QPoint(-40, 0), QColor(0, 0, 0), 60)) << "the dark capsule";
    keepGrab(pill->grab().toImage(), QStringLiteral("overlays-pill.png"));

    hud.showCountdown(3, nullptr);
    QWidget* countdown = hud.countdown();
    ASSERT_TRUE(countdown);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(countdown, 20000));
    hud.showCountdown(2, QGuiApplication::screens().last());
    EXPECT_EQ(hud.countdown(), countdown);
    EXPECT_EQ(static_cast<CountdownView*>(countdown)->value(), 2);
    EXPECT_EQ(QRectF(countdown->geometry()).center(), QRectF(available).center());
    QTest::qWait(300); // the new number has grown in
    keepGrab(countdown->grab().toImage(), QStringLiteral("overlays-countdown.png"));
    hud.hideCountdown();
    EXPECT_FALSE(hud.countdown());
    hud.hide();
    EXPECT_FALSE(hud.pill());
}

// When the elapsed time changes, each changed character rolls (the old one up and out, the new one up from
// below) while the others stay exactly where they rest: part way, the text's columns differ from the settled
// picture only where the old and new texts differ, and there the ink reaches above or below where either text
// rests.
TEST(RecordingPillDigits, ChangedDigitsRollAndTheOthersStayStill)
{
    if (!kReady)
        GTEST_SKIP() << "needs an X server";
    QTemporaryDir scratch;
    Preferences preferences(scratch.filePath(QStringLiteral("Tavrin.conf")));
    AppModel model(preferences, preferences.fileName(), scratch.filePath(QStringLiteral("Autosave")), nullptr);
    RecordingPill pill(model);
    EXPECT_EQ(pill.elapsedDigits().text(), QStringLiteral("00:00"));
    QVariantAnimation& roll = pill.elapsedDigits().roll();
    // The text's part of the pill: right of the pulsing dot, left of the buttons.
    const QRect text(30, 0, int(pill.stopButton().left()) - 30, pill.height());
    const auto grab = [&] { return pill.grab().toImage().copy(text); };
    const auto inked = [](const QImage& image, int x, int y) { return qGray(image.pixel(x, y)) > 110; };
    // The rows holding ink in the given columns.
    const auto inkRows = [&](const QImage& image, const QList<int>& columns) {
        int top = image.height(), bottom = -1;
        for (const int x : columns)
            for (int y = 0; y < image.height(); ++y)
                if (inked(image, x, y)) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        return std::pair(top, bottom);
    };
    const auto columnsDiffering = [](const QImage& a, const QImage& b) {
        QList<int> columns;
        for (int x = 0; x < a.width(); ++x)
            for (int y = 0; y < a.height(); ++y)
                if (a.pixel(x, y) != b.pixel(x, y)) {
                    columns << x;
                    break;
                }
        return columns;
    };

    struct Case {
        const char* from;
        const char* to;
    };
    for (const Case c : { Case { "00:00", "00:01" }, Case { "00:59", "01:00" } }) {
        SCOPED_TRACE(c.to);
        pill.elapsedDigits().setText(QString::fromLatin1(c.from));
        roll.setCurrentTime(roll.duration());
        const QImage before = grab();
        pill.elapsedDigits().setText(QString::fromLatin1(c.to));
        roll.pause();
        roll.setCurrentTime(roll.duration() / 5);
        const QImage midway = grab();
        keepGrab(pill.grab().toImage(),
            QStringLiteral("overlays-pill-rolling-%1.png").arg(QString::fromLatin1(c.to).remove(':')));
        roll.setCurrentTime(roll.duration());
        EXPECT_EQ(roll.state(), QAbstractAnimation::Stopped);
        const QImage after = grab();

        const QList<int> changed = columnsDiffering(before, after);
        ASSERT_FALSE(changed.isEmpty());
        const QList<int> moving = columnsDiffering(midway, after);
        EXPECT_FALSE(moving.isEmpty()) << "part way the new digit is not in place yet";
        for (const int x : moving)
            EXPECT_TRUE(changed.contains(x)) << "column " << x << " holds an unchanged character, drawn moved";
        const auto [restTop, restBottom] = inkRows(after, changed);
        const auto [oldTop, oldBottom] = inkRows(before, changed);
        const auto [top, bottom] = inkRows(midway, changed);
        EXPECT_LT(top, std::min(restTop, oldTop)) << "the old digit has moved up";
        EXPECT_GT(bottom, std::max(restBottom, oldBottom)) << "the new one comes from below";
    }
}

// A recording of the display made while the shade, the pill and the camera bubble show holds none of them.
TEST_P(OverlaysOnTwoMonitors, ARecordingContainsNoneOfTheOverlays)
{
    QTemporaryDir scratch;
    Preferences preferences(scratch.filePath(QStringLiteral("Tavrin.conf")));
    AppModel model(preferences, preferences.fileName(), scratch.filePath(QStringLiteral("Autosave")), nullptr);
    const QRectF area(100, 100, 600, 500);
    const uint32_t left = displayAt(kLeft);
    RecordingOverlay::shared().show(CaptureTarget::Region { left, area });
    RecordingHUD::shared().show(model);
    CameraRenderSettings camera;
    camera.corner = CameraCorner::bottomTrailing;
    CameraPreview::shared().show(CameraPreviewSession::shared(), QStringLiteral("no such camera"), area, camera);
    CameraBubbleView* bubble = CameraPreview::shared().bubble();
    ASSERT_TRUE(bubble);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bubble, 20000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(RecordingHUD::shared().pill(), 20000));
    const QPoint bubbleCentre = bubble->geometry().center();
    const QPoint pillCentre = RecordingHUD::shared().pill()->geometry().center() + QPoint(-40, 0);
    const QPoint outline(99, 300);
    ASSERT_TRUE(shows(bubbleCentre, QColor(0, 0, 0), 30)) << "the bubble is black without a camera";
    ASSERT_TRUE(shows(outline, QColor(255, 59, 48), 40));
    // The bubble's border and the pill's Stop button are above the shade, not dimmed by it.
    EXPECT_TRUE(shows(QPoint(bubbleCentre.x(), bubble->geometry().top() + 1), QColor(217, 217, 217), 40));
    const QRect pillFrame = RecordingHUD::shared().pill()->geometry();
    EXPECT_TRUE(shows(pillFrame.topLeft() + QPoint(151, 24), QColor(255, 59, 48), 40));
    keepScreens(QStringLiteral("overlays-while-recording"));

    QTemporaryDir folder;
    CaptureOptions options;
    options.frameRate = 30;
    options.captureSystemAudio = false;
    const std::shared_ptr<RecordingSession> session
        = RecordingSession::start(CaptureTarget::Display { left }, options, folder.path()).result();
    const double started = monotonicSeconds();
    waitTurningEvents([&] { return monotonicSeconds() > started + 1; });
    const RecordingProject project = RecordingProject::load(session->stop().result().url);
    const MovieVideo video = decodeMovieVideo(project.path(RecordingProject::captureFile), true);
    ASSERT_EQ(video.size, QSize(960, 1080));
    ASSERT_FALSE(video.images.empty());
    for (size_t i = 0; i < video.images.size(); i += 5) {
        SCOPED_TRACE(i);
        const QImage& image = video.images[i];
        for (const QPoint& probe : { bubbleCentre, pillCentre, outline, QPoint(800, 800), QPoint(300, 300) })
            EXPECT_TRUE(colourNear(image.pixel(probe), kWhite, 16)) << probe.x() << "," << probe.y();
    }
    if (!video.images.empty())
        keepGrab(video.images.back(), QStringLiteral("overlays-recorded-frame.png"));
}

// The bubble sits in the corner of the target the settings name, on the screen holding the target's centre,
// shows the camera's picture mirrored, and moves where it is dragged.
TEST_P(OverlaysOnTwoMonitors, TheCameraBubbleShowsTheCameraMirroredInItsCorner)
{
    auto line = std::make_shared<FeedLine>();
    CameraPreviewSession session(sharingOpener(fedOpener(line)));
    CameraRenderSettings settings;
    settings.shape = CameraShape::rounded;
    settings.corner = CameraCorner::topTrailing;
    settings.size = 0.25;
    settings.margin = 0.05;
    settings.mirrored = true;
    const QRectF target(800, 100, 900, 800); // mostly on the right screen
    CameraPreview::shared().show(session, QStringLiteral("fed"), target, settings);
    CameraBubbleView* bubble = CameraPreview::shared().bubble();
    ASSERT_TRUE(bubble);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bubble, 20000));
    // The target limited to the right screen: 740 × 800; side 0.25 × 740 = 185, inset 37.
    EXPECT_EQ(bubble->geometry(), QRect(1700 - 37 - 185, 100 + 37, 185, 185));
    EXPECT_EQ(bubble->cornerRadius(), 185 * 0.18);

    ASSERT_TRUE(waitTurningEvents([&] {
        line->feed(splitFrame(QSize(320, 240), QColor(220, 30, 30), QColor(30, 30, 220)));
        return !session.frame().isNull();
    }));
    const QPoint left = bubble->geometry().topLeft() + QPoint(40, 92);
    const QPoint right = bubble->geometry().topLeft() + QPoint(145, 92);
    EXPECT_TRUE(shows(left, QColor(30, 30, 220), 30)) << "mirrored: the picture's right half on the left";
    EXPECT_TRUE(shows(right, QColor(220, 30, 30), 30));
    keepScreens(QStringLiteral("overlays-camera-bubble"));

    const QPoint grip = bubble->geometry().center();
    ASSERT_TRUE(xdotool({ "mousemove", QString::number(grip.x()), QString::number(grip.y()), "mousedown", "1",
        "mousemove", QString::number(grip.x() - 100), QString::number(grip.y() + 50), "mousemove",
        QString::number(grip.x() - 300), QString::number(grip.y() + 200), "mouseup", "1" }));
    EXPECT_TRUE(waitTurningEvents([&] { return bubble->geometry().center() == grip + QPoint(-300, 200); }))
        << bubble->geometry().center().x() << "," << bubble->geometry().center().y();
    CameraPreview::shared().hide();
    EXPECT_FALSE(CameraPreview::shared().bubble());
}

// The capture bar goes and the display confirmation comes at once, over a window of Tavrin's: without a compositing
// manager the overlay shows the screen as it was, and there the window is whole again, not the bar's last picture.
TEST_P(OverlaysOnTwoMonitors, TheOverlayShowsTheScreenWithoutTheWindowThatJustWent)
{
    DesktopBackground::followHiddenWindows();
    Target under(QColor(51, 102, 204));
    under.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    under.setGeometry(100, 100, 600, 400);
    under.show();
    Target bar(QColor(204, 51, 51));
    bar.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    bar.setGeometry(200, 300, 300, 100);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&under, 20000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar, 20000));
    ASSERT_TRUE(shows({ 350, 350 }, QColor(204, 51, 51)));

    bar.hide();
    SelectionOverlay::shared().confirmDisplay(displayAt(kLeft), SelectionAction::record, [](uint32_t) { }, [] { });
    ASSERT_TRUE(overlayReady());
    EXPECT_TRUE(shows({ 350, 350 }, QColor(51, 102, 204)));
    EXPECT_TRUE(shows({ 150, 150 }, QColor(51, 102, 204)));
    keepScreens(QStringLiteral("overlays-after-a-window-went"));
}
