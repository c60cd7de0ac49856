/*
 * Drives a private X server with synthetic input and checks what the event tap, the pointer
 * sampler and the window watcher report, then checks how a session's environment decides whether
 * it can be recorded. Callbacks append to a locked list while the test polls copies of it, so each
 * step waits for its effect before the next input is sent. The server has to run before anything
 * connects to it. It is declared first in each test, so it is destroyed last, and the lists are
 * declared before the objects whose callbacks fill them.
 */
#include "Platform/X11/InputEventTap.h"
#include "Platform/X11/PointerSampler.h"
#include "Platform/X11/ScreenCaptureAccess.h"
#include "Platform/X11/WindowFrameWatcher.h"
#include "TestSupport/PrivateXServer.h"

#include <gtest/gtest.h>
#include <mutex>
#include <xcb/xcb.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

using Kind = InputEvent::Kind;

// Collects what a callback delivers while the test thread reads it; the one mutex guards each
// access to `items` made through the methods.
template <typename T>
struct Recorded {
    std::mutex lock;
    std::vector<T> items;

    void add(const T& item)
    {
        std::lock_guard guard(lock);
        items.push_back(item);
    }
    // Returns a copy, so callers can search it without holding the lock. Two calls may see
    // different lists, and `snapshot().back()` needs an earlier wait that proved the list is not
    // empty.
    std::vector<T> snapshot()
    {
        std::lock_guard guard(lock);
        return items;
    }
    void clear()
    {
        std::lock_guard guard(lock);
        items.clear();
    }
};

// `button` is compared with the button the event itself is about, not with the set held down in
// `buttons`. With the default, a match must carry no button, as moves and drags do here.
bool has(const std::vector<InputEvent>& events, Kind kind, QPointF position, Qt::MouseButton button = Qt::NoButton)
{
    return std::any_of(events.begin(), events.end(), [&](const InputEvent& e) {
        return e.kind == kind && e.position == position && e.button == button;
    });
}

} // namespace

TEST(InputEventTap, HearsMovesClicksDragsAndScrollsWhereTheyHappen)
{
    PrivateXServer server;
    ASSERT_TRUE(server.running());
    Recorded<InputEvent> events;
    InputEventTap tap([&](const InputEvent& event) { events.add(event); });
    tap.start();
    // Input sent before the tap listens would go unheard, and the waits below would then time out.
    ASSERT_TRUE(tap.waitUntilListening(5));

    // An absolute `mousemove` warps the pointer (no device event, nothing for the tap); relative moves go
    // through the XTest device like a real mouse.
    ASSERT_TRUE(server.xdotool({"mousemove", "90", "190"}));
    // From (90, 190) the step of (10, 10) ends at (100, 200), the position the two clicks below
    // are expected at.
    ASSERT_TRUE(server.xdotool({"mousemove_relative", "--", "10", "10"}));
    ASSERT_TRUE(waitFor([&] { return has(events.snapshot(), Kind::Move, {100, 200}); }));

    ASSERT_TRUE(server.xdotool({"click", "1"}));
    // The release ends a click, so once it is recorded the press is in the list too. X numbers the
    // left button 1 and the right button 3.
    ASSERT_TRUE(waitFor([&] { return has(events.snapshot(), Kind::Release, {100, 200}, Qt::LeftButton); }));
    ASSERT_TRUE(server.xdotool({"click", "3"}));
    ASSERT_TRUE(waitFor([&] { return has(events.snapshot(), Kind::Release, {100, 200}, Qt::RightButton); }));

    // One step at a time, as a hand would: the tap asks for the position as it handles each event.
    ASSERT_TRUE(server.xdotool({"mousedown", "1"}));
    // Looks at the last event because `has` would already find the first click's left press at
    // this same position. Until the new press arrives, the last event is the right button's
    // release or something after it, so the list is not empty.
    ASSERT_TRUE(waitFor([&] { return events.snapshot().back().kind == Kind::Press; }));
    ASSERT_TRUE(server.xdotool({"mousemove_relative", "200", "50"}));
    ASSERT_TRUE(waitFor([&] { return has(events.snapshot(), Kind::Drag, {300, 250}); }));
    ASSERT_TRUE(server.xdotool({"mousemove_relative", "20", "10"}));
    ASSERT_TRUE(waitFor([&] { return has(events.snapshot(), Kind::Drag, {320, 260}); }));
    ASSERT_TRUE(server.xdotool({"mouseup", "1"}));
    ASSERT_TRUE(waitFor([&] { return has(events.snapshot(), Kind::Release, {320, 260}, Qt::LeftButton); }));

    // X delivers wheel steps as clicks of buttons 4 to 7: up, down, left, right. Each must become
    // a single Scroll, not one for the press and another for the release, hence the count of 4.
    ASSERT_TRUE(server.xdotool({"click", "4", "click", "5", "click", "6", "click", "7"}));
    ASSERT_TRUE(waitFor([&] {
        const auto all = events.snapshot();
        return std::count_if(all.begin(), all.end(), [](const InputEvent& e) { return e.kind == Kind::Scroll; }) == 4;
    }));
    // Stopped before the final copy is taken, so the checks below work on a finished list.
    tap.stop();

    const std::vector<InputEvent> all = events.snapshot();
    std::vector<InputEvent> clicksAndScrolls;
    // Moves and drags are set aside and checked separately below; the ten events that remain have
    // a fixed order and can be compared by index.
    std::copy_if(all.begin(), all.end(), std::back_inserter(clicksAndScrolls),
                 [](const InputEvent& e) { return e.kind != Kind::Move && e.kind != Kind::Drag; });
    const struct {
        Kind kind;
        QPointF position;
        Qt::MouseButton button;
        QPointF steps;
    } expected[] = {
        {Kind::Press, {100, 200}, Qt::LeftButton, {}},    {Kind::Release, {100, 200}, Qt::LeftButton, {}},
        {Kind::Press, {100, 200}, Qt::RightButton, {}},   {Kind::Release, {100, 200}, Qt::RightButton, {}},
        {Kind::Press, {100, 200}, Qt::LeftButton, {}},    {Kind::Release, {320, 260}, Qt::LeftButton, {}},
        {Kind::Scroll, {320, 260}, Qt::NoButton, {0, 1}}, {Kind::Scroll, {320, 260}, Qt::NoButton, {0, -1}},
        {Kind::Scroll, {320, 260}, Qt::NoButton, {-1, 0}}, {Kind::Scroll, {320, 260}, Qt::NoButton, {1, 0}},
    };
    // Must end the test on a mismatch: the loop below indexes `clicksAndScrolls` by the length of
    // `expected`.
    ASSERT_EQ(clicksAndScrolls.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(clicksAndScrolls[i].kind, expected[i].kind);
        EXPECT_EQ(clicksAndScrolls[i].position, expected[i].position);
        EXPECT_EQ(clicksAndScrolls[i].button, expected[i].button);
        EXPECT_EQ(clicksAndScrolls[i].scrollSteps, expected[i].steps);
    }
    // The drag moved with the left button held; the plain move before it did not.
    EXPECT_TRUE(has(all, Kind::Drag, {300, 250}));
    EXPECT_TRUE(has(all, Kind::Drag, {320, 260}));
    EXPECT_FALSE(has(all, Kind::Drag, {100, 200}));
    for (const InputEvent& e : all) {
        if (e.kind == Kind::Move || e.kind == Kind::Drag) {
            // Checks both directions: a drag has exactly the left button held, and a plain move
            // does not.
            EXPECT_EQ(e.kind == Kind::Drag, e.buttons == Qt::LeftButton);
        }
    }
    // Neighbouring events may share a time but never go backwards; the comparison of first and
    // last after the loop proves that the clock advances at all.
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_LE(all[i - 1].time, all[i].time);
    EXPECT_GT(all.back().time, all.front().time);
}

TEST(InputEventTap, StoppingEarlyLeavesNoThread)
{
    // The thread is joined when stop() returns, but the kernel lists an ended thread in /proc for a moment after
    // the join (until it is reaped), longer on a loaded machine: the list is read until it is gone.
    const auto noTapThread = [] { return waitFor([] { return !threadNames().contains("tavrin.eventtap"); }, 5); };
    PrivateXServer server;
    ASSERT_TRUE(server.running());
    int calls = 0;
    {
        InputEventTap tap([&](const InputEvent&) { ++calls; });
        // Stopping a tap that was never started must return and leave it usable for the starts
        // below.
        tap.stop(); // before start
        // One tap is started and stopped repeatedly, so it must be restartable, and each stop must
        // also cope with a thread still setting up.
        for (int i = 0; i < 20; ++i) {
            tap.start();
            tap.stop(); // most likely before the thread set anything up
            EXPECT_TRUE(noTapThread());
        }
        tap.start();
        EXPECT_TRUE(tap.waitUntilListening(5));
        // Also proves that the name is the right one; with a wrong name the checks for its absence
        // would pass without testing anything.
        EXPECT_TRUE(threadNames().contains("tavrin.eventtap"));
    } // destroyed while listening
    EXPECT_TRUE(noTapThread());
    // The first click of this test comes after the tap is gone, so a count above 0 would mean that
    // something still listens.
    ASSERT_TRUE(server.xdotool({"click", "1"}));
    EXPECT_EQ(calls, 0);
}

TEST(PointerSampler, SamplesARestingPointerAndItsButtons)
{
    PrivateXServer server;
    ASSERT_TRUE(server.running());
    ASSERT_TRUE(server.xdotool({"mousemove", "500", "400"}));
    Recorded<PointerSample> samples;
    PointerSampler sampler([&](const PointerSample& sample) { samples.add(sample); });
    sampler.start();
    // The samples must come although nothing moves. The wait also ensures that the first one
    // predates the press, which the check of `all.front()` relies on, and that `back()` below has
    // an element.
    ASSERT_TRUE(waitFor([&] { return samples.snapshot().size() >= 30; }));
    ASSERT_TRUE(server.xdotool({"mousedown", "1"}));
    ASSERT_TRUE(waitFor([&] { return samples.snapshot().back().buttons == Qt::LeftButton; }));
    ASSERT_TRUE(server.xdotool({"mouseup", "1"}));
    sampler.stop();
    EXPECT_FALSE(threadNames().contains("tavrin.pointer"));

    const std::vector<PointerSample> all = samples.snapshot();
    for (const PointerSample& sample : all)
        EXPECT_EQ(sample.position, QPointF(500, 400));
    // Strict, unlike the tap's events: no two samples may share a time.
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_LT(all[i - 1].time, all[i].time);
    EXPECT_EQ(all.front().buttons, Qt::NoButton);
    // A single sample can still be taken after `stop()`, with a time later than the recorded ones.
    // It also shows the button released, which the last recorded sample might not yet do.
    const auto now = sampler.sampleNow();
    ASSERT_TRUE(now);
    EXPECT_EQ(now->buttons, Qt::NoButton);
    EXPECT_GT(now->time, all.back().time);
}

TEST(WindowFrameWatcher, ReportsMovesAndTheWindowsEnd)
{
    PrivateXServer server;
    ASSERT_TRUE(server.running());
    // With a null name xcb takes the display from DISPLAY, so the private server must already be
    // up.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    TestWindow window(c, 40, 30, 200, 100, 0xff0000);
    // An empty optional records the end of the window; otherwise the entry is its frame.
    Recorded<std::optional<QRectF>> frames;
    WindowFrameWatcher watcher(window.id, [&](double, const std::optional<QRectF>& frame) { frames.add(frame); });
    watcher.start();
    // The first frame comes without any change to the window, so the watcher reports where it
    // starts.
    ASSERT_TRUE(waitFor([&] { return !frames.snapshot().empty(); }));
    EXPECT_EQ(frames.snapshot().front(), QRectF(40, 30, 200, 100));

    ASSERT_TRUE(server.xdotool({"windowmove", QString::number(window.id), "300", "200"}));
    ASSERT_TRUE(waitFor([&] { return frames.snapshot().back() == QRectF(300, 200, 200, 100); }));
    // xcb reads the values in the order of the mask bits, width before height, and keeps the
    // request queued until the flush.
    const uint32_t size[] = {250, 120};
    xcb_configure_window(c, window.id, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    xcb_flush(c);
    ASSERT_TRUE(waitFor([&] { return frames.snapshot().back() == QRectF(300, 200, 250, 120); }));
    // A configure that changes nothing reports nothing.
    const size_t before = frames.snapshot().size();
    // Sent before the destruction on the same connection, so the server handles it first. Once the
    // window's end is recorded, a report for this request would have been counted too; exactly one
    // new entry shows there was none, without waiting a fixed time.
    xcb_configure_window(c, window.id, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    window.destroy();
    ASSERT_TRUE(waitFor([&] { return !frames.snapshot().back().has_value(); }));
    EXPECT_EQ(frames.snapshot().size(), before + 1);
    watcher.stop();
    // The windows go while their connection is still open.
    window.destroy();
    xcb_disconnect(c);
}

TEST(ScreenCaptureAccess, TellsWhetherThisSessionCanBeRecorded)
{
    PrivateXServer server;
    ASSERT_TRUE(server.running());
    // A Wayland session type or a Wayland display alone rules out recording, even when the X11
    // display can be reached.
    const struct {
        const char* name;
        const char* sessionType;
        const char* waylandDisplay;
        QString display;
        bool available;
        const char* reasonStart;
    } cases[] = {
        {"X11 session", "x11", "", server.display(), true, ""},
        {"no session type, reachable display", "", "", server.display(), true, ""},
        {"Wayland with XWayland", "wayland", "wayland-0", server.display(), false, "This is a Wayland session. "},
        {"Wayland display alone", "", "wayland-0", server.display(), false, "This is a Wayland session. "},
        {"Wayland without X11", "wayland", "wayland-0", "", false, "This is a Wayland session without X11."},
        {"no display", "x11", "", "", false, "No X11 display is set"},
        {"unreachable display", "x11", "", ":987654", false, "Tavrin cannot reach the X11 display :987654."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The variables go into an environment of their own, so the cases leave the test process's
        // DISPLAY alone.
        QProcessEnvironment environment;
        environment.insert("XDG_SESSION_TYPE", c.sessionType);
        environment.insert("WAYLAND_DISPLAY", c.waylandDisplay);
        environment.insert("DISPLAY", c.display);
        const ScreenCaptureAccess access = screenCaptureAccess(environment);
        EXPECT_EQ(access.available, c.available);
        if (*c.reasonStart) {
            // Only the beginning is compared, as the reason may go on. The space ending "This is a
            // Wayland session. " keeps that case apart from the one without X11.
            EXPECT_TRUE(access.reason.startsWith(QLatin1String(c.reasonStart))) << access.reason.toStdString();
        }
        // A reason is given exactly when recording is unavailable; this also covers the cases that
        // skip the comparison above.
        EXPECT_EQ(access.reason.isEmpty(), c.available);
    }
}
