#include "Platform/X11/DesktopBackground.h"
#include "Platform/X11/ScreenGrabber.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/CommandLine.h"
#include "TestSupport/PrivateXServer.h"

#include <QPainter>

#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <signal.h>
#include <xcb/xcb.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

constexpr uint32_t kRed = 0xff0000, kGreen = 0x00ff00, kDesk = 0x204a87, kLeft = 0x4e9a06, kRight = 0xc4a000;
// The process whose windows are left out: the test's windows carry it as their _NET_WM_PID.
constexpr uint32_t kOwnPid = 424242;

struct Connection {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ~Connection() { xcb_disconnect(c); }
    void sync() const { free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }
    uint32_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }
    uint32_t atom(const char* name) const
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
        const uint32_t value = reply ? reply->atom : 0;
        free(reply);
        return value;
    }
};

uint32_t rgbAt(const QImage& image, int x, int y)
{
    return image.pixel(x, y) & 0xffffff;
}

// A window of "Tavrin's": green, carrying the left-out process id before it maps, as the toolkit sets it, and
// mapped when made. Gone with the object.
struct OwnWindow {
    OwnWindow(const Connection& x, const QRect& rect)
        : c(x.c)
    {
        const uint32_t values[] = {kGreen, 1u};
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        id = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, id, screen->root, int16_t(rect.x()), int16_t(rect.y()),
            uint16_t(rect.width()), uint16_t(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
            XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, x.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &kOwnPid);
        xcb_map_window(c, id);
        x.sync();
    }
    ~OwnWindow()
    {
        xcb_destroy_window(c, id);
        xcb_flush(c);
    }
    OwnWindow(const OwnWindow&) = delete;
    OwnWindow& operator=(const OwnWindow&) = delete;

    xcb_connection_t* c;
    uint32_t id = 0;
};

enum class Background { solidColour, wallpaperPixmap, desktopWindow };

struct Desktop {
    Background background;
    bool compositing;
    const char* name;
};

// Sets the desktop's background the way desktops do: a plain colour on the root window (xsetroot), a picture in
// a pixmap named by _XROOTPMAP_ID (left half one colour, right half another), or a desktop-type window over the
// whole screen at the bottom of the stack. Returns the desktop window, if any.
std::unique_ptr<TestWindow> setBackground(const Connection& x, Background background)
{
    // Every case starts from a plain colour, so that the desktop window's and the pixmap's show where they lie.
    EXPECT_TRUE(runCommand(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), QStringLiteral("#204a87")}));
    if (background == Background::desktopWindow) {
        auto desktop = std::make_unique<TestWindow>(x.c, 0, 0, 1920, 1080, kLeft, QStringLiteral("Desktop"));
        const uint32_t type = x.atom("_NET_WM_WINDOW_TYPE_DESKTOP");
        desktop->setProperty("_NET_WM_WINDOW_TYPE", "ATOM", 32, &type, 1);
        return desktop;
    }
    if (background == Background::wallpaperPixmap) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x.c)).data;
        const uint32_t pixmap = xcb_generate_id(x.c);
        xcb_create_pixmap(x.c, screen->root_depth, pixmap, x.root(), 1920, 1080);
        const uint32_t gc = xcb_generate_id(x.c);
        xcb_create_gc(x.c, gc, pixmap, 0, nullptr);
        for (const auto& [colour, left] : {std::pair {kLeft, 0}, std::pair {kRight, 960}}) {
            xcb_change_gc(x.c, gc, XCB_GC_FOREGROUND, &colour);
            const xcb_rectangle_t half {int16_t(left), 0, 960, 1080};
            xcb_poly_fill_rectangle(x.c, pixmap, gc, 1, &half);
        }
        xcb_free_gc(x.c, gc);
        xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, x.root(), x.atom("_XROOTPMAP_ID"), XCB_ATOM_PIXMAP, 32, 1, &pixmap);
        xcb_change_window_attributes(x.c, x.root(), XCB_CW_BACK_PIXMAP, &pixmap);
        xcb_clear_area(x.c, 0, x.root(), 0, 0, 0, 0);
        x.sync();
    }
    return nullptr;
}

// The first point of rect where two frames of the same area differ, as text; empty when they agree.
std::string firstDifference(const QImage& frame, const QImage& reference, const QRect& rect)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (rgbAt(frame, x, y) != rgbAt(reference, x, y))
                return QStringLiteral("(%1, %2): %3 instead of %4")
                    .arg(x)
                    .arg(y)
                    .arg(rgbAt(frame, x, y), 6, 16, QLatin1Char('0'))
                    .arg(rgbAt(reference, x, y), 6, 16, QLatin1Char('0'))
                    .toStdString();
    return {};
}

// Waits until the screen shows no more change (the windows painted, a compositing manager's first picture drawn):
// two grabs a moment apart agree.
void settle()
{
    ScreenGrabber grabber;
    QImage previous;
    waitFor([&] {
        const auto frame = grabber.grabArea(QRectF(0, 0, 1000, 700));
        const bool same = frame && frame->image == previous;
        previous = frame ? frame->image.copy() : QImage();
        return same;
    });
}

} // namespace

// Windows of the left-out process are rebuilt from what lies beneath them on every common kind of desktop, with and
// without a compositing manager: in the first grab after they map or move (the grabber follows the server's
// notifications, it does not poll), where the desktop was seen before and where it never was (a window that
// showed before the grabber existed).
TEST(ScreenGrabberExclusion, LeavesTheProcessWindowsOutFromTheFirstGrabOnEveryDesktop)
{
    const Desktop desktops[] = {
        {Background::solidColour, false, "solid colour"},
        {Background::wallpaperPixmap, false, "wallpaper pixmap"},
        {Background::desktopWindow, false, "desktop window"},
        {Background::solidColour, true, "solid colour, xcompmgr"},
        {Background::wallpaperPixmap, true, "wallpaper pixmap, xcompmgr"},
        {Background::desktopWindow, true, "desktop window, xcompmgr"},
    };
    for (const Desktop& desktop : desktops) {
        SCOPED_TRACE(desktop.name);
        PrivateXServer server;
        ASSERT_TRUE(server.running());
        Connection x;
        const auto desktopWindow = setBackground(x, desktop.background);
        if (desktop.compositing) {
            ASSERT_TRUE(server.startCompositingManager());
        }
        TestWindow red(x.c, 300, 300, 400, 200, kRed, {}, {}, true);
        // Shown before any grab: what lies beneath it was never seen.
        auto early = std::make_unique<OwnWindow>(x, QRect(200, 400, 300, 100));
        settle();
        DesktopBackground::shared().clear();

        ScreenGrabber grabber;
        grabber.setExcludedProcess(kOwnPid);
        const QRect area(0, 0, 1000, 700);
        std::optional<CapturedFrame> frame;
        // The desktop as it shows in the top strip, where nothing lies: what the never-seen part must show too.
        const auto desktopAt = [&](int px) { return rgbAt(frame->image, px, 20); };
        ASSERT_TRUE(waitFor([&] {
            frame = grabber.grabArea(area);
            return frame && rgbAt(frame->image, 500, 350) == kRed && rgbAt(frame->image, 20, 20) != 0;
        }));
        for (const QPoint& p : {QPoint(210, 410), QPoint(290, 490), QPoint(200, 499)})
            EXPECT_EQ(rgbAt(frame->image, p.x(), p.y()), desktopAt(p.x())) << p.x() << "," << p.y();
        for (const QPoint& p : {QPoint(300, 410), QPoint(499, 450), QPoint(499, 499)})
            EXPECT_EQ(rgbAt(frame->image, p.x(), p.y()), kRed) << p.x() << "," << p.y();
        if (desktop.background == Background::wallpaperPixmap && !desktop.compositing) {
            EXPECT_EQ(desktopAt(20), kLeft);
        }
        if (desktop.background == Background::solidColour && !desktop.compositing) {
            EXPECT_EQ(desktopAt(20), kDesk);
        }

        early.reset();
        x.sync();
        std::optional<CapturedFrame> reference;
        ASSERT_TRUE(waitFor([&] {
            reference = grabber.grabArea(area);
            return reference && rgbAt(reference->image, 250, 450) == desktopAt(250);
        }));

        // Mapped, moved and shaped between two grabs: never a green pixel, and beneath it what the screen showed
        // without it.
        for (int i = 0; i < 8; ++i) {
            SCOPED_TRACE(i);
            QRect place(120 + 70 * i, 250 + 20 * i, 260, 120);
            OwnWindow own(x, place);
            frame = grabber.grabArea(area);
            ASSERT_TRUE(frame);
            EXPECT_EQ(firstDifference(frame->image, reference->image, place), "");

            place.translate(37, 23);
            const uint32_t position[] = {uint32_t(place.x()), uint32_t(place.y())};
            xcb_configure_window(x.c, own.id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
            x.sync();
            frame = grabber.grabArea(area);
            ASSERT_TRUE(frame);
            EXPECT_EQ(firstDifference(frame->image, reference->image, place), "");
            for (int y = 0; y < area.height(); y += 3)
                for (int xx = 0; xx < area.width(); xx += 3)
                    ASSERT_NE(rgbAt(frame->image, xx, y), kGreen) << xx << "," << y;
        }
    }
}

// Only the left-out process's windows go: another program's window that carries a different process id stays,
// and switching the exclusion off brings the process's windows back into the grab.
TEST(ScreenGrabberExclusion, KeepsOtherProgramsWindowsAndStopsWhenSwitchedOff)
{
    PrivateXServer server;
    ASSERT_TRUE(server.running());
    Connection x;
    setBackground(x, Background::solidColour);
    TestWindow other(x.c, 100, 100, 200, 100, kRed, {}, {}, true);
    const uint32_t otherPid = kOwnPid + 1;
    other.setProperty("_NET_WM_PID", "CARDINAL", 32, &otherPid, 1);
    OwnWindow own(x, QRect(400, 100, 200, 100));
    settle();
    DesktopBackground::shared().clear();
    ScreenGrabber grabber;
    grabber.setExcludedProcess(kOwnPid);
    std::optional<CapturedFrame> frame;
    ASSERT_TRUE(waitFor([&] {
        frame = grabber.grabArea(QRectF(0, 0, 800, 300));
        return frame && rgbAt(frame->image, 150, 150) == kRed;
    }));
    EXPECT_EQ(rgbAt(frame->image, 500, 150), kDesk);

    grabber.setExcludedProcess(std::nullopt);
    ASSERT_TRUE(waitFor([&] {
        frame = grabber.grabArea(QRectF(0, 0, 800, 300));
        return frame && rgbAt(frame->image, 500, 150) == kGreen;
    }));
    EXPECT_EQ(rgbAt(frame->image, 150, 150), kRed);
}

// A window of Tavrin's hides and, at once, the background is read again, as the interface does before its next
// window maps. The compositing manager has not yet repainted (held still here, as a busy one is): the screen
// still shows the hidden window. Its place keeps what was seen there before it showed, and the rest is read anew.
TEST(ScreenGrabberExclusion, AJustHiddenWindowIsNotTakenForTheBackground)
{
    PrivateXServer server;
    ASSERT_TRUE(server.running());
    Connection x;
    setBackground(x, Background::solidColour);
    // Another program's window: xcompmgr draws nothing, its grey desktop included, before there is a window.
    TestWindow other(x.c, 600, 100, 200, 100, kRed, {}, {}, true);
    ASSERT_TRUE(server.startCompositingManager());
    settle();
    DesktopBackground::shared().clear();
    DesktopBackground::shared().remember();
    const QRect place(200, 400, 300, 100);
    const auto backgroundAt = [](const QPoint& point) {
        QImage image(1, 1, QImage::Format_RGB32);
        image.fill(Qt::black);
        DesktopBackground::shared().paint(image, QRect(point, QSize(1, 1)), QRegion(QRect(point, QSize(1, 1))));
        return rgbAt(image, 0, 0);
    };
    const uint32_t desk = backgroundAt(QPoint(250, 450));
    ASSERT_NE(desk, kGreen);

    auto own = std::make_unique<OwnWindow>(x, place);
    settle();
    const QImage shown = ScreenGrabber().grabArea(QRectF(0, 0, 1000, 700))->image;
    ASSERT_EQ(rgbAt(shown, 250, 450), kGreen);
    ASSERT_EQ(::kill(server.compositingManager(), SIGSTOP), 0);
    own.reset();
    x.sync();
    DesktopBackground::shared().windowHidden(place);
    EXPECT_TRUE(DesktopBackground::shared().settling().contains(place));
    DesktopBackground::shared().remember();
    ::kill(server.compositingManager(), SIGCONT);

    EXPECT_EQ(backgroundAt(QPoint(250, 450)), desk) << "the hidden window's last picture";
    EXPECT_EQ(backgroundAt(QPoint(700, 450)), rgbAt(shown, 700, 450));
}

// What stands where a window of Tavrin's stands is the desktop as it is now. The background beneath the window was
// seen before the window showed; then, while it stands there, the desktop's picture changes: a new colour set with
// xsetroot (which tells no one), a compositing manager starting (xcompmgr paints a grey of its own) or stopping. A
// recording begun afterwards shows the spot in the new colour from its first frame; one already running comes to it.
TEST(ScreenGrabberExclusion, WhereTheProcessWindowStandsTheDesktopIsShownAsItIsNow)
{
    enum class Change { colour, compositingManagerStarts, compositingManagerStops };
    const struct {
        Change change;
        bool running;
        const char* name;
    } cases[] = {
        {Change::colour, false, "xsetroot -solid, then a recording"},
        {Change::colour, true, "xsetroot -solid during a recording"},
        {Change::compositingManagerStarts, false, "xcompmgr starts, then a recording"},
        {Change::compositingManagerStarts, true, "xcompmgr starts during a recording"},
        {Change::compositingManagerStops, false, "xcompmgr stops, then a recording"},
        {Change::compositingManagerStops, true, "xcompmgr stops during a recording"},
    };
    const QRectF area(0, 0, 1000, 700);
    const QPoint spot(350, 450), bare(20, 20);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        PrivateXServer server;
        ASSERT_TRUE(server.running());
        Connection x;
        setBackground(x, Background::solidColour);
        // Another program's window (xcompmgr draws nothing before there is a window).
        TestWindow other(x.c, 600, 100, 200, 100, kRed, {}, {}, true);
        // The desktop's colour where nothing lies, once it shows: a compositing manager paints a moment after it
        // takes its selection.
        const auto desktopOnceNot = [&](uint32_t rgb) {
            std::optional<uint32_t> shown;
            waitFor([&] {
                const auto frame = ScreenGrabber().grabArea(QRectF(bare, QSizeF(1, 1)));
                shown = frame ? std::optional(rgbAt(frame->image, 0, 0)) : std::nullopt;
                return shown && *shown != rgb;
            });
            settle();
            return shown.value_or(rgb);
        };
        if (test.change == Change::compositingManagerStops) {
            ASSERT_TRUE(server.startCompositingManager());
            ASSERT_NE(desktopOnceNot(kDesk), kDesk);
        }
        settle();
        DesktopBackground::shared().clear();
        DesktopBackground::shared().remember();
        OwnWindow own(x, QRect(200, 400, 300, 100));
        settle();
        const auto recording = [] {
            auto grabber = std::make_unique<ScreenGrabber>();
            grabber->setExcludedProcess(kOwnPid);
            return grabber;
        };
        std::unique_ptr<ScreenGrabber> grabber;
        std::optional<CapturedFrame> frame = ScreenGrabber().grabArea(area);
        ASSERT_TRUE(frame);
        const uint32_t before = rgbAt(frame->image, bare.x(), bare.y());
        if (test.running) {
            grabber = recording();
            frame = grabber->grabArea(area);
            ASSERT_TRUE(frame);
            ASSERT_EQ(rgbAt(frame->image, spot.x(), spot.y()), before);
        }

        switch (test.change) {
        case Change::colour:
            ASSERT_TRUE(runCommand(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), QStringLiteral("#a40000")}));
            break;
        case Change::compositingManagerStarts:
            ASSERT_TRUE(server.startCompositingManager());
            break;
        case Change::compositingManagerStops:
            ASSERT_TRUE(server.stopCompositingManager());
            break;
        }
        const uint32_t after = desktopOnceNot(before);
        ASSERT_NE(after, before);
        frame = ScreenGrabber().grabArea(area);
        ASSERT_TRUE(frame);
        ASSERT_EQ(rgbAt(frame->image, spot.x(), spot.y()), kGreen);

        if (test.running) {
            EXPECT_TRUE(waitFor([&] {
                frame = grabber->grabArea(area);
                return frame && rgbAt(frame->image, spot.x(), spot.y()) == after;
            }, 5)) << std::hex << rgbAt(frame->image, spot.x(), spot.y()) << " instead of " << after;
        } else {
            grabber = recording();
            frame = grabber->grabArea(area);
            ASSERT_TRUE(frame);
            EXPECT_EQ(rgbAt(frame->image, spot.x(), spot.y()), after) << std::hex << "the desktop was " << before;
        }
        EXPECT_EQ(rgbAt(frame->image, bare.x(), bare.y()), after);
        keepGrab(frame->image, QStringLiteral("desktop-now-%1.png").arg(int(&test - cases)));
    }
}

// The background grab a start begins on a thread of its own is kept by the time it is finished, as the grab made
// in place is; finishing one never begun grabs then.
TEST(ScreenGrabberExclusion, ABackgroundGrabBegunAheadIsKeptOnceFinished)
{
    PrivateXServer server;
    ASSERT_TRUE(server.running());
    Connection x;
    setBackground(x, Background::solidColour);
    settle();
    for (const bool begun : {true, false}) {
        SCOPED_TRACE(begun ? "begun ahead" : "not begun");
        DesktopBackground::shared().clear();
        if (begun)
            DesktopBackground::shared().beginRemembering();
        DesktopBackground::shared().finishRemembering();
        ASSERT_FALSE(DesktopBackground::shared().isEmpty());
        QImage image(1, 1, QImage::Format_RGB32);
        image.fill(Qt::black);
        DesktopBackground::shared().paint(image, QRect(500, 500, 1, 1), QRegion(QRect(500, 500, 1, 1)));
        EXPECT_EQ(rgbAt(image, 0, 0), kDesk);
    }
}

// A recording's grabs each renew one band of what they show, so that none copies the whole screen: a small change of
// the desktop reaches every kept pixel after a round of bands, a changed desktop is taken whole from the first keep
// that sees it, and what was never known is taken whole as well. Remembering takes everything at once.
TEST(DesktopBackgroundKeeping, GrabsRenewABandAtATimeAndAChangedDesktopAtOnce)
{
    using Taking = DesktopBackground::Taking;
    DesktopBackground& background = DesktopBackground::shared();
    const DesktopBackground::Source source { QSize(1920, 1080) };
    const QRect root(QPoint(), source.rootSize);
    const auto desktop = [](QSize size, uint32_t colour, const QRect& patch = {}, uint32_t patchColour = 0) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor::fromRgb(colour));
        if (!patch.isEmpty()) {
            QPainter painter(&image);
            painter.fillRect(patch, QColor::fromRgb(patchColour));
        }
        return image;
    };
    const auto keptAt = [&](const QPoint& point) {
        QImage image(1, 1, QImage::Format_RGB32);
        image.fill(Qt::black);
        background.paint(image, QRect(point, QSize(1, 1)), QRegion(QRect(point, QSize(1, 1))));
        return rgbAt(image, 0, 0);
    };
    // A minority of the screen in its last rows: the same desktop, a part of it changed.
    const QRect patch(1500, 1050, 100, 30);
    const QPoint inPatch(1550, 1060);

    background.clear();
    background.keep(desktop(root.size(), kDesk), root, root, source, Taking::band);
    EXPECT_EQ(keptAt(QPoint(1919, 1079)), kDesk) << "nothing was known: everything is taken";

    const QImage changed = desktop(root.size(), kDesk, patch, kRed);
    background.keep(changed, root, root, source, Taking::band);
    EXPECT_EQ(keptAt(inPatch), kDesk) << "the first band holds the top rows only";
    for (int i = 1; i < DesktopBackground::kBands - 1; ++i)
        background.keep(changed, root, root, source, Taking::band);
    EXPECT_EQ(keptAt(inPatch), kDesk) << "the bottom band is still to come";
    background.keep(changed, root, root, source, Taking::band);
    EXPECT_EQ(keptAt(inPatch), kRed) << "a round of bands renews everything";

    background.keep(desktop(root.size(), kGreen), root, root, source, Taking::band);
    EXPECT_EQ(keptAt(inPatch), kGreen) << "a new desktop is taken whole at once";
    EXPECT_EQ(keptAt(QPoint(0, 0)), kGreen);

    background.keep(desktop(root.size(), kGreen, patch, kRed), root, root, source);
    EXPECT_EQ(keptAt(inPatch), kRed) << "remembering takes everything";

    // An area's grabs walk the rows of the area, round after round.
    const QRect area(100, 200, 400, 300);
    const QRect areaPatch(100, 480, 50, 20); // the area's last rows
    for (int round = 0; round < 2; ++round) {
        const uint32_t colour = round == 0 ? kLeft : kRight;
        const QImage shown = desktop(area.size(), kGreen, areaPatch.translated(-area.topLeft()), colour);
        for (int i = 0; i < DesktopBackground::kBands - 1; ++i)
            background.keep(shown, area, area, source, Taking::band);
        EXPECT_NE(keptAt(QPoint(120, 490)), colour) << "round " << round;
        background.keep(shown, area, area, source, Taking::band);
        EXPECT_EQ(keptAt(QPoint(120, 490)), colour) << "round " << round;
    }
    background.clear();
}

namespace {

// The parent of a window; 0 when it is gone.
uint32_t parentOf(const Connection& x, uint32_t window)
{
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(x.c, xcb_query_tree(x.c, window), nullptr);
    const uint32_t parent = tree ? tree->parent : 0;
    free(tree);
    return parent;
}

// A tray icon of "Tavrin's": a green square carrying the left-out process id and a program's class, as the toolkit's
// icon window does, handed to the tray host (XEmbed) and taken into its panel. Gone with the object.
struct OwnTrayIcon {
    explicit OwnTrayIcon(const Connection& x)
        : c(x.c)
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        id = xcb_generate_id(c);
        const uint32_t background = kGreen;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, id, screen->root, 0, 0, 24, 24, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
            screen->root_visual, XCB_CW_BACK_PIXEL, &background);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, x.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &kOwnPid);
        const char wmClass[] = "tavrin\0Tavrin";
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof wmClass, wmClass);
        // The size the icon asks for: the host gives it a square of that size in its panel.
        uint32_t hints[18] = {};
        hints[0] = 16 | 256; // PMinSize | PBaseSize
        hints[5] = hints[6] = hints[15] = hints[16] = 24;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
        const uint32_t embedInfo[] = { 0, 1 }; // version 0, mapped
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, x.atom("_XEMBED_INFO"), x.atom("_XEMBED_INFO"), 32, 2, embedInfo);
        xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
            c, xcb_get_selection_owner(c, x.atom("_NET_SYSTEM_TRAY_S0")), nullptr);
        const uint32_t host = owner ? owner->owner : 0;
        free(owner);
        xcb_client_message_event_t dock {};
        dock.response_type = XCB_CLIENT_MESSAGE;
        dock.format = 32;
        dock.window = host;
        dock.type = x.atom("_NET_SYSTEM_TRAY_OPCODE");
        dock.data.data32[0] = XCB_CURRENT_TIME;
        dock.data.data32[1] = 0; // SYSTEM_TRAY_REQUEST_DOCK
        dock.data.data32[2] = id;
        xcb_send_event(c, 0, host, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&dock));
        x.sync();
        docked = host && waitFor([&] {
            if (parentOf(x, id) == x.root())
                return false;
            xcb_get_window_attributes_reply_t* attributes
                = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr);
            const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            free(attributes);
            xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
            const bool sized = geometry && geometry->width >= 24 && geometry->height >= 24;
            free(geometry);
            return shown && sized;
        });
        // Painted as the toolkit paints it on its first exposure (the host gives the icon its own background).
        const uint32_t gc = xcb_generate_id(c);
        xcb_create_gc(c, gc, id, XCB_GC_FOREGROUND, &background);
        const xcb_rectangle_t square { 0, 0, 24, 24 };
        xcb_poly_fill_rectangle(c, id, gc, 1, &square);
        xcb_free_gc(c, gc);
        x.sync();
    }
    ~OwnTrayIcon()
    {
        xcb_destroy_window(c, id);
        xcb_flush(c);
    }
    OwnTrayIcon(const OwnTrayIcon&) = delete;
    OwnTrayIcon& operator=(const OwnTrayIcon&) = delete;

    xcb_connection_t* c;
    uint32_t id = 0;
    bool docked = false;
};

} // namespace

// A tray host's panel (trayer, under openbox) holding the left-out process's tray icon is another program's window:
// it stays in the grab as the screen shows it, with and without a compositing manager, while the process's own
// windows, a framed one and a bare one, are left out, and so is the icon the panel holds: its square shows the
// panel as it is drawn around it.
TEST(ScreenGrabberExclusion, ATrayHostsPanelStaysAroundTheIconItHolds)
{
    for (const bool compositing : { false, true }) {
        SCOPED_TRACE(compositing ? "xcompmgr" : "no compositing manager");
        PrivateXServer server;
        ASSERT_TRUE(server.running());
        ASSERT_TRUE(server.startWindowManager());
        Connection x;
        setBackground(x, Background::solidColour);
        if (compositing) {
            ASSERT_TRUE(server.startCompositingManager());
        }
        ASSERT_TRUE(server.startTrayHost());
        OwnTrayIcon icon(x);
        ASSERT_TRUE(icon.docked);
        // An editor of the process's, managed by the window manager, and a bare window of its own.
        TestWindow framed(x.c, 700, 300, 300, 200, kGreen, QStringLiteral("Editor"), QByteArray("tavrin\0Tavrin", 14));
        framed.setProperty("_NET_WM_PID", "CARDINAL", 32, &kOwnPid, 1);
        OwnWindow bare(x, QRect(200, 400, 300, 100));
        ASSERT_TRUE(waitFor([&] { return parentOf(x, framed.id) != x.root(); })) << "openbox frames the editor";
        settle();
        DesktopBackground::shared().clear();

        const QRect area(0, 0, 1920, 1080);
        const QImage screen = ScreenGrabber().grabArea(area)->image;
        ASSERT_NE(rgbAt(screen, 150, 16), rgbAt(screen, 1500, 700)) << "the panel shows";
        ASSERT_EQ(rgbAt(screen, 850, 400), kGreen) << "the editor shows";
        keepGrab(screen, QStringLiteral("tray-host-screen-%1.png").arg(compositing ? "composited" : "plain"));
        ScreenGrabber grabber;
        grabber.setExcludedProcess(kOwnPid);
        const std::optional<CapturedFrame> frame = grabber.grabArea(area);
        ASSERT_TRUE(frame);
        keepGrab(frame->image, QStringLiteral("tray-host-grab-%1.png").arg(compositing ? "composited" : "plain"));
        // The icon's square on the root, green on the screen; in the grab, the panel's own colour beside it.
        xcb_translate_coordinates_reply_t* corner
            = xcb_translate_coordinates_reply(x.c, xcb_translate_coordinates(x.c, icon.id, x.root(), 0, 0), nullptr);
        xcb_get_geometry_reply_t* size = xcb_get_geometry_reply(x.c, xcb_get_geometry(x.c, icon.id), nullptr);
        ASSERT_TRUE(corner && size);
        const QRect square(corner->dst_x, corner->dst_y, size->width, size->height);
        free(corner);
        free(size);
        ASSERT_TRUE(PrivateXServer::trayHostPanel().contains(square));
        ASSERT_EQ(rgbAt(screen, square.center().x(), square.center().y()), kGreen) << "the icon shows on the screen";
        const uint32_t panel = rgbAt(screen, 150, 16);
        for (int y = square.top(); y <= square.bottom(); ++y)
            for (int x = square.left(); x <= square.right(); ++x)
                ASSERT_EQ(rgbAt(frame->image, x, y), panel) << "the icon's square at " << x << "," << y;
        // The rest of the panel as on the screen.
        for (const QRect& part : QRegion(PrivateXServer::trayHostPanel()) - QRegion(square))
            EXPECT_EQ(firstDifference(frame->image, screen, part), "");
        // Where the process's windows are, the desktop as it shows where nothing lies.
        const uint32_t desk = rgbAt(frame->image, 1500, 700);
        EXPECT_NE(desk, kGreen);
        for (const QPoint& p : { QPoint(850, 400), QPoint(701, 301), QPoint(999, 499), QPoint(350, 450) })
            EXPECT_EQ(rgbAt(frame->image, p.x(), p.y()), desk) << p.x() << "," << p.y();
    }
}
