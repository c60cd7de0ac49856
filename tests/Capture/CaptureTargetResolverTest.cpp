/*
 * Checks how a display, window or region becomes a grab target, a pixel size, a point rectangle
 * and a scale, and which windows are kept out of the recording. The first three tests pass
 * resolve() a handmade desktop and run it over tables of rows, with SCOPED_TRACE naming the row in
 * a failure. resolve() reports a refusal by throwing Failure, so the failing cases are caught and
 * their kind or sentence compared. The last two tests start a private X server with a window
 * manager and poll with waitFor(), because windows appear, restack and vanish asynchronously.
 */
#include "Capture/CaptureTargetResolver.h"
#include "Capture/WindowOrder.h"
#include "CaptureTestKit.h"
#include "TestSupport/PrivateXServer.h"

#include <cmath>
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

using Kind = CaptureTargetResolver::Failure::Kind;

// Differs from the default process 1 in window(), so windows 7, 8 and 9 belong to another program
// and only 11 and 12 are the program's own.
constexpr int64_t kOwnProcess = 4242;

// The frame is in points and pixelSize follows from it: 1512 x 982 at scale 2 gives 3024 x 1964.
DisplayInfo display(uint32_t id, QRectF frame, double scale)
{
    DisplayInfo info;
    info.id = id;
    info.frame = frame;
    info.pixelSize = (frame.size() * scale).toSize();
    info.scale = scale;
    return info;
}

WindowInfo window(uint32_t id, QRectF frame, int64_t processId = 1)
{
    WindowInfo info;
    info.id = id;
    info.frame = frame;
    info.processId = processId;
    info.onScreen = true;
    return info;
}

// Display 10 spans x from 0 to 1512 at scale 2, and display 20 joins it on the right, from 1512 to
// 3432 at scale 1. Window 7 lies on the first, window 8 on the second and window 9, at 5000, on
// neither. The own windows 11 and 12 sit on different displays, which shows whether exclusion
// depends on the display recorded.
ShareableContent twoDisplays()
{
    ShareableContent content;
    content.displays = { display(10, { 0, 0, 1512, 982 }, 2), display(20, { 1512, 0, 1920, 1080 }, 1) };
    content.windows = { window(7, { 100, 100, 301, 201 }), window(8, { 1600, 50, 400, 300 }),
        window(9, { 5000, 5000, 100, 100 }), window(11, { 0, 0, 50, 50 }, kOwnProcess),
        window(12, { 1700, 0, 20, 20 }, kOwnProcess) };
    // The desktop's own scale, expected for window 9: its 100 x 100 points become 200 x 200
    // pixels. With the second display's scale of 1 they would stay 100 x 100.
    content.scale = 2;
    return content;
}

} // namespace

// Expected pixels are points times scale, brought down to even numbers: 100.3 x 50.7 at scale 2 is
// 200.6 x 101.4 and gives 200 x 100, while 101 x 51 at scale 1 gives 100 x 50. The point rectangle
// keeps its unrounded size. Regions use desktop coordinates, not ones relative to their display,
// so a region on display 20 starts at x 1600 and is grabbed there.
TEST(CaptureTargetResolver, ResolvesDisplaysWindowsAndRegions)
{
    const ShareableContent content = twoDisplays();
    const struct {
        const char* name;
        CaptureTarget target;
        GrabTarget grab;
        QSizeF pixels;
        QRectF points;
        double scale;
    } cases[] = {
        { "display", CaptureTarget::Display { 10 }, GrabTarget::forArea({ 0, 0, 1512, 982 }), { 3024, 1964 },
            { 0, 0, 1512, 982 }, 2 },
        { "second display", CaptureTarget::Display { 20 }, GrabTarget::forArea({ 1512, 0, 1920, 1080 }),
            { 1920, 1080 }, { 1512, 0, 1920, 1080 }, 1 },
        { "display gone: the first", CaptureTarget::Display { 99 }, GrabTarget::forArea({ 0, 0, 1512, 982 }),
            { 3024, 1964 }, { 0, 0, 1512, 982 }, 2 },
        { "window: odd size made even", CaptureTarget::Window { 7, "Notes", "Editor" }, GrabTarget::forWindow(7),
            { 602, 402 }, { 100, 100, 301, 201 }, 2 },
        { "window on the second display", CaptureTarget::Window { 8, {}, {} }, GrabTarget::forWindow(8),
            { 400, 300 }, { 1600, 50, 400, 300 }, 1 },
        { "window off every display: the desktop's scale", CaptureTarget::Window { 9, {}, {} },
            GrabTarget::forWindow(9), { 200, 200 }, { 5000, 5000, 100, 100 }, 2 },
        { "region at scale 2", CaptureTarget::Region { 10, { 10, 20, 100.3, 50.7 } },
            GrabTarget::forArea({ 10, 20, 100.3, 50.7 }), { 200, 100 }, { 10, 20, 100.3, 50.7 }, 2 },
        { "odd region at scale 1", CaptureTarget::Region { 20, { 1600, 10, 101, 51 } },
            GrabTarget::forArea({ 1600, 10, 101, 51 }), { 100, 50 }, { 1600, 10, 101, 51 }, 1 },
        { "smallest region", CaptureTarget::Region { 20, { 1600, 10, 16, 16 } },
            GrabTarget::forArea({ 1600, 10, 16, 16 }), { 16, 16 }, { 1600, 10, 16, 16 }, 1 },
        { "region on a display that is gone", CaptureTarget::Region { 99, { 0, 0, 20, 20 } },
            GrabTarget::forArea({ 0, 0, 20, 20 }), { 40, 40 }, { 0, 0, 20, 20 }, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ResolvedTarget resolved = CaptureTargetResolver::resolve(c.target, CaptureOptions(), content, std::nullopt);
        // Both fields are compared for every row, so a window target that also carried a wrong
        // area, or an area with a stray window id, would fail.
        EXPECT_EQ(resolved.grab.area, c.grab.area);
        EXPECT_EQ(resolved.grab.windowId, c.grab.windowId);
        EXPECT_EQ(resolved.pixelSize, c.pixels);
        EXPECT_EQ(resolved.pointRect, c.points);
        EXPECT_EQ(resolved.scale, c.scale);
    }
}

// The limit is 16 points a side: 15.9 and 15 are refused here, while 16 x 16 resolves in the test
// above. Negative sizes are refused, not turned round, even though the rectangle drawn backwards
// from (1700, 110) covers a valid 100 x 100 area. The NaN row matters because every ordered
// comparison with NaN is false, so a plain "width < 16" would let it through.
TEST(CaptureTargetResolver, FailsWithTheSentences)
{
    // Only the displays are removed. The 100 x 100 region is large enough, so its row can fail
    // only for want of a display.
    ShareableContent noDisplays = twoDisplays();
    noDisplays.displays.clear();
    const struct {
        const char* name;
        CaptureTarget target;
        ShareableContent content;
        Kind kind;
        QString message;
    } cases[] = {
        { "narrow region", CaptureTarget::Region { 10, { 0, 0, 15.9, 300 } }, twoDisplays(), Kind::emptyRegion,
            "Select a larger area to record." },
        { "low region", CaptureTarget::Region { 10, { 0, 0, 300, 15 } }, twoDisplays(), Kind::emptyRegion,
            "Select a larger area to record." },
        { "negative width", CaptureTarget::Region { 20, { 1700, 10, -100, 100 } }, twoDisplays(), Kind::emptyRegion,
            "Select a larger area to record." },
        { "negative height", CaptureTarget::Region { 20, { 1600, 110, 100, -100 } }, twoDisplays(),
            Kind::emptyRegion, "Select a larger area to record." },
        { "drawn backwards", CaptureTarget::Region { 20, { 1700, 110, -100, -100 } }, twoDisplays(),
            Kind::emptyRegion, "Select a larger area to record." },
        { "not a number", CaptureTarget::Region { 20, { 1600, 10, std::nan(""), 100 } }, twoDisplays(),
            Kind::emptyRegion, "Select a larger area to record." },
        { "closed window", CaptureTarget::Window { 404, "Gone", "App" }, twoDisplays(), Kind::windowNotFound,
            "That window has closed." },
        { "no display at all", CaptureTarget::Display { 10 }, noDisplays, Kind::displayNotFound,
            "That display is no longer connected." },
        { "region without displays", CaptureTarget::Region { 10, { 0, 0, 100, 100 } }, noDisplays,
            Kind::displayNotFound, "That display is no longer connected." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            CaptureTargetResolver::resolve(c.target, CaptureOptions(), c.content, std::nullopt);
            // Reached only when resolve() returns normally. Without it a row that wrongly resolved
            // would pass unnoticed.
            ADD_FAILURE() << "resolved";
        } catch (const CaptureTargetResolver::Failure& failure) {
            EXPECT_EQ(failure.kind(), c.kind);
            EXPECT_EQ(failure.message(), c.message);
        }
    }
}

TEST(CaptureTargetResolver, CarriesTheOptionsAndLeavesOutOwnWindowsOfDisplaysAndRegions)
{
    ShareableContent content = twoDisplays();
    // Of the windows that bypass the window manager (the shade, the pickers) only the program's own go.
    WindowInfo overlay;
    // An id and a process are all these two windows get. They go into the separate bypassing list,
    // so own windows have to be gathered from two places.
    overlay.id = 13;
    overlay.processId = kOwnProcess;
    WindowInfo menu;
    menu.id = 14;
    menu.processId = kOwnProcess + 1;
    content.bypassing = { overlay, menu };
    CaptureOptions options;
    options.frameRate = 30;
    options.captureSystemAudio = false;
    options.captureMicrophone = true;
    options.microphoneDeviceID = "virtual_mic";
    // QList equality includes order: the ordinary windows 11 and 12 come first, then the overlay
    // 13. Window 14 belongs to process 4243 and must stay in the picture. The same list is
    // expected for display 10 and for a region on display 20, so own windows are excluded wherever
    // they are. The window row targets own window 11 and expects no exclusions.
    const QList<uint32_t> own { 11, 12, 13 };
    const struct {
        const char* name;
        CaptureTarget target;
        bool exclude;
        std::optional<int64_t> process;
        QList<uint32_t> excluded;
    } cases[] = {
        { "display", CaptureTarget::Display { 10 }, true, kOwnProcess, own },
        { "region", CaptureTarget::Region { 20, { 1600, 0, 100, 100 } }, true, kOwnProcess, own },
        { "window", CaptureTarget::Window { 11, {}, {} }, true, kOwnProcess, {} },
        { "not asked to", CaptureTarget::Display { 10 }, false, kOwnProcess, {} },
        { "no own process", CaptureTarget::Display { 10 }, true, std::nullopt, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The options object is shared by the rows, and only this flag changes between them.
        options.excludeOrvelItself = c.exclude;
        const StreamConfiguration configuration
            = CaptureTargetResolver::resolve(c.target, options, content, c.process).configuration;
        EXPECT_EQ(configuration.excludedWindows, c.excluded);
        EXPECT_EQ(configuration.frameRate, 30);
        EXPECT_EQ(configuration.queueDepth, 6);
        EXPECT_FALSE(configuration.captureSystemAudio);
        EXPECT_TRUE(configuration.captureMicrophone);
        EXPECT_EQ(configuration.microphoneDeviceID, "virtual_mic");
    }
}

// On a real desktop: displays and windows come from the X server; a window that closed is refused, a display
// id that does not exist falls back to the first display.
TEST(CaptureTargetResolver, OnARealDesktop)
{
    PrivateXServer server;
    ASSERT_TRUE(server.running());
    ASSERT_TRUE(server.startWindowManager());
    // A null name makes xcb read DISPLAY, so the connection is made only after the private server
    // is up.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    // Allocated on the heap so that the window can be closed in mid-test while the connection
    // stays open. Its id is copied because it is needed after the delete.
    auto* closing = new TestWindow(c, 100, 100, 200, 100, 0xff0000, "Closing");
    const uint32_t id = closing->id;
    // The snapshot below must not be taken before the window is listed, or resolving it would
    // throw.
    ASSERT_TRUE(waitFor([&] { return !WindowOrder::frontToBack().isEmpty(); }));
    const ShareableContent before = ShareableContent::current();
    ASSERT_EQ(before.displays.size(), 1);
    const ResolvedTarget resolved = CaptureTargetResolver::resolve(
        CaptureTarget::Window { id, {}, {} }, CaptureOptions(), before, std::nullopt);
    EXPECT_EQ(resolved.grab.windowId, id);
    EXPECT_GE(resolved.pointRect.width(), 200);
    EXPECT_EQ(int(resolved.pixelSize.width()) % 2, 0);

    delete closing;
    // A snapshot taken too early could still contain the window, and the refusal expected below
    // would not come.
    ASSERT_TRUE(waitFor([&] { return WindowOrder::frontToBack().isEmpty(); }));
    try {
        CaptureTargetResolver::resolve(CaptureTarget::Window { id, {}, {} }, CaptureOptions(),
            ShareableContent::current(), std::nullopt);
        ADD_FAILURE() << "a closed window resolved";
    } catch (const CaptureTargetResolver::Failure& failure) {
        EXPECT_EQ(failure.message(), "That window has closed.");
    }
    const ResolvedTarget fallback = CaptureTargetResolver::resolve(
        CaptureTarget::Display { 0xdeadbeef }, CaptureOptions(), ShareableContent::current(), std::nullopt);
    // Points and pixels are equal here, so the private server's one display resolves at scale 1.
    EXPECT_EQ(fallback.pointRect, QRectF(0, 0, 1920, 1080));
    EXPECT_EQ(fallback.pixelSize, QSizeF(1920, 1080));
    xcb_disconnect(c);
}

// Windows raised in a known order under openbox come front to back; minimized and nearly transparent windows
// are left out.
TEST(WindowOrder, ListsOnScreenWindowsFrontToBack)
{
    PrivateXServer server;
    ASSERT_TRUE(server.running());
    ASSERT_TRUE(server.startWindowManager());
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    TestWindow a(c, 100, 100, 300, 200, 0xff0000, "A");
    TestWindow b(c, 150, 150, 300, 200, 0x00ff00, "B");
    TestWindow d(c, 200, 200, 300, 200, 0x0000ff, "D");
    TestWindow faint(c, 250, 250, 300, 200, 0xffffff, "Faint");
    // Opacity is a fraction of the 32-bit maximum, which means fully opaque: 0.03 of it is
    // 128849018.
    const uint32_t nearlyClear = uint32_t(0.03 * 0xffffffffu);
    faint.setProperty("_NET_WM_WINDOW_OPACITY", "CARDINAL", 32, &nearlyClear, 1);
    // Waiting until all four windows are known, the faint one included, proves that its absence
    // from the lists below is filtering and not a late appearance.
    ASSERT_TRUE(waitFor([&] { return Desktop().windowsFrontToBack().size() == 4; }));
    for (const TestWindow* w : { &b, &a, &d }) // raise B, then A, then D: D ends in front, B at the back
        ASSERT_TRUE(server.xdotool({ "windowactivate", "--sync", QString::number(w->id) }));
    ASSERT_TRUE(waitFor([&] { return WindowOrder::frontToBack() == QList<uint32_t>({ d.id, a.id, b.id }); }))
        << WindowOrder::frontToBack().size();
    ASSERT_TRUE(server.xdotool({ "windowminimize", "--sync", QString::number(a.id) }));
    ASSERT_TRUE(waitFor([&] { return WindowOrder::frontToBack() == QList<uint32_t>({ d.id, b.id }); }));
    const QHash<uint32_t, int> ranks = WindowOrder::ranks();
    // The default of -1 matters: without it a missing window would read as 0, the very rank
    // expected of the front window.
    EXPECT_EQ(ranks.value(d.id, -1), 0);
    EXPECT_EQ(ranks.value(b.id, -1), 1);
    EXPECT_FALSE(ranks.contains(a.id));
    EXPECT_FALSE(ranks.contains(faint.id));
    // The windows go while their connection is still open.
    faint.destroy();
    d.destroy();
    b.destroy();
    a.destroy();
    xcb_disconnect(c);

    // A repeated id keeps the rank of its first place, but the repeat still uses up a position:
    // the second 5 is at index 2, so 7 gets 3.
    EXPECT_EQ(WindowOrder::ranks({ 5, 6, 5, 7 }), (QHash<uint32_t, int> { { 5, 0 }, { 6, 1 }, { 7, 3 } }));
}
