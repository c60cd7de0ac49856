#include "Cursor/CursorRecorder.h"
#include "TestSupport/PrivateXServer.h"
#include "Support/Clock.h"

#include <QThread>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

using Kind = CursorEventKind;
using RawEvent = CursorRecorder::RawEvent;

const QRectF kScreen(0, 0, 1920, 1080);

std::vector<RawEvent> ofKind(const std::vector<RawEvent>& events, Kind kind)
{
    std::vector<RawEvent> result;
    std::copy_if(events.begin(), events.end(), std::back_inserter(result), [&](const RawEvent& e) { return e.kind == kind; });
    return result;
}

bool recorded(const CursorRecorder& recorder, Kind kind, QPointF point)
{
    const auto events = recorder.events();
    return std::any_of(events.begin(), events.end(), [&](const RawEvent& e) { return e.kind == kind && e.point == point; });
}

bool ourThreadsRun()
{
    const QStringList names = threadNames();
    return names.contains("tavrin.pointer") || names.contains("tavrin.eventtap") || names.contains("tavrin.winwatch");
}

} // namespace

// Relative moves, clicks, drags and scrolls made with xdotool (through the XTest device, like a real mouse)
// are recorded as the right kinds at the places and in the order they happened.
TEST(CursorRecorder, RecordsClicksDragsAndScrollsWhereTheyHappen)
{
    PrivateXServer server;
    ASSERT_TRUE(server.running());
    ASSERT_TRUE(server.xdotool({ "mousemove", "90", "190" }));
    CursorRecorder recorder;
    const double before = monotonicSeconds();
    recorder.start(CaptureTarget::Display { 0 }, kScreen);
    ASSERT_TRUE(recorder.waitUntilListening(5));

    ASSERT_TRUE(server.xdotool({ "mousemove_relative", "--", "10", "10" }));
    ASSERT_TRUE(waitFor([&] { return recorded(recorder, Kind::move, { 100, 200 }); }));
    ASSERT_TRUE(server.xdotool({ "click", "1" }));
    ASSERT_TRUE(waitFor([&] { return recorded(recorder, Kind::leftUp, { 100, 200 }); }));
    ASSERT_TRUE(server.xdotool({ "click", "3" }));
    ASSERT_TRUE(waitFor([&] { return recorded(recorder, Kind::rightUp, { 100, 200 }); }));
    ASSERT_TRUE(server.xdotool({ "click", "2" })); // the middle button is no click of interest
    ASSERT_TRUE(server.xdotool({ "mousedown", "1" }));
    ASSERT_TRUE(waitFor([&] { return ofKind(recorder.events(), Kind::leftDown).size() == 2; }));
    // Drags far enough apart are each recorded.
    for (const QPointF& to : { QPointF(150, 220), QPointF(200, 240), QPointF(250, 260) }) {
        QThread::msleep(120);
        ASSERT_TRUE(server.xdotool({ "mousemove_relative", "50", "20" }));
        ASSERT_TRUE(waitFor([&] { return recorded(recorder, Kind::drag, to); }));
    }
    ASSERT_TRUE(server.xdotool({ "mouseup", "1" }));
    ASSERT_TRUE(waitFor([&] { return recorded(recorder, Kind::leftUp, { 250, 260 }); }));
    ASSERT_TRUE(server.xdotool({ "click", "4", "click", "5" }));
    ASSERT_TRUE(waitFor([&] { return ofKind(recorder.events(), Kind::scroll).size() == 2; }));
    recorder.stop();
    EXPECT_TRUE(recorder.capturedClickEvents());
    EXPECT_FALSE(ourThreadsRun());

    const std::vector<RawEvent> events = recorder.events();
    std::vector<RawEvent> inputs;
    std::copy_if(events.begin(), events.end(), std::back_inserter(inputs), [](const RawEvent& e) { return e.kind != Kind::move; });
    const struct {
        Kind kind;
        QPointF point;
    } expected[] = {
        { Kind::leftDown, { 100, 200 } }, { Kind::leftUp, { 100, 200 } }, { Kind::rightDown, { 100, 200 } },
        { Kind::rightUp, { 100, 200 } }, { Kind::leftDown, { 100, 200 } }, { Kind::drag, { 150, 220 } },
        { Kind::drag, { 200, 240 } }, { Kind::drag, { 250, 260 } }, { Kind::leftUp, { 250, 260 } },
        { Kind::scroll, { 250, 260 } }, { Kind::scroll, { 250, 260 } },
    };
    ASSERT_EQ(inputs.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(inputs[i].kind, expected[i].kind);
        EXPECT_EQ(inputs[i].point, expected[i].point);
    }
    EXPECT_GT(events.front().host, before);
    EXPECT_EQ(events.front().kind, Kind::move); // the first sample is the position at the start
    EXPECT_EQ(events.front().point, QPointF(90, 190));

    // On the capture clock: times relative to the first frame, events within 0.05 s of the ends kept.
    const double click = ofKind(events, Kind::leftDown).front().host;
    const CursorTimeline near = recorder.timeline(click + 0.04, 60);
    const CursorTimeline far = recorder.timeline(click + 0.06, 60);
    EXPECT_EQ(std::count_if(near.events.begin(), near.events.end(), [](const CursorEvent& e) { return e.kind == Kind::leftDown; }), 2);
    EXPECT_EQ(std::count_if(far.events.begin(), far.events.end(), [](const CursorEvent& e) { return e.kind == Kind::leftDown; }), 1);
    const CursorEvent firstClick = *std::find_if(near.events.begin(), near.events.end(), [](const CursorEvent& e) { return e.kind == Kind::leftDown; });
    EXPECT_NEAR(firstClick.t, -0.04, 1e-9);
    EXPECT_EQ(firstClick.x, 100);
    EXPECT_EQ(firstClick.y, 200);
    const double lastScroll = ofKind(events, Kind::scroll).back().host;
    const CursorTimeline cut = recorder.timeline(events.front().host, lastScroll - events.front().host - 0.06);
    EXPECT_LT(std::count_if(cut.events.begin(), cut.events.end(), [](const CursorEvent& e) { return e.kind == Kind::scroll; }), 2);
    // Samples and clicks come from two threads; the timeline puts them in the order they happened.
    for (size_t i = 1; i < near.events.size(); ++i) {
        EXPECT_GE(near.events[i].t, near.events[i - 1].t);
    }
    ASSERT_EQ(near.originSamples.size(), 1u); // a display has one origin, taken before time 0: at 0
    EXPECT_EQ(near.originSamples.front().t, 0);
    EXPECT_EQ(near.originSamples.front().rect, kScreen);
}

// Motion that comes in a burst while the button is held is a stream of drags a few milliseconds apart: only
// a drag at least 0.1 s after the last recorded one (or after a pointer sample in between) is kept.
TEST(CursorRecorder, LeavesOutDragsRepeatedWithinATenthOfASecond)
{
    PrivateXServer server;
    ASSERT_TRUE(server.running());
    ASSERT_TRUE(server.xdotool({ "mousemove", "100", "100" }));
    CursorRecorder recorder;
    recorder.start(CaptureTarget::Display { 0 }, kScreen);
    ASSERT_TRUE(recorder.waitUntilListening(5));
    ASSERT_TRUE(server.xdotool({ "mousedown", "1" }));
    QStringList burst;
    for (int i = 0; i < 20; ++i)
        burst << "mousemove_relative" << "2" << "0";
    ASSERT_TRUE(server.xdotool(burst));
    ASSERT_TRUE(waitFor([&] { return recorded(recorder, Kind::move, { 140, 100 }); }));
    ASSERT_TRUE(server.xdotool({ "mouseup", "1" }));
    ASSERT_TRUE(waitFor([&] { return !ofKind(recorder.events(), Kind::leftUp).empty(); }));
    recorder.stop();

    const std::vector<RawEvent> events = recorder.events();
    const std::vector<RawEvent> drags = ofKind(events, Kind::drag);
    ASSERT_FALSE(drags.empty());
    EXPECT_LT(drags.size(), 10u) << "20 drags in a burst";
    // Every kept drag follows something other than a drag, or a drag at least 0.1 s earlier.
    for (size_t i = 1; i < events.size(); ++i) {
        if (events[i].kind == Kind::drag && events[i - 1].kind == Kind::drag) {
            EXPECT_GE(events[i].host - events[i - 1].host, 0.1);
        }
    }
}

// A pointer at rest is sampled about four times a second, not 120 times.
TEST(CursorRecorder, SamplesARestingPointerFourTimesASecond)
{
    PrivateXServer server;
    ASSERT_TRUE(server.running());
    ASSERT_TRUE(server.xdotool({ "mousemove", "500", "400" }));
    CursorRecorder recorder;
    recorder.start(CaptureTarget::Region { 0, { 10, 10, 300, 200 } }, QRectF(10, 10, 300, 200));
    QThread::msleep(2000);
    recorder.stop();
    const std::vector<RawEvent> moves = ofKind(recorder.events(), Kind::move);
    ASSERT_GE(moves.size(), 2u);
    const double span = moves.back().host - moves.front().host;
    EXPECT_GE(span, 1.5);
    const double rate = double(moves.size() - 1) / span;
    EXPECT_NEAR(rate, 4, 0.5) << moves.size() << " samples in " << span << " s";
    for (size_t i = 1; i < moves.size(); ++i) {
        EXPECT_EQ(moves[i].point, QPointF(500, 400));
        EXPECT_GE(moves[i].host - moves[i - 1].host, CursorRecorder::idleSampleInterval);
    }
    const CursorTimeline timeline = recorder.timeline(moves.front().host, span);
    ASSERT_EQ(timeline.originSamples.size(), 1u);
    EXPECT_EQ(timeline.originSamples.front().rect, QRectF(10, 10, 300, 200));
}

// A window that moves while it is recorded adds origin samples with its new frame.
TEST(CursorRecorder, FollowsARecordedWindowAsItMoves)
{
    PrivateXServer server;
    ASSERT_TRUE(server.running());
    ASSERT_TRUE(server.startWindowManager());
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    TestWindow window(c, 100, 100, 300, 200, 0x336699, "Moving");
    ASSERT_TRUE(waitFor([&] { return CursorRecorder::windowRect(window.id).has_value(); }));
    QThread::msleep(200); // openbox has placed and decorated it
    const QRectF start = *CursorRecorder::windowRect(window.id);
    CursorRecorder recorder;
    recorder.start(CaptureTarget::Window { window.id, "Moving", {} }, start);
    QThread::msleep(200);
    ASSERT_TRUE(server.xdotool({ "windowmove", "--sync", QString::number(window.id), "600", "400" }));
    ASSERT_TRUE(waitFor([&] { return CursorRecorder::windowRect(window.id) != start; }));
    const QRectF moved = *CursorRecorder::windowRect(window.id);
    QThread::msleep(300);
    recorder.stop();
    // The windows go while their connection is still open.
    window.destroy();
    xcb_disconnect(c);

    const CursorTimeline timeline = recorder.timeline(std::nullopt, 1e9);
    ASSERT_GE(timeline.originSamples.size(), 2u);
    EXPECT_EQ(timeline.originSamples.front().rect, start);
    EXPECT_EQ(timeline.originSamples.back().rect, moved);
    EXPECT_EQ(moved.topLeft(), QPointF(600, 400));
    for (size_t i = 1; i < timeline.originSamples.size(); ++i) {
        EXPECT_GE(timeline.originSamples[i].t - timeline.originSamples[i - 1].t, CursorRecorder::originInterval);
        EXPECT_NE(timeline.originSamples[i].rect, timeline.originSamples[i - 1].rect);
    }
}

// Stopping at once, before the listener has set itself up, leaves no thread behind; so does destruction.
TEST(CursorRecorder, StoppingEarlyLeavesNoThreadRunning)
{
    PrivateXServer server;
    ASSERT_TRUE(server.running());
    ASSERT_TRUE(server.startWindowManager());
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    TestWindow window(c, 100, 100, 300, 200, 0x336699);
    {
        CursorRecorder recorder;
        recorder.stop(); // before start
        for (int i = 0; i < 10; ++i) {
            recorder.start(CaptureTarget::Window { window.id, {}, {} }, QRectF(100, 100, 300, 200));
            recorder.stop();
            EXPECT_FALSE(ourThreadsRun());
        }
        recorder.start(CaptureTarget::Window { window.id, {}, {} }, QRectF(100, 100, 300, 200));
        EXPECT_TRUE(recorder.waitUntilListening(5));
    } // destroyed while running
    EXPECT_FALSE(ourThreadsRun());
    // The windows go while their connection is still open.
    window.destroy();
    xcb_disconnect(c);
}
