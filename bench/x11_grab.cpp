// Screen grabbing on the X server named by $DISPLAY (run inside scripts/test-env: a 1920x1080 Xvfb).
#include "BenchSupport/Measures.h"
#include "Platform/X11/Desktop.h"
#include "Platform/X11/ScreenGrabber.h"
#include "Platform/X11/ScreenStream.h"
#include "Screenshots/ScreenshotCapture.h"

#include <QThread>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>
#include <xcb/shape.h>
#include <xcb/xcb.h>

using namespace tavrin;
using namespace tavrin::bench;

namespace {

QRectF firstDisplay()
{
    return Desktop().displays().first().frame;
}

// One synchronous grab of the whole first display (MIT-SHM when available), copied into a QImage.
void BM_GrabDisplayOnce(benchmark::State& state)
{
    ScreenGrabber grabber;
    const QRectF display = firstDisplay();
    for (auto _ : state) {
        auto frame = grabber.grabArea(display);
        benchmark::DoNotOptimize(frame);
    }
    state.counters["shm"] = grabber.usesSharedMemory() ? 1 : 0;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GrabDisplayOnce)->Unit(benchmark::kMillisecond);

// A desktop as a recording sees it: two other programs' windows, and (with own = true) three of this process's as a
// recording shows them: an editor, the recording pill and an area recording's shade, cut to its outline as it is
// where no compositing manager runs. Gone with the object.
class DesktopWithOwnWindows {
public:
    explicit DesktopWithOwnWindows(bool own)
        : m_c(xcb_connect(nullptr, nullptr))
    {
        add(QRect(100, 100, 900, 600), 0xcc0000, false);
        add(QRect(700, 400, 900, 500), 0x3465a4, false);
        if (own) {
            add(QRect(300, 200, 1180, 720), 0xeeeeec, true);
            add(QRect(844, 936, 232, 48), 0x2e3436, true);
            const uint32_t shade = add(QRect(0, 0, 1920, 1080), 0xff3b30, true);
            // The outline 2 pixels wide around the area (200, 150, 1400, 800).
            const xcb_rectangle_t outline[] = {{197, 147, 1406, 2}, {197, 951, 1406, 2}, {197, 149, 2, 802},
                {1601, 149, 2, 802}};
            xcb_shape_rectangles(m_c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, shade, 0, 0,
                4, outline);
        }
        for (uint32_t window : m_windows)
            xcb_map_window(m_c, window);
        free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
        QThread::msleep(200);
    }
    ~DesktopWithOwnWindows()
    {
        for (uint32_t window : m_windows)
            xcb_destroy_window(m_c, window);
        xcb_disconnect(m_c);
    }

private:
    uint32_t add(const QRect& rect, uint32_t rgb, bool own)
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        const uint32_t id = xcb_generate_id(m_c);
        const uint32_t values[] = {rgb, 1u};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, id, screen->root, int16_t(rect.x()), int16_t(rect.y()),
            uint16_t(rect.width()), uint16_t(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
            XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        if (own) {
            const uint32_t pid = uint32_t(getpid());
            const char name[] = "_NET_WM_PID";
            xcb_intern_atom_reply_t* atom
                = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(strlen(name)), name), nullptr);
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, id, atom->atom, XCB_ATOM_CARDINAL, 32, 1, &pid);
            free(atom);
        }
        m_windows.push_back(id);
        return id;
    }

    xcb_connection_t* m_c;
    std::vector<uint32_t> m_windows;
};

// One grab of the whole display while this process's windows are left out: range(0) is the number of own windows on
// screen (0 or 3), so the two rows give the cost of leaving them out per frame.
void BM_GrabDisplayLeavingOwnWindowsOut(benchmark::State& state)
{
    const DesktopWithOwnWindows desktop(state.range(0) > 0);
    ScreenGrabber grabber;
    grabber.setExcludedProcess(int64_t(getpid()));
    const QRectF display = firstDisplay();
    for (auto _ : state) {
        auto frame = grabber.grabArea(display);
        benchmark::DoNotOptimize(frame);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GrabDisplayLeavingOwnWindowsOut)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);

// One screenshot of the whole display as the capture flow takes it on the main thread: its kept connection, the
// desktop's window list, this process's windows left out (range(0): 0 or 3 on screen) and the pointer drawn in.
void BM_StillGrabDisplay(benchmark::State& state)
{
    const DesktopWithOwnWindows desktop(state.range(0) > 0);
    const CaptureTarget display = CaptureTarget::Display {Desktop().displays().first().id};
    for (auto _ : state) {
        QImage picture = ScreenshotCapture::grab(display, true, CaptureOptions());
        benchmark::DoNotOptimize(picture);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StillGrabDisplay)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);

// The display grabbed at 60 fps for 5 seconds by a ScreenStream, with a consumer that only counts; leaving this
// process's windows out when asked. cpu_percent is this process's CPU time (grab and delivery threads) over the wall
// time; the X server's own copy into shared memory is not included. frames_grabbed against the 300 ticks says
// whether 60 fps holds.
void streamDisplayFor5s(benchmark::State& state, bool leaveOwnWindowsOut)
{
    const QRectF display = firstDisplay();
    for (auto _ : state) {
        std::atomic<int64_t> received {0};
        ScreenStream stream(GrabTarget::forArea(display), 60, [&](std::unique_ptr<CapturedFrame>) { ++received; });
        if (leaveOwnWindowsOut)
            stream.setExcludedProcess(int64_t(getpid()));
        const double cpuBefore = processCpuSeconds();
        stream.start();
        QThread::sleep(5);
        stream.stop();
        const double cpu = processCpuSeconds() - cpuBefore;
        const ScreenStream::Counts counts = stream.counts();
        state.counters["frames_grabbed"] = double(counts.grabbed);
        state.counters["frames_dropped"] = double(counts.dropped);
        state.counters["frames_delivered"] = double(received);
        state.counters["cpu_seconds"] = cpu;
        state.counters["cpu_percent"] = 100 * cpu / 5;
    }
}

void BM_StreamDisplay60fpsFor5s(benchmark::State& state)
{
    streamDisplayFor5s(state, false);
}
BENCHMARK(BM_StreamDisplay60fpsFor5s)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// The same while three own windows are on screen and left out, as in a recording with the pill, the shade and an
// editor showing.
void BM_StreamDisplay60fpsLeavingThreeOwnWindowsOut(benchmark::State& state)
{
    const DesktopWithOwnWindows desktop(true);
    streamDisplayFor5s(state, true);
}
BENCHMARK(BM_StreamDisplay60fpsLeavingThreeOwnWindowsOut)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
