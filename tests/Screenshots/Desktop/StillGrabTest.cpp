#include "Capture/CaptureTargetResolver.h"
#include "Platform/X11/Desktop.h"
#include "Platform/X11/PointerPicture.h"
#include "Platform/X11/X11Error.h"
#include "Screenshots/ScreenshotCapture.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/CommandLine.h"
#include "TestSupport/PrivateXServer.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

using Kind = CaptureTargetResolver::Failure::Kind;

constexpr uint32_t kRed = 0xff0000, kGreen = 0x00ff00, kBlue = 0x0000ff, kYellow = 0xffff00, kMagenta = 0xff00ff,
                   kWhite = 0xffffff;

struct Connection {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ~Connection() { xcb_disconnect(c); }
    void sync() const { free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }
    uint32_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }
};

uint32_t rgbAt(const QImage& image, int x, int y)
{
    return image.pixel(x, y) & 0xffffff;
}

// The grab, or the failure's kind and sentence as text.
std::string failureOf(const CaptureTarget& target, const CaptureOptions& capture = {})
{
    try {
        ScreenshotCapture::grab(target, false, capture);
    } catch (const CaptureTargetResolver::Failure& failure) {
        return QString::number(int(failure.kind())).toStdString() + " " + failure.message().toStdString();
    } catch (const Error& error) {
        return "other: " + error.message().toStdString();
    }
    return "no failure";
}

std::string failureText(Kind kind, const char* sentence)
{
    return QString::number(int(kind)).toStdString() + " " + sentence;
}

// Waits until a grab of the region shows the colour at its top-left pixel: windows show a moment after mapping.
// Nothing is left out of it.
bool screenShows(const QRectF& region, uint32_t rgb)
{
    CaptureOptions everything;
    everything.excludeOrvelItself = false;
    return waitFor([&] {
        return rgbAt(ScreenshotCapture::grab(CaptureTarget::Region {0, region}, false, everything), 0, 0) == rgb;
    });
}

// Two monitors side by side on a 4080 × 1800-pixel screen at Xft.dpi 192: "LEFT" of 1440 × 900 points at the
// origin, "RIGHT" of 600 × 900 points at (1440, 0). Small coloured marks in pixels: red and blue in LEFT's
// top-left and bottom-right corners, yellow and magenta 10 × 10 at the corners of the area (1500, 100, 300, 200)
// points, which lies on RIGHT.
struct TwoMonitorsAtDoubleScale : ::testing::Test {
    PrivateXServer server {{"-screen", "0", "4080x1800x24"}};
    Connection x;
    std::vector<std::unique_ptr<TestWindow>> marks;
    uint32_t left = 0, right = 0;

    void SetUp() override
    {
        ASSERT_TRUE(server.running());
        const QByteArray resources = "Xft.dpi:\t192\n";
        xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, x.root(), XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 8,
            uint32_t(resources.size()), resources.constData());
        x.sync();
        ASSERT_TRUE(runCommand("xrandr", {"--setmonitor", "LEFT", "2880/381x1800/238+0+0", "screen"}, 10000));
        ASSERT_TRUE(runCommand("xrandr", {"--setmonitor", "RIGHT", "1200/159x1800/238+2880+0", "none"}, 10000));
        const Desktop desktop;
        ASSERT_TRUE(waitFor([&] { return desktop.displays().size() == 2; }));
        for (const DisplayInfo& display : desktop.displays())
            (display.name == "LEFT" ? left : right) = display.id;
        ASSERT_NE(left, 0u);
        ASSERT_NE(right, 0u);
        for (const auto& [rect, rgb] : {std::pair {QRect(0, 0, 100, 100), kRed}, {QRect(2780, 1700, 100, 100), kBlue},
                 {QRect(3000, 200, 10, 10), kYellow}, {QRect(3590, 590, 10, 10), kMagenta}})
            marks.push_back(std::make_unique<TestWindow>(x.c, rect.x(), rect.y(), rect.width(), rect.height(), rgb,
                QString(), QByteArray(), true));
        x.sync();
        ASSERT_TRUE(screenShows(QRectF(1400, 860, 4, 4), kBlue));
    }
};

} // namespace

TEST_F(TwoMonitorsAtDoubleScale, DisplaysComeWholeAtTheDesktopScaleAndAnUnknownOneIsTheFirst)
{
    const QImage whole = ScreenshotCapture::grab(CaptureTarget::Display {left}, false, {});
    keepGrab(whole, QStringLiteral("still-grab-left-display.png"));
    EXPECT_EQ(whole.size(), QSize(2880, 1800));
    EXPECT_EQ(rgbAt(whole, 0, 0), kRed);
    EXPECT_EQ(rgbAt(whole, 99, 99), kRed);
    EXPECT_EQ(rgbAt(whole, 2780, 1700), kBlue);
    EXPECT_EQ(rgbAt(whole, 2879, 1799), kBlue);

    const QImage other = ScreenshotCapture::grab(CaptureTarget::Display {right}, false, {});
    EXPECT_EQ(other.size(), QSize(1200, 1800));
    EXPECT_EQ(rgbAt(other, 120, 200), kYellow);
    EXPECT_EQ(rgbAt(other, 719, 599), kMagenta);

    const QList<DisplayInfo> displays = Desktop().displays();
    ASSERT_EQ(displays.first().id, left); // the server lists the monitor on the screen's own output first
    const QImage fallback = ScreenshotCapture::grab(CaptureTarget::Display {0x7fff1234}, false, {});
    EXPECT_EQ(fallback.size(), QSize(2880, 1800));
    EXPECT_EQ(rgbAt(fallback, 0, 0), kRed);
    EXPECT_EQ(rgbAt(fallback, 2879, 1799), kBlue);
}

// A region is grabbed where it lies in global points, whatever display it names (one that is gone included).
TEST_F(TwoMonitorsAtDoubleScale, RegionsComeFromWhereTheyLieAtTheDesktopScale)
{
    for (const uint32_t display : {right, left, 0x7fff1234u}) {
        SCOPED_TRACE(display);
        const QImage area = ScreenshotCapture::grab(CaptureTarget::Region {display, QRectF(1500, 100, 300, 200)},
            false, {});
        keepGrab(area, QStringLiteral("still-grab-region-%1.png").arg(display));
        ASSERT_EQ(area.size(), QSize(600, 400));
        EXPECT_EQ(rgbAt(area, 0, 0), kYellow);
        EXPECT_EQ(rgbAt(area, 9, 9), kYellow);
        EXPECT_NE(rgbAt(area, 10, 10), kYellow);
        EXPECT_NE(rgbAt(area, 589, 389), kMagenta);
        EXPECT_EQ(rgbAt(area, 590, 390), kMagenta);
        EXPECT_EQ(rgbAt(area, 599, 399), kMagenta);
    }

    // The smallest region: 4 × 4 points are 8 × 8 pixels here.
    const QImage smallest = ScreenshotCapture::grab(CaptureTarget::Region {left, QRectF(0, 0, 4, 4)}, false, {});
    EXPECT_EQ(smallest.size(), QSize(8, 8));
    EXPECT_EQ(rgbAt(smallest, 7, 7), kRed);
}

// Too small a region is refused before anything is asked of the desktop: here there is no X server at all.
TEST(StillGrab, RefusesTooSmallARegionBeforeAskingTheDesktop)
{
    const QByteArray previous = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":987654");
    const struct {
        const char* name;
        QRectF rect;
    } cases[] = {
        {"narrow", QRectF(10, 10, 3.5, 200)},
        {"low", QRectF(10, 10, 200, 3.99)},
        {"negative width", QRectF(400, 10, -300, 200)},
        {"no size", QRectF(10, 10, std::nan(""), 200)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failureOf(CaptureTarget::Region {0, c.rect}),
            failureText(Kind::emptyRegion, "Select a larger area to record."))
            << c.name;
    // A region that is large enough does ask the desktop, and fails here for want of one.
    EXPECT_EQ(failureOf(CaptureTarget::Region {0, QRectF(10, 10, 4, 4)}).substr(0, 7), "other: ");
    qputenv("DISPLAY", previous);
}

// A window comes out alone and whole, also where another window covers it; a closed one is gone.
TEST(StillGrab, TakesAWindowWholeAndSaysWhenItHasClosed)
{
    PrivateXServer server;
    ASSERT_TRUE(server.running());
    Connection x;
    TestWindow covered(x.c, 100, 100, 300, 200, kRed, QStringLiteral("Covered"));
    TestWindow cover(x.c, 150, 150, 300, 200, kGreen, QStringLiteral("Cover"));
    ASSERT_TRUE(screenShows(QRectF(200, 200, 4, 4), kGreen));

    const QImage window = ScreenshotCapture::grab(CaptureTarget::Window {covered.id, {}, {}}, false, {});
    keepGrab(window, QStringLiteral("still-grab-covered-window.png"));
    ASSERT_EQ(window.size(), QSize(300, 200));
    for (const QPoint& p : {QPoint(0, 0), QPoint(100, 100), QPoint(299, 199), QPoint(60, 190)})
        EXPECT_EQ(rgbAt(window, p.x(), p.y()), kRed) << p.x() << "," << p.y();

    const uint32_t closed = cover.id;
    cover.destroy();
    x.sync();
    EXPECT_EQ(failureOf(CaptureTarget::Window {closed, {}, {}}),
        failureText(Kind::windowNotFound, "That window has closed."));
}

namespace {

// Another program's window whose content the program draws itself, on every exposure, a moment after it is told
// (as a busy program does): white background (the server's), three bands of its own drawing, blue, red and black,
// from x 20 to 280 at y 20, 80 and 140, in a 300 × 200 window placed at (100, 100). A child process of the test's,
// ended with the object.
class DrawingProgram {
public:
    static constexpr QSize kSize {300, 200};
    static constexpr uint32_t kBands[] = {kBlue, kRed, 0x000000};

    DrawingProgram()
    {
        int ids[2];
        if (pipe(ids) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            close(ids[0]);
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            run(ids[1]);
        }
        close(ids[1]);
        if (read(ids[0], &m_window, sizeof m_window) != ssize_t(sizeof m_window))
            m_window = 0;
        close(ids[0]);
    }
    ~DrawingProgram()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    DrawingProgram(const DrawingProgram&) = delete;
    DrawingProgram& operator=(const DrawingProgram&) = delete;

    uint32_t window() const { return m_window; }
    pid_t pid() const { return m_pid; }

private:
    // The child: xcb alone, until it is killed.
    [[noreturn]] static void run(int idOut)
    {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const uint32_t window = xcb_generate_id(c);
        const uint32_t values[] = {kWhite, XCB_EVENT_MASK_EXPOSURE};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 100, 100, uint16_t(kSize.width()),
            uint16_t(kSize.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
            XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        const char title[] = "Drawing";
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, sizeof title - 1,
            title);
        uint32_t hints[18] = {1 | 2, 100, 100, uint32_t(kSize.width()), uint32_t(kSize.height())}; // US position, size
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
            hints);
        const uint32_t gc = xcb_generate_id(c);
        xcb_create_gc(c, gc, window, 0, nullptr);
        xcb_map_window(c, window);
        xcb_flush(c);
        [[maybe_unused]] const ssize_t written = write(idOut, &window, sizeof window);
        close(idOut);
        while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
            const bool last = (event->response_type & 0x7f) == XCB_EXPOSE
                && reinterpret_cast<xcb_expose_event_t*>(event)->count == 0;
            free(event);
            if (!last)
                continue;
            usleep(150'000);
            for (int i = 0; i < 3; ++i) {
                xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &kBands[i]);
                const xcb_rectangle_t band {20, int16_t(20 + 60 * i), 260, 40};
                xcb_poly_fill_rectangle(c, window, gc, 1, &band);
            }
            xcb_flush(c);
        }
        _exit(0);
    }

    pid_t m_pid = -1;
    uint32_t m_window = 0;
};

// Where the window's own pixels begin in a picture of it with its decorations: the window manager's frame extents.
QPoint decorationOffset(const Connection& x, uint32_t window)
{
    const char name[] = "_NET_FRAME_EXTENTS";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(x.c, xcb_intern_atom(x.c, 0, sizeof name - 1, name), nullptr);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        x.c, xcb_get_property(x.c, 0, window, atom ? atom->atom : 0, XCB_ATOM_CARDINAL, 0, 4), nullptr);
    QPoint offset;
    if (reply && xcb_get_property_value_length(reply) >= 16) {
        const auto* extents = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        offset = QPoint(int(extents[0]), int(extents[2]));
    }
    free(reply);
    free(atom);
    return offset;
}

} // namespace

// A window shot of another program's window that another window half covers holds what the program draws there
// (not only the background the server paints), on a plain server, under a window manager and under a compositing
// manager too. A program that does not draw in time (held still here) gets no picture but a sentence; once it
// draws again, the shot is whole.
TEST(StillGrab, AWindowHalfCoveredComesWithWhatItsProgramDraws)
{
    const struct {
        bool windowManager;
        bool compositing;
        const char* name;
    } desktops[] = {
        {false, false, "no window manager"},
        {true, false, "openbox"},
        {true, true, "openbox, xcompmgr"},
    };
    for (const auto& desktop : desktops) {
        SCOPED_TRACE(desktop.name);
        PrivateXServer server;
        ASSERT_TRUE(server.running());
        if (desktop.windowManager) {
            ASSERT_TRUE(server.startWindowManager());
        }
        if (desktop.compositing) {
            ASSERT_TRUE(server.startCompositingManager());
        }
        Connection x;
        const auto program = std::make_unique<DrawingProgram>();
        ASSERT_NE(program->window(), 0u);
        // Where the window's bands show on the screen, once drawn.
        QPoint corner;
        ASSERT_TRUE(waitFor([&] {
            xcb_translate_coordinates_reply_t* place = xcb_translate_coordinates_reply(
                x.c, xcb_translate_coordinates(x.c, program->window(), x.root(), 0, 0), nullptr);
            corner = place ? QPoint(place->dst_x, place->dst_y) : QPoint();
            free(place);
            CaptureOptions everything;
            everything.excludeOrvelItself = false;
            const QImage band
                = ScreenshotCapture::grab(CaptureTarget::Region {0, QRectF(corner + QPoint(250, 150), QSize(4, 4))},
                    false, everything);
            if (rgbAt(band, 0, 0) != 0x000000)
                return false;
            // A window is picked from the desktop's list: the window manager lists it a moment after it shows.
            const QList<WindowInfo> listed = ShareableContent::current().windows;
            return std::any_of(listed.begin(), listed.end(),
                [&](const WindowInfo& window) { return window.id == program->window(); });
        }));
        // The right half covered, bands and background.
        TestWindow cover(x.c, corner.x() + 150, corner.y() - 10, 300, 240, kGreen, {}, {}, true);
        ASSERT_TRUE(screenShows(QRectF(corner + QPoint(250, 150), QSize(4, 4)), kGreen));

        const auto expectDrawn = [&](const QImage& shot, const QString& name) {
            keepGrab(shot, name);
            const QPoint inside = decorationOffset(x, program->window());
            ASSERT_GE(shot.width(), inside.x() + DrawingProgram::kSize.width());
            for (const int column : {60, 250}) {
                for (int band = 0; band < 3; ++band)
                    EXPECT_EQ(rgbAt(shot, inside.x() + column, inside.y() + 40 + 60 * band),
                        DrawingProgram::kBands[band])
                        << "band " << band << " at x " << column;
                EXPECT_EQ(rgbAt(shot, inside.x() + column, inside.y() + 10), kWhite) << "at x " << column;
            }
        };
        const CaptureTarget target = CaptureTarget::Window {program->window(), {}, {}};
        const QString suffix = QString::fromLatin1(desktop.name).replace(QLatin1String(", "), QLatin1String("-")).replace(
            QLatin1Char(' '), QLatin1Char('-'));
        expectDrawn(ScreenshotCapture::grab(target, false, {}), QStringLiteral("covered-drawn-%1.png").arg(suffix));

        if (desktop.compositing)
            continue; // its windows keep their pictures: nothing has to be drawn again
        ASSERT_EQ(kill(program->pid(), SIGSTOP), 0);
        EXPECT_EQ(failureOf(target),
            "other: The window did not redraw its covered part in time. Bring it to the front and try again.");
        ASSERT_EQ(kill(program->pid(), SIGCONT), 0);
        expectDrawn(ScreenshotCapture::grab(target, false, {}), QStringLiteral("covered-drawn-later-%1.png").arg(suffix));
    }
}

// Tavrin's own windows (those of this process) are left out of display and region pictures only while the
// setting says so; what lies beneath them shows instead.
TEST(StillGrab, LeavesTavrinsOwnWindowsOutOnlyWhenTheSettingSaysSo)
{
    PrivateXServer server;
    ASSERT_TRUE(server.running());
    Connection x;
    TestWindow beneath(x.c, 100, 100, 400, 400, kRed, QStringLiteral("Beneath"));
    TestWindow own(x.c, 200, 200, 100, 100, kGreen, QStringLiteral("Tavrin"), QByteArray(), true);
    const uint32_t pid = uint32_t(getpid());
    own.setProperty("_NET_WM_PID", "CARDINAL", 32, &pid, 1);
    x.sync();
    ASSERT_TRUE(screenShows(QRectF(250, 250, 4, 4), kGreen));

    const struct {
        const char* name;
        CaptureTarget target;
        QPoint probe; // in the picture, over the own window
    } targets[] = {
        {"display", CaptureTarget::Display {0}, QPoint(250, 250)},
        {"region", CaptureTarget::Region {0, QRectF(150, 150, 200, 200)}, QPoint(100, 100)},
    };
    for (const auto& t : targets) {
        for (const bool exclude : {true, false}) {
            SCOPED_TRACE(std::string(t.name) + (exclude ? " excluding" : " including"));
            CaptureOptions capture;
            capture.excludeOrvelItself = exclude;
            const QImage picture = ScreenshotCapture::grab(t.target, false, capture);
            keepGrab(picture, QStringLiteral("still-grab-own-%1-%2.png").arg(t.name, exclude ? "left-out" : "shown"));
            EXPECT_EQ(rgbAt(picture, t.probe.x(), t.probe.y()), exclude ? kRed : kGreen);
        }
    }
}

// Display and area grabs go through a grabber kept between shots. Each shot shows the screen as it is then, a
// picture still held is never written into by a later shot, and a new X server (also one on the display number of
// a server that has gone) is grabbed from without a failure.
TEST(StillGrab, ShotsInARowShowTheScreenAsItIsAndKeepTheirPictures)
{
    const QRectF area(150, 150, 100, 100);
    CaptureOptions capture;
    capture.excludeOrvelItself = false;
    QImage held;
    {
        PrivateXServer server;
        ASSERT_TRUE(server.running());
        Connection x;
        TestWindow red(x.c, 100, 100, 300, 300, kRed, QStringLiteral("Red"));
        ASSERT_TRUE(screenShows(area, kRed));
        held = ScreenshotCapture::grab(CaptureTarget::Region {0, area}, false, capture);
        TestWindow blue(x.c, 120, 120, 200, 200, kBlue, QStringLiteral("Blue"));
        ASSERT_TRUE(screenShows(area, kBlue));
        const CaptureTarget targets[] = {CaptureTarget::Region {0, area}, CaptureTarget::Display {0}};
        for (const CaptureTarget& target : targets) {
            const QImage later = ScreenshotCapture::grab(target, false, capture);
            const QPoint probe = target.as<CaptureTarget::Display>() ? QPoint(200, 200) : QPoint(50, 50);
            EXPECT_EQ(rgbAt(later, probe.x(), probe.y()), kBlue);
        }
        EXPECT_EQ(rgbAt(held, 0, 0), kRed);
        EXPECT_EQ(rgbAt(held, 99, 99), kRed);
    }
    // The picture outlives its server and the grabber's connection to it.
    EXPECT_EQ(rgbAt(held, 50, 50), kRed);

    PrivateXServer next;
    ASSERT_TRUE(next.running());
    Connection x;
    TestWindow green(x.c, 100, 100, 300, 300, kGreen, QStringLiteral("Green"));
    x.sync();
    std::string failure;
    EXPECT_TRUE(waitFor([&] {
        try {
            return rgbAt(ScreenshotCapture::grab(CaptureTarget::Region {0, area}, false, capture), 0, 0) == kGreen;
        } catch (const Error& error) {
            failure = error.message().toStdString();
            return true;
        }
    }));
    EXPECT_EQ(failure, "");
}

// Grabs hold no pointer of their own: it is drawn in where it is only when asked for.
TEST(StillGrab, DrawsThePointerInOnlyWhenAsked)
{
    PrivateXServer server;
    ASSERT_TRUE(server.running());
    Connection x;
    TestWindow white(x.c, 200, 200, 300, 300, kWhite, QStringLiteral("White"));
    ASSERT_TRUE(runCommand("xsetroot", {"-cursor_name", "left_ptr"}, 10000));
    ASSERT_TRUE(server.xdotool({"mousemove", "300", "320"}));
    ASSERT_TRUE(waitFor([] {
        const std::optional<PointerPicture> pointer = PointerPicture::current();
        return pointer && pointer->position == QPoint(300, 320);
    }));
    ASSERT_TRUE(screenShows(QRectF(300, 320, 4, 4), kWhite));

    const struct {
        const char* name;
        CaptureTarget target;
        QPoint pointer; // the pointer's place in the picture
    } targets[] = {
        {"region", CaptureTarget::Region {0, QRectF(280, 300, 60, 60)}, QPoint(20, 20)},
        {"display", CaptureTarget::Display {0}, QPoint(300, 320)},
        {"window", CaptureTarget::Window {white.id, {}, {}}, QPoint(100, 120)},
    };
    for (const auto& t : targets) {
        for (const bool showsCursor : {true, false}) {
            SCOPED_TRACE(std::string(t.name) + (showsCursor ? " with the pointer" : " without"));
            const QImage picture = ScreenshotCapture::grab(t.target, showsCursor, {});
            keepGrab(picture.copy(QRect(t.pointer - QPoint(20, 20), QSize(60, 60))),
                QStringLiteral("still-grab-pointer-%1-%2.png").arg(t.name, showsCursor ? "shown" : "hidden"));
            // The arrow's dark body starts at its tip, the pointer's place, and lies right of and below it (its
            // faint shadow may reach a little further).
            int marked = 0, misplaced = 0;
            bool tip = false;
            for (int dy = -20; dy < 40; ++dy) {
                for (int dx = -20; dx < 40; ++dx) {
                    const QRgb pixel = picture.pixel(t.pointer.x() + dx, t.pointer.y() + dy);
                    marked += (pixel & 0xffffff) != kWhite;
                    if (qRed(pixel) < 80 && qGreen(pixel) < 80 && qBlue(pixel) < 80) {
                        misplaced += dx < 0 || dy < 0;
                        tip = tip || (dx <= 2 && dy <= 2);
                    }
                }
            }
            EXPECT_EQ(tip, showsCursor);
            EXPECT_EQ(misplaced, 0);
            if (showsCursor)
                EXPECT_GT(marked, 50);
            else
                EXPECT_EQ(marked, 0);
        }
    }
}
