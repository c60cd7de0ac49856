// The editor keeping its preview in step with an hour-long project (an hour of a 1920x1080 display recorded at
// 1 fps, cut into 60 clips, 1,200 captions, an hour of pointer), on the offscreen platform and llvmpipe:
//   BM_SplitToPlaying       from a split on the timeline (the playhead inside a clip, playing) to the new
//                           composition installed and a frame of it decoded; the split is undone untimed.
//                           Counters playing_*: that time per iteration; main_*: the longest the main thread
//                           was held at once in it (the split's own call, or one stretch of the event loop
//                           between waking and waiting again).
//   BM_RemovedZoomReplan    from removing one automatic zoom (the document's step) to the zoom lane showing the
//                           new plan; undone untimed. Counters landed_*: that time per iteration; main_*: the
//                           longest the main thread was held at once in it. Counter segments: the zoom segments
//                           of the plan.
// The *_median_ms, *_p95_ms and *_max_ms counters are over the iterations.
#include "BenchSupport/BenchMain.h"
#include "BenchSupport/LongProjects.h"
#include "BenchSupport/Measures.h"
#include "BenchSupport/Recordings.h"
#include "Editor/EditorModel.h"
#include "Playback/PreviewController.h"
#include "Playback/PreviewReader.h"
#include "Project/ProjectDocument.h"
#include "Render/RenderEngine.h"
#include "Shell/Preferences.h"
#include "Timeline/TimelineModel.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QUndoStack>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

using namespace tavrin;
using namespace tavrin::bench;

namespace {

struct Editor {
    QTemporaryDir folder;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<ProjectDocument> document;
    std::unique_ptr<EditorModel> model;

    Editor()
    {
        SyntheticMovie movie;
        movie.size = QSize(1920, 1080);
        movie.frameRate = AVRational { 1, 1 };
        movie.frameCount = 3600;
        movie.keyFrameInterval = 10;
        movie.fragmented = true;
        movie.paintFrame = desktopFrame;
        RecordingProject project = syntheticRecording(folder.filePath(QStringLiteral("Hour.tavrin")), movie);
        const RecordingProject hour = hourLongProject(folder.path());
        project.edits.cuts = hour.edits.cuts;
        project.edits.annotations = hour.edits.annotations;
        project.metadata.pointSize = QSizeF(1920, 1080);
        project.timeline = hourOfPointer();
        preferences = std::make_unique<Preferences>(folder.filePath(QStringLiteral("Tavrin.conf")));
        document = std::make_unique<ProjectDocument>(project,
            DocumentServices { Autosave(Autosave::directoryIn(folder.filePath(QStringLiteral("support")))),
                RecentProjects(folder.filePath(QStringLiteral("Tavrin.conf"))), {}, {} });
        model = std::make_unique<EditorModel>(document.get(), RenderEngine::shared(), *preferences);
        model->prepare();
        while (model->isPreparing())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }

    // Turns the event loop until every reload started has ended and the reader has a frame of the result.
    void settle() const
    {
        for (;;) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            PreviewController& preview = *model->controller();
            if (model->reloadsEnded() >= model->reloadsStarted() && !preview.screenReader().busy()
                && preview.videoFrame())
                return;
        }
    }
};

std::unique_ptr<Editor> g_editor;

// The longest the main thread was held at once, in milliseconds, while it ran `step` and then waited on the
// event loop until `done`: the step's own call, and each stretch from the loop waking to it waiting again. The
// loop sleeps while nothing is due, as the application's does, so the pool's threads have the processor; a
// short timer wakes it to look at `done` again.
double longestHold(const std::function<void()>& step, const std::function<bool()>& done)
{
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    step();
    double longest = millisecondsSince(start);
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    auto awake = Clock::now();
    const QMetaObject::Connection woke
        = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&] { awake = Clock::now(); });
    const QMetaObject::Connection sleeps = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock,
        [&] { longest = std::max(longest, millisecondsSince(awake)); });
    QTimer look;
    look.start(5);
    while (!done()) {
        awake = Clock::now();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        longest = std::max(longest, millisecondsSince(awake));
    }
    QObject::disconnect(woke);
    QObject::disconnect(sleeps);
    return longest;
}

void BM_SplitToPlaying(benchmark::State& state)
{
    Editor& editor = *g_editor;
    EditorModel& model = *editor.model;
    if (!model.controller()) {
        state.SkipWithError("the preview could not be prepared");
        return;
    }
    PreviewController& preview = *model.controller();
    const std::vector<ClipSegment>& clips = editor.document->project().edits.cuts.segments;
    IterationSamples playing;
    IterationSamples held;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The middle of a clip further on each round, playing.
        const double start = model.timeline()->duration() * ((round++ * 7) % 60 + 0.5) / 60;
        preview.seek(start);
        editor.settle();
        if (!preview.isPlaying())
            preview.togglePlayback();
        const std::uint64_t before = preview.videoFrame()->serial;
        state.ResumeTiming();
        playing.start();
        bool split = true;
        held.add(longestHold([&] { split = model.timeline()->split(); },
            [&] {
                const auto frame = preview.videoFrame();
                return !split
                    || (model.reloadsEnded() >= model.reloadsStarted() && frame && frame->serial > before
                        && !preview.screenReader().busy());
            }));
        playing.record();
        if (!split) {
            state.SkipWithError("the split did not happen");
            break;
        }
        state.PauseTiming();
        if (preview.isPlaying())
            preview.togglePlayback();
        editor.document->undoStack()->undo();
        editor.settle();
        state.ResumeTiming();
    }
    state.counters["clips"] = double(clips.size());
    playing.report(state, "playing_");
    held.report(state, "main_");
}
BENCHMARK(BM_SplitToPlaying)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_RemovedZoomReplan(benchmark::State& state)
{
    Editor& editor = *g_editor;
    EditorModel& model = *editor.model;
    if (!model.controller() || model.segments().empty()) {
        state.SkipWithError("no zoom segments planned");
        return;
    }
    const std::size_t planned = model.segments().size();
    IterationSamples landed;
    IterationSamples held;
    int round = 0;
    for (auto _ : state) {
        const ZoomSegment segment = model.segments()[size_t(round++) % planned];
        const TimeRange range = segment.sourceRange.value_or(TimeRange { segment.start, segment.end });
        landed.start();
        held.add(longestHold(
            [&] {
                editor.document->changeEdits(QStringLiteral("Remove Zoom"), [&](EditState& edits) {
                    edits.removedZooms.push_back({ range.lower, range.upper });
                });
            },
            [&] { return model.segments().size() < planned; }));
        landed.record();
        state.PauseTiming();
        editor.document->undoStack()->undo();
        while (model.segments().size() != planned)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        state.ResumeTiming();
    }
    state.counters["segments"] = double(model.segments().size());
    landed.report(state, "landed_");
    held.report(state, "main_");
}
BENCHMARK(BM_RemovedZoomReplan)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const int status = runRegisteredBenchmarks(argc, argv, [] { g_editor = std::make_unique<Editor>(); });
    g_editor.reset();
    return status;
}
