// The timeline's lanes over an hour-long project (100 clips, 1,200 captions), drawn offscreen 1,180 points wide,
// at zoom 1 (the whole hour in view) and at the maximum zoom (20,000 points of content, 17 s in view):
//   BM_LanesRepaint/zoom:0|1       one full paint of the lanes (after a change of the selection)
//   BM_PlayheadRepaint             a paint when only the playhead moved, as during playback
//   BM_AnnotationDragStep/zoom:0|1 one pointer movement of a caption drag: the move through the document (one
//                                  undo step for the whole drag) and the paint it asks for
//   BM_CutsRepaint/cuts:N/zoom:0|1 one full paint of the lanes of the same hour cut into N clips of equal length
//                                  (100,000: thousands of clips share each point at zoom 1)
// The goal for each is one 60 Hz frame (16.7 ms).

#include "Timeline/TimelineLanes.h"
#include "BenchSupport/BenchMain.h"
#include "BenchSupport/LongProjects.h"
#include "Project/ProjectDocument.h"
#include "Timeline/TimelineModel.h"

#include <QApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace tavrin;
using namespace tavrin::bench;

namespace {

constexpr int kWidth = 1180;

struct Lanes {
    QTemporaryDir folder;
    std::unique_ptr<ProjectDocument> document;
    std::unique_ptr<TimelineModel> model;
    std::unique_ptr<TimelineLanes> lanes;
    QImage target;

    // The hour with 40 more cuts, or cut into `clips` clips of equal length.
    explicit Lanes(int clips = 0)
    {
        RecordingProject project = hourLongProject(folder.path());
        for (int i = 0; i < 40 && clips == 0; ++i)
            project.edits.cuts.split(i * 59.7 + 30);
        if (clips > 0) {
            const double length = project.metadata.duration / clips;
            std::vector<ClipSegment>& segments = project.edits.cuts.segments;
            segments.resize(size_t(clips));
            for (int i = 0; i < clips; ++i) {
                segments[size_t(i)] = ClipSegment {}; // each with its own id, as cuts have
                segments[size_t(i)].start = i * length;
                segments[size_t(i)].end = (i + 1) * length;
            }
        }
        document = std::make_unique<ProjectDocument>(project,
            DocumentServices { Autosave(Autosave::directoryIn(folder.filePath(QStringLiteral("support")))),
                RecentProjects(folder.filePath(QStringLiteral("Tavrin.conf"))), {}, {} });
        // No preview: the lanes of an hour are measured, not a movie's playback.
        model = std::make_unique<TimelineModel>(document.get(), nullptr);
        lanes = std::make_unique<TimelineLanes>(model.get());
        lanes->resize(kWidth, lanes->minimumSizeHint().height());
        lanes->show();
        target = QImage(lanes->size(), QImage::Format_ARGB32_Premultiplied);
    }

    // Zoom 1, or the maximum with the view in the middle of the hour.
    void zoom(bool maximum)
    {
        lanes->viewport().fit();
        if (maximum)
            lanes->viewport().magnify(1000, kWidth / 2.0);
        lanes->viewport().setOffset(maximum ? 10000 - kWidth / 2.0 : 0);
    }

    void paint()
    {
        QPainter painter(&target);
        lanes->render(&painter);
    }

    void mouse(QEvent::Type type, QPointF position)
    {
        QMouseEvent event(type, position, lanes->mapToGlobal(position),
            type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(lanes.get(), &event);
    }
};

std::unique_ptr<Lanes> g_lanes;
std::unique_ptr<Lanes> g_cut; // made by the first BM_CutsRepaint

// A full paint: each iteration selects another caption, which changes what the blocks show.
void BM_LanesRepaint(benchmark::State& state)
{
    g_lanes->zoom(state.range(0) != 0);
    const std::vector<Annotation>& captions = g_lanes->document->project().edits.annotations;
    int step = 0;
    for (auto _ : state) {
        g_lanes->model->setSelection(TimelineSelection::annotation(captions[size_t(600 + ++step % 2)].id));
        g_lanes->paint();
    }
    state.counters["annotations"] = double(captions.size());
    state.counters["clips"] = double(g_lanes->document->project().edits.cuts.segments.size());
}
BENCHMARK(BM_LanesRepaint)->ArgName("zoom")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A paint while only the playhead moves (playback): the picture of the blocks is kept.
void BM_PlayheadRepaint(benchmark::State& state)
{
    g_lanes->zoom(false);
    g_lanes->paint();
    for (auto _ : state)
        g_lanes->paint();
}
BENCHMARK(BM_PlayheadRepaint)->Unit(benchmark::kMillisecond);

void BM_AnnotationDragStep(benchmark::State& state)
{
    Lanes& lanes = *g_lanes;
    lanes.zoom(state.range(0) != 0);
    // The caption under the middle of the view (at zoom 1 the 14-point blocks of a second's captions overlap, so
    // that is an edge handle), dragged back and forth by 4 points; undone afterwards, so every run starts alike.
    const QPointF grab(kWidth / 2.0, lanes.lanes->bands().annotations + 10);
    QUndoStack* undo = lanes.document->undoStack();
    const int stepsBefore = undo->index();
    lanes.mouse(QEvent::MouseButtonPress, grab);
    int step = 0;
    for (auto _ : state) {
        lanes.mouse(QEvent::MouseMove, grab + QPointF(++step % 2 ? 4 : -4, 0));
        lanes.paint();
    }
    lanes.mouse(QEvent::MouseButtonRelease, grab);
    state.counters["undo_steps"] = undo->index() - stepsBefore;
    undo->setIndex(stepsBefore);
}
BENCHMARK(BM_AnnotationDragStep)->ArgName("zoom")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A full paint: each iteration selects another clip, which changes what the blocks show.
void BM_CutsRepaint(benchmark::State& state)
{
    const int clips = int(state.range(0));
    if (!g_cut || int(g_cut->document->project().edits.cuts.segments.size()) != clips)
        g_cut = std::make_unique<Lanes>(clips);
    Lanes* cut = g_cut.get();
    cut->zoom(state.range(1) != 0);
    const std::vector<ClipSegment>& segments = cut->document->project().edits.cuts.segments;
    int step = 0;
    for (auto _ : state) {
        cut->model->setSelection(TimelineSelection::clip(segments[size_t(clips / 2 + ++step % 2)].id));
        cut->paint();
    }
    state.counters["clips"] = double(segments.size());
}
BENCHMARK(BM_CutsRepaint)
    ->ArgNames({ "cuts", "zoom" })
    ->ArgsProduct({ { 100'000 }, { 0, 1 } })
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    // The blocks' symbols, as the application's icon theme gives them.
    QIcon::setThemeSearchPaths(QIcon::themeSearchPaths() << QStringLiteral("/usr/share/icons"));
    QIcon::setThemeName(QStringLiteral("Adwaita"));
    const int status = runRegisteredBenchmarks(argc, argv, [] { g_lanes = std::make_unique<Lanes>(); });
    g_cut.reset();
    g_lanes.reset();
    return status;
}
