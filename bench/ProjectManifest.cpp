// Saving and loading project.json, and the ripple edits the timeline runs on every change, for an hour-long
// recording with a full set of captions: 60 clips, 1,200 caption annotations, 20 added audio tracks. The
// timeline runs a ripple edit on every change, so one should take well below a frame's time; the document
// writes the manifest on every save, which should stay well below what a user would notice.

#include "BenchSupport/LongProjects.h"
#include "Project/RecordingProject.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace tavrin;
using namespace tavrin::bench;

namespace {

// The hour-long project with 20 added narration tracks.
RecordingProject hourLongProjectWithNarration(const QString& folder)
{
    RecordingProject project = hourLongProject(folder);
    for (int i = 0; i < 20; ++i) {
        AudioTrack track;
        track.source = QStringLiteral("take%1.m4a").arg(i);
        track.label = QStringLiteral("Narration %1").arg(i + 1);
        track.start = i * 170.3;
        track.duration = 40;
        project.edits.audio.added.push_back(track);
    }
    return project;
}

struct Fixture {
    QTemporaryDir folder;
    RecordingProject project = hourLongProjectWithNarration(folder.path());
    Fixture() { project.save(); }
};

Fixture& fixture()
{
    static Fixture value;
    return value;
}

void BM_SaveManifest(benchmark::State& state)
{
    const RecordingProject& project = fixture().project;
    for (auto _ : state)
        project.saveManifest();
}
BENCHMARK(BM_SaveManifest)->Unit(benchmark::kMillisecond);

void BM_Load(benchmark::State& state)
{
    const QString url = fixture().project.url;
    for (auto _ : state)
        benchmark::DoNotOptimize(RecordingProject::load(url));
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

void BM_SetSpeedOfTheFirstClip(benchmark::State& state)
{
    const EditState& original = fixture().project.edits;
    for (auto _ : state) {
        EditState edit = original;
        edit.setSpeed(0, 2);
        benchmark::DoNotOptimize(edit);
    }
}
BENCHMARK(BM_SetSpeedOfTheFirstClip)->Unit(benchmark::kMicrosecond);

void BM_DeleteAClipInTheMiddle(benchmark::State& state)
{
    const EditState& original = fixture().project.edits;
    const QUuid middle = original.cuts.segments[30].id;
    for (auto _ : state) {
        EditState edit = original;
        benchmark::DoNotOptimize(edit.dependents(middle));
        benchmark::DoNotOptimize(edit.removeClip(middle));
    }
}
BENCHMARK(BM_DeleteAClipInTheMiddle)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
