#include "Platform/X11/DesktopBackground.h"
#include "Platform/X11/ScreenGrabber.h"
#include "Platform/X11/ScreenStream.h"
#include "Platform/X11/X11Error.h"
#include "TestSupport/CommandLine.h"
#include "TestSupport/PrivateXServer.h"
#include "Support/Clock.h"

#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>
#include <xcb/shape.h>
#include <xcb/xcb.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

constexpr uint32_t kRed = 0xff0000, kGreen = 0x00ff00, kBlue = 0x0000ff, kWhite = 0xffffff;

struct Connection {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ~Connection() { xcb_disconnect(c); }
    void sync() const { free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }
};

// The colour at a point of the frame, as 0xRRGGBB, or ~0 when the alpha is not opaque.
uint32_t colourAt(const CapturedFrame& frame, int x, int y)
{
    const QRgb pixel = frame.image.pixel(x, y);
    return qAlpha(pixel) == 0xff ? (pixel & 0xffffff) : ~0u;
}

// Waits until the server shows the colour at a root point (windows appear a moment after mapping).
bool screenShows(ScreenGrabber& grabber, int x, int y, uint32_t rgb)
{
    return waitFor([&] {
        const auto frame = grabber.grabArea(QRectF(x, y, 1, 1));
        return frame && colourAt(*frame, 0, 0) == rgb;
    });
}

} // namespace

// The same area grab through MIT-SHM and through plain GetImage (a server without MIT-SHM).
TEST(ScreenGrabberArea, ReadsBackPaintedWindowsWithAndWithoutSharedMemory)
{
    const struct {
        const char* name;
        QStringList serverArguments;
        bool sharedMemory;
    } cases[] = {{"MIT-SHM", {}, true}, {"plain GetImage", {"-extension", "MIT-SHM"}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateXServer server(c.serverArguments);
        ASSERT_TRUE(server.running());
        Connection x;
        TestWindow red(x.c, 100, 100, 200, 100, kRed, {}, {}, true);
        TestWindow green(x.c, 300, 100, 200, 100, kGreen, {}, {}, true);
        ScreenGrabber grabber;
        ASSERT_TRUE(screenShows(grabber, 150, 150, kRed));
        ASSERT_TRUE(screenShows(grabber, 350, 150, kGreen));

        const double before = monotonicSeconds();
        const auto frame = grabber.grabArea(QRectF(90, 95, 420, 110));
        const double after = monotonicSeconds();
        EXPECT_EQ(grabber.usesSharedMemory(), c.sharedMemory);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->image.size(), QSize(420, 110));
        EXPECT_EQ(frame->image.format(), QImage::Format_RGB32);
        EXPECT_EQ(frame->rect, QRectF(90, 95, 420, 110));
        EXPECT_GE(frame->time, before);
        EXPECT_LE(frame->time, after);
        const uint32_t outside = colourAt(*frame, 5, 2); // (95, 97): the root, opaque
        EXPECT_NE(outside, ~0u);
        EXPECT_NE(outside, kRed);
        EXPECT_NE(outside, kGreen);
        EXPECT_EQ(colourAt(*frame, 10, 5), kRed);     // (100, 100): the red window's first pixel
        EXPECT_EQ(colourAt(*frame, 209, 104), kRed);  // (299, 199): the red window's last pixel
        EXPECT_EQ(colourAt(*frame, 210, 104), kGreen); // (300, 199)
        EXPECT_EQ(colourAt(*frame, 409, 10), kGreen); // (499, 105)
        EXPECT_NE(colourAt(*frame, 410, 10), kGreen); // (500, 105) is past it
    }
}

// Area grabs show the grabber's shared memory directly: a frame keeps its pixels while it lives (later grabs
// go elsewhere), its memory serves a later grab once it is gone, and it stays readable after the grabber.
TEST(ScreenGrabberArea, FramesKeepTheirPixelsAndGiveTheirMemoryBack)
{
    PrivateXServer server;
    ASSERT_TRUE(server.running());
    Connection x;
    auto red = std::make_unique<TestWindow>(x.c, 0, 0, 64, 48, kRed, QString(), QByteArray(), true);
    auto grabber = std::make_unique<ScreenGrabber>();
    ASSERT_TRUE(grabber->usesSharedMemory());
    ASSERT_TRUE(screenShows(*grabber, 10, 10, kRed));
    const QRectF area(0, 0, 64, 48);
    auto first = grabber->grabArea(area);
    ASSERT_TRUE(first);
    const uchar* firstPixels = first->image.constBits();

    red.reset();
    TestWindow blue(x.c, 0, 0, 64, 48, kBlue, {}, {}, true);
    ASSERT_TRUE(screenShows(*grabber, 10, 10, kBlue));
    const auto second = grabber->grabArea(area);
    ASSERT_TRUE(second);
    EXPECT_NE(second->image.constBits(), firstPixels);
    EXPECT_EQ(colourAt(*first, 32, 24), kRed);
    EXPECT_EQ(colourAt(*second, 32, 24), kBlue);
    bool opaque = true; // the bytes themselves: depth-24 pixels leave the top byte undefined in the server
    for (int y = 0; y < 48; ++y)
        for (int xx = 0; xx < 64; ++xx)
            opaque = opaque && reinterpret_cast<const uint32_t*>(second->image.constScanLine(y))[xx] >> 24 == 0xff;
    EXPECT_TRUE(opaque);

    first.reset();
    const auto third = grabber->grabArea(area);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->image.constBits(), firstPixels);

    // More frames kept than the grabber has segments for; all outlive the grabber.
    std::vector<CapturedFrame> kept;
    for (int i = 0; i < 12; ++i)
        if (auto frame = grabber->grabArea(area))
            kept.push_back(std::move(*frame));
    grabber.reset();
    ASSERT_EQ(kept.size(), 12u);
    for (const CapturedFrame& frame : kept)
        EXPECT_EQ(colourAt(frame, 32, 24), kBlue);
    EXPECT_EQ(colourAt(*third, 63, 47), kBlue);
}

TEST(ScreenGrabberArea, FillsWhatLiesOutsideTheScreenWithBlack)
{
    PrivateXServer server;
    ASSERT_TRUE(server.running());
    Connection x;
    TestWindow white(x.c, 1820, 980, 100, 100, kWhite, {}, {}, true);
    ScreenGrabber grabber;
    ASSERT_TRUE(screenShows(grabber, 1919, 1079, kWhite));
    const auto frame = grabber.grabArea(QRectF(1900, 1060, 40, 30));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->image.size(), QSize(40, 30));
    EXPECT_EQ(colourAt(*frame, 19, 19), kWhite);
    EXPECT_EQ(colourAt(*frame, 20, 19), 0u);
    EXPECT_EQ(colourAt(*frame, 19, 20), 0u);
    EXPECT_FALSE(grabber.grabArea(QRectF(10, 10, 0, 50)));
}

TEST(ScreenGrabberArea, TakesPointsTimesTheDesktopScale)
{
    PrivateXServer server;
    ASSERT_TRUE(server.running());
    Connection x;
    TestWindow red(x.c, 100, 100, 200, 100, kRed, {}, {}, true);
    const uint32_t root = xcb_setup_roots_iterator(xcb_get_setup(x.c)).data->root;
    const QByteArray resources = "Xft.dpi:\t192\n";
    xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 8,
                        uint32_t(resources.size()), resources.constData());
    x.sync();
    ScreenGrabber grabber;
    // (50, 50) points at scale 2 is the red window's corner at (100, 100) pixels.
    std::optional<CapturedFrame> frame;
    ASSERT_TRUE(waitFor([&] {
        frame = grabber.grabArea(QRectF(50, 50, 100.25, 50));
        return frame && colourAt(*frame, 0, 0) == kRed;
    }));
    EXPECT_EQ(frame->image.size(), QSize(201, 100)); // edges rounded: 100 .. 300.5 -> 301
    EXPECT_EQ(frame->rect, QRectF(50, 50, 100.5, 50));
    EXPECT_EQ(colourAt(*frame, 199, 99), kRed);
    EXPECT_NE(colourAt(*frame, 200, 50), kRed);
}

TEST(ScreenGrabberWindow, ReadsTheWholeWindowThroughCompositeEvenWhenCovered)
{
    PrivateXServer server;
    ASSERT_TRUE(server.running());
    Connection x;
    TestWindow red(x.c, 100, 100, 300, 200, kRed, {}, {}, true);
    TestWindow cover(x.c, 200, 150, 400, 300, kBlue, {}, {}, true);
    ScreenGrabber grabber;
    ASSERT_TRUE(screenShows(grabber, 250, 200, kBlue));

    std::optional<CapturedFrame> frame;
    // The first grab redirects the window; its pixels are complete once the server repainted it.
    ASSERT_TRUE(waitFor([&] {
        frame = grabber.grabWindow(red.id);
        return frame && colourAt(*frame, 250, 150) == kRed;
    }));
    EXPECT_EQ(frame->image.size(), QSize(300, 200));
    EXPECT_EQ(frame->rect, QRectF(100, 100, 300, 200));
    for (const QPoint& p : {QPoint(0, 0), QPoint(299, 199), QPoint(150, 100), QPoint(299, 0)})
        EXPECT_EQ(colourAt(*frame, p.x(), p.y()), kRed) << p.x() << "," << p.y();
    // The screen itself still shows the cover: redirection changes nothing on screen.
    ASSERT_TRUE(screenShows(grabber, 250, 200, kBlue));

    // Unmapped (as when minimized) and destroyed windows give no frame.
    xcb_unmap_window(x.c, red.id);
    x.sync();
    EXPECT_FALSE(grabber.grabWindow(red.id));
    red.destroy();
    x.sync();
    EXPECT_FALSE(grabber.grabWindow(red.id));
}

// A window with an alpha channel (depth 32, as compositing toolkits make them) keeps its translucent pixels
// premultiplied, an opaque one comes out with alpha 0xff; either way a frame's memory serves the next grab once
// the frame is gone, so a window recorded at 60 frames a second takes no new image each frame.
// A window cut to a shape (as floating panels are where no compositing manager runs) is read only inside its
// shape: outside it the frame is transparent, never what lies beneath; a window without a shape stays opaque.
TEST(ScreenGrabberWindow, ReadsAShapedWindowOnlyInsideItsShape)
{
    PrivateXServer server;
    ASSERT_TRUE(server.running());
    Connection x;
    TestWindow beneath(x.c, 100, 100, 300, 200, kGreen, {}, {}, true);
    TestWindow panel(x.c, 150, 150, 200, 100, kRed, {}, {}, true);
    const xcb_rectangle_t inside { 20, 10, 160, 80 };
    xcb_shape_rectangles(x.c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, panel.id, 0, 0, 1,
        &inside);
    x.sync();
    ScreenGrabber grabber;
    ASSERT_TRUE(screenShows(grabber, 160, 155, kGreen)) << "the panel is cut to its shape on screen";

    std::optional<CapturedFrame> frame;
    ASSERT_TRUE(waitFor([&] {
        frame = grabber.grabWindow(panel.id);
        return frame && colourAt(*frame, 100, 50) == kRed;
    }));
    EXPECT_EQ(frame->image.size(), QSize(200, 100));
    EXPECT_EQ(frame->rect, QRectF(150, 150, 200, 100));
    for (const QPoint& p : { QPoint(20, 10), QPoint(179, 89), QPoint(100, 50) })
        EXPECT_EQ(colourAt(*frame, p.x(), p.y()), kRed) << p.x() << "," << p.y();
    for (const QPoint& p : { QPoint(0, 0), QPoint(19, 50), QPoint(100, 9), QPoint(180, 50), QPoint(199, 99) })
        EXPECT_EQ(qAlpha(frame->image.pixel(p)), 0) << p.x() << "," << p.y();

    const std::optional<CapturedFrame> whole = grabber.grabWindow(beneath.id);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->image.format(), QImage::Format_RGB32);
    EXPECT_EQ(colourAt(*whole, 0, 0), kGreen);
}

TEST(ScreenGrabberWindow, KeepsAlphaAndReusesAFramesMemory)
{
    PrivateXServer server;
    ASSERT_TRUE(server.running());
    Connection x;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x.c)).data;
    xcb_visualid_t argbVisual = 0;
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem && !argbVisual; xcb_depth_next(&depths))
        if (depths.data->depth == 32)
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals))
                if (visuals.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR)
                    argbVisual = visuals.data->visual_id;
    ASSERT_NE(argbVisual, 0u) << "the test server offers no 32-bit visual";
    const xcb_colormap_t colormap = xcb_generate_id(x.c);
    xcb_create_colormap(x.c, XCB_COLORMAP_ALLOC_NONE, colormap, screen->root, argbVisual);
    const xcb_window_t translucent = xcb_generate_id(x.c);
    const uint32_t halfRed = 0x80800000; // red at half opacity, premultiplied
    const uint32_t values[] = { halfRed, 0, 1, colormap };
    xcb_create_window(x.c, 32, translucent, screen->root, 400, 100, 120, 80, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        argbVisual, XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_COLORMAP, values);
    xcb_map_window(x.c, translucent);
    TestWindow opaque(x.c, 100, 100, 160, 90, kGreen, {}, {}, true);
    x.sync();
    ScreenGrabber grabber;
    ASSERT_TRUE(grabber.usesSharedMemory());

    const struct {
        const char* name;
        uint32_t window;
        QSize size;
        QImage::Format format;
        uint32_t pixel; // as the frame's memory holds it
    } cases[] = { { "translucent", translucent, { 120, 80 }, QImage::Format_ARGB32_Premultiplied, halfRed },
        { "opaque", opaque.id, { 160, 90 }, QImage::Format_RGB32, 0xff000000u | kGreen } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pixelOf = [](const CapturedFrame& frame, int px, int py) {
            return reinterpret_cast<const uint32_t*>(frame.image.constScanLine(py))[px];
        };
        std::optional<CapturedFrame> frame;
        ASSERT_TRUE(waitFor([&] {
            frame = grabber.grabWindow(c.window);
            return frame && pixelOf(*frame, c.size.width() / 2, c.size.height() / 2) == c.pixel;
        }));
        EXPECT_EQ(frame->image.size(), c.size);
        EXPECT_EQ(frame->image.format(), c.format);
        for (const QPoint& p : { QPoint(0, 0), QPoint(c.size.width() - 1, c.size.height() - 1) })
            EXPECT_EQ(pixelOf(*frame, p.x(), p.y()), c.pixel) << p.x() << "," << p.y();

        const uchar* pixels = frame->image.constBits();
        const auto kept = grabber.grabWindow(c.window); // while the first frame lives, elsewhere
        ASSERT_TRUE(kept);
        EXPECT_NE(kept->image.constBits(), pixels);
        frame.reset();
        // An image made meanwhile would take a block the heap just had back; the grabber's memory is its own.
        QImage meanwhile(c.size, c.format);
        meanwhile.fill(Qt::white);
        const auto next = grabber.grabWindow(c.window);
        ASSERT_TRUE(next);
        EXPECT_EQ(next->image.constBits(), pixels);
        EXPECT_EQ(pixelOf(*next, 1, 1), c.pixel);
    }
    xcb_destroy_window(x.c, translucent);
    xcb_free_colormap(x.c, colormap);
    x.sync();
}

TEST(ScreenGrabberArea, LeavesExcludedWindowsOutAndKeepsWhatIsAboveAndBelow)
{
    PrivateXServer server;
    ASSERT_TRUE(server.running());
    Connection x;
    // Bottom to top: red, green (Tavrin's own, excluded), blue. Green overlaps both; it also covers bare root.
    TestWindow red(x.c, 100, 100, 200, 200, kRed, {}, {}, true);
    TestWindow green(x.c, 200, 150, 300, 100, kGreen, {}, {}, true);
    TestWindow blue(x.c, 400, 50, 200, 150, kBlue, {}, {}, true);
    // A plain desktop colour, as `xsetroot -solid` sets it: no wallpaper pixmap to read it from.
    ASSERT_TRUE(runCommand(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), QStringLiteral("#204a87")}));
    DesktopBackground::shared().clear();
    ScreenGrabber grabber;
    ASSERT_TRUE(screenShows(grabber, 250, 200, kGreen));
    grabber.setExcludedWindows({green.id, 0x7fffff}); // an id that does not exist is ignored

    const QRectF area(50, 40, 600, 300);
    std::optional<CapturedFrame> frame;
    // Under green: red where red lies beneath, blue where blue is above, never green; outside the excluded
    // window the grab is untouched. The test windows paint themselves when exposed, so the grab is waited for
    // until every window has painted.
    const auto painted = [&] {
        return colourAt(*frame, 250 - 50, 200 - 40) == kRed && colourAt(*frame, 450 - 50, 180 - 40) == kBlue
            && colourAt(*frame, 150 - 50, 120 - 40) == kRed && colourAt(*frame, 550 - 50, 100 - 40) == kBlue;
    };
    ASSERT_TRUE(waitFor([&] {
        frame = grabber.grabArea(area);
        return frame && painted();
    }));
    EXPECT_EQ(colourAt(*frame, 350 - 50, 200 - 40), 0x204a87u); // bare root beneath green: the desktop's colour
    for (int y = 0; y < frame->image.height(); y += 5)
        for (int xx = 0; xx < frame->image.width(); xx += 5)
            ASSERT_NE(colourAt(*frame, xx, y), kGreen) << xx << "," << y;

    grabber.setExcludedWindows({});
    ASSERT_TRUE(waitFor([&] {
        frame = grabber.grabArea(area);
        return frame && colourAt(*frame, 250 - 50, 200 - 40) == kGreen;
    }));
}

TEST(ScreenStream, GrabsAtItsRateAndDropsWhatASlowConsumerCannotTake)
{
    PrivateXServer server;
    ASSERT_TRUE(server.running());
    Connection x;
    TestWindow red(x.c, 0, 0, 64, 48, kRed, {}, {}, true);
    {
        ScreenGrabber grabber;
        ASSERT_TRUE(screenShows(grabber, 10, 10, kRed));
    }
    std::mutex lock;
    std::vector<double> times;
    bool allRed = true;
    ScreenStream stream(GrabTarget::forArea(QRectF(0, 0, 64, 48)), 60, [&](std::unique_ptr<CapturedFrame> frame) {
        {
            std::lock_guard guard(lock);
            times.push_back(frame->time);
            allRed = allRed && frame->image.size() == QSize(64, 48) && colourAt(*frame, 32, 24) == kRed;
        }
        QThread::msleep(100); // a consumer far slower than 60 frames a second
    });
    stream.start();
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard guard(lock);
        return times.size() >= 4;
    }));
    ASSERT_TRUE(waitFor([&] { return stream.counts().dropped > 0; }));
    EXPECT_TRUE(threadNames().contains("tavrin.grab"));
    EXPECT_TRUE(threadNames().contains("tavrin.frames"));
    stream.stop();
    EXPECT_FALSE(threadNames().contains("tavrin.grab"));
    EXPECT_FALSE(threadNames().contains("tavrin.frames"));

    const ScreenStream::Counts counts = stream.counts();
    std::lock_guard guard(lock);
    EXPECT_TRUE(allRed);
    EXPECT_EQ(counts.delivered, int64_t(times.size()));
    // Every grabbed frame was delivered, dropped, or still queued (at most the queue's depth) at stop.
    EXPECT_GE(counts.grabbed, counts.delivered + counts.dropped);
    EXPECT_LE(counts.grabbed, counts.delivered + counts.dropped + 3);
    EXPECT_EQ(counts.missed, 0);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    EXPECT_TRUE(std::adjacent_find(times.begin(), times.end()) == times.end());
    EXPECT_TRUE(stream.failure().isEmpty());
}

TEST(ScreenStream, FollowsAWindowAndCountsTheTicksItIsAway)
{
    PrivateXServer server;
    ASSERT_TRUE(server.running());
    Connection x;
    TestWindow green(x.c, 10, 10, 80, 60, kGreen, {}, {}, true);
    std::mutex lock;
    std::vector<QSize> sizes;
    ScreenStream stream(GrabTarget::forWindow(green.id), 100, [&](std::unique_ptr<CapturedFrame> frame) {
        std::lock_guard guard(lock);
        sizes.push_back(frame->image.size());
    });
    stream.start();
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard guard(lock);
        return !sizes.empty();
    }));
    EXPECT_EQ(sizes.front(), QSize(80, 60));
    green.destroy();
    x.sync();
    ASSERT_TRUE(waitFor([&] { return stream.counts().missed > 0; }));
    stream.stop();
}

// Without an X server to reach (no DISPLAY at all, or one that names no server), a grabber cannot be made and
// says why, and the background remembered at launch on a thread of its own is given up without a word: neither
// ever touches the connection it does not have.
TEST(ScreenGrabber, WithoutAnXServerSaysSoAndEndsCleanly)
{
    const QByteArray previous = qgetenv("DISPLAY");
    const std::optional<QByteArray> displays[] = { std::nullopt, QByteArray(":987654") };
    for (const std::optional<QByteArray>& display : displays) {
        SCOPED_TRACE(display ? display->constData() : "no DISPLAY");
        if (display)
            qputenv("DISPLAY", *display);
        else
            qunsetenv("DISPLAY");
        try {
            ScreenGrabber grabber;
            ADD_FAILURE() << "made a grabber without a display";
        } catch (const X11Error& error) {
            EXPECT_EQ(error.kind(), X11Error::Kind::NoDisplay);
        }
        DesktopBackground::shared().beginRemembering();
        DesktopBackground::shared().finishRemembering();
    }
    qputenv("DISPLAY", previous);
}
