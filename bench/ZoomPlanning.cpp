// Planning the automatic zoom and building the pointer track for one hour of pointer events at 120 Hz
// (432,000 events), as a render scene does when a long recording opens, and re-timing both through a cut list.
// The first benchmark also reports how far the process's peak resident memory grew while it ran.

#include "Project/CursorTimeline.h"
#include "Cursor/CursorTrack.h"
#include "Project/CaptureMetadata.h"
#include "Project/CutList.h"
#include "Project/RenderSettings.h"
#include "Zoom/ZoomPlanner.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <sys/resource.h>

using namespace tavrin;

namespace {

constexpr double hour = 3600;
constexpr int eventCount = int(hour * 120);

// A pointer on a 1920 x 1080 point display: it glides to a new spot, rests there and clicks, every 6 s;
// every third stop it types and scrolls a little. Times come from a clock that is not on round numbers.
CursorTimeline hourOfPointer()
{
    CursorTimeline timeline;
    timeline.events.reserve(eventCount + eventCount / 240);
    QPointF from(960, 540);
    QPointF to(960, 540);
    for (int i = 0; i < eventCount; ++i) {
        const double t = i / 120.0 + 0.0002 * std::sin(i * 0.37);
        const int phase = i % 720; // 6 s per stop
        if (phase == 0) {
            const int stop = i / 720;
            from = to;
            to = {960 + 880 * std::sin(stop * 1.7), 540 + 480 * std::cos(stop * 2.3)};
        }
        const double f = std::min(phase / 180.0, 1.0); // 1.5 s of gliding, then at rest
        const QPointF p = from + (to - from) * (f * f * (3 - 2 * f));
        CursorEventKind kind = CursorEventKind::move;
        if (phase == 300)
            kind = CursorEventKind::leftDown;
        else if (phase == 310)
            kind = CursorEventKind::leftUp;
        else if ((i / 720) % 3 == 0 && phase >= 400 && phase < 480 && phase % 10 == 0)
            kind = phase < 440 ? CursorEventKind::key : CursorEventKind::scroll;
        timeline.events.push_back({t, std::round(p.x()), std::round(p.y()), kind});
    }
    timeline.originSamples = {{0, QRectF(0, 0, 1920, 1080)}};
    return timeline;
}

const CursorTimeline& timeline()
{
    static const CursorTimeline value = hourOfPointer();
    return value;
}

CaptureMetadata metadata(bool clicks)
{
    CaptureMetadata m;
    m.duration = hour;
    m.pointSize = {1920, 1080};
    m.pixelSize = {3840, 2160};
    m.scale = 2;
    m.frameRate = 60;
    m.hasClickEvents = clicks;
    return m;
}

// Twenty kept pieces of the recording, some sped up, with an inserted clip after the fifth.
CutList editedCuts()
{
    CutList cuts;
    for (int k = 0; k < 20; ++k) {
        ClipSegment clip;
        clip.start = k * 180;
        clip.end = k * 180 + 150;
        clip.speed = k % 4 == 0 ? 2 : 1;
        cuts.segments.push_back(clip);
        if (k == 4) {
            ClipSegment inserted;
            inserted.end = 30;
            inserted.source = QStringLiteral("intro.mov");
            cuts.segments.push_back(inserted);
        }
    }
    return cuts;
}

long peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// What a scene needs when a recording opens: the zoom plan and the pointer track in capture time.
// Registered first, so the peak memory it reports is not raised by an earlier benchmark.
void BM_PlanAndBuildHour(benchmark::State& state)
{
    // Google Benchmark calls this function more than once; the peak before the first call is the baseline.
    static const long before = (timeline(), peakResidentKiB());
    const CaptureMetadata m = metadata(true);
    const RenderSettings settings;
    size_t segments = 0;
    for (auto _ : state) {
        ZoomTrack zoom = ZoomPlanner::plan(timeline(), m, settings.zoom);
        CursorTrack pointer = CursorTrack::build(timeline(), m, settings.cursor);
        segments = zoom.segments.size();
        benchmark::DoNotOptimize(zoom.samples.data());
        benchmark::DoNotOptimize(pointer.positions.data());
    }
    state.counters["segments"] = double(segments);
    state.counters["peak_rss_growth_KiB"] = double(peakResidentKiB() - before);
    state.SetItemsProcessed(state.iterations() * eventCount);
}
BENCHMARK(BM_PlanAndBuildHour)->Unit(benchmark::kMillisecond);

void BM_PlanZoomFromClicks(benchmark::State& state)
{
    const CaptureMetadata m = metadata(true);
    const ZoomSettings settings;
    for (auto _ : state) {
        ZoomTrack zoom = ZoomPlanner::plan(timeline(), m, settings);
        benchmark::DoNotOptimize(zoom.samples.data());
    }
    state.SetItemsProcessed(state.iterations() * eventCount);
}
BENCHMARK(BM_PlanZoomFromClicks)->Unit(benchmark::kMillisecond);

// Without recorded clicks the planner looks for the pointer's rests instead.
void BM_PlanZoomFromRests(benchmark::State& state)
{
    const CaptureMetadata m = metadata(false);
    const ZoomSettings settings;
    size_t segments = 0;
    for (auto _ : state) {
        ZoomTrack zoom = ZoomPlanner::plan(timeline(), m, settings);
        segments = zoom.segments.size();
        benchmark::DoNotOptimize(zoom.samples.data());
    }
    state.counters["segments"] = double(segments);
    state.SetItemsProcessed(state.iterations() * eventCount);
}
BENCHMARK(BM_PlanZoomFromRests)->Unit(benchmark::kMillisecond);

void BM_BuildCursorTrack(benchmark::State& state)
{
    const CaptureMetadata m = metadata(true);
    const CursorRenderSettings settings;
    for (auto _ : state) {
        CursorTrack pointer = CursorTrack::build(timeline(), m, settings);
        benchmark::DoNotOptimize(pointer.positions.data());
    }
    state.SetItemsProcessed(state.iterations() * eventCount);
}
BENCHMARK(BM_BuildCursorTrack)->Unit(benchmark::kMillisecond);

// Both tracks into output time through an edit of 21 clips, as the scene does after every cut.
void BM_RetimeThroughCuts(benchmark::State& state)
{
    const CaptureMetadata m = metadata(true);
    const RenderSettings settings;
    const ZoomTrack zoom = ZoomPlanner::plan(timeline(), m, settings.zoom);
    const CursorTrack pointer = CursorTrack::build(timeline(), m, settings.cursor);
    const CutList cuts = editedCuts();
    for (auto _ : state) {
        ZoomTrack zoomOut = zoom.resampled(cuts);
        CursorTrack pointerOut = pointer.resampled(cuts);
        benchmark::DoNotOptimize(zoomOut.samples.data());
        benchmark::DoNotOptimize(pointerOut.positions.data());
    }
}
BENCHMARK(BM_RetimeThroughCuts)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
