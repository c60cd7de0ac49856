#include "Capture/CaptureTargetResolver.h"
#include "Platform/X11/Desktop.h"
#include "Platform/X11/PointerPicture.h"
#include "Platform/X11/X11Error.h"
#include "Screenshots/ScreenshotCapture.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/CommandLine.h"
#include "TestSupport/PrivateXServer.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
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
