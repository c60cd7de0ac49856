// Planning the automatic zoom and building the pointer track for one hour of pointer events at 120 Hz
// (432,000 events), as a render scene does when a long recording opens, and re-timing both through a cut list.
// The first benchmark also reports how far the process's peak resident memory grew while it ran.

#include "BenchSupport/LongProjects.h"
#include "BenchSupport/Measures.h"
#include "Project/CursorTimeline.h"
#include "Cursor/CursorTrack.h"
#include "Project/CaptureMetadata.h"
#include "Project/CutList.h"
#include "Project/RenderSettings.h"
#include "Zoom/ZoomPlanner.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace tavrin;
using namespace tavrin::bench;

namespace {

constexpr double hour = 3600;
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
    state.SetItemsProcessed(state.iterations() * kHourOfPointerEvents);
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
    state.SetItemsProcessed(state.iterations() * kHourOfPointerEvents);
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
    state.SetItemsProcessed(state.iterations() * kHourOfPointerEvents);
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
    state.SetItemsProcessed(state.iterations() * kHourOfPointerEvents);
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
