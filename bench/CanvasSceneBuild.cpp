// The screenshot canvas's scene builder on the main thread, for a canvas of three 2880 × 1800 pictures and 40
// annotations (texts, rectangles, arrows and strokes) drawn into a 1600 × 1000 stage. The first build reads,
// decodes and converts every picture and makes every layer (reported: build_ms on the calling thread, and
// upload_ms, the render thread's queued uploads and mipmaps waited for afterwards), once with the annotations and
// once with the pictures alone; a drag step moves one picture by a pixel and builds again with the caches warm
// (reported: build_ms per step; the goal is a 60 Hz frame). The same with as many annotations as a canvas holds,
// and its save. The controller's drag step is what the stage runs per
// pointer move: the new canvas assigned and rebuilt, its canvas rectangle measured again (the texts' reach
// included) and, as the picture leaves the canvas's edge, the layout changed.
#include "BenchSupport/BenchMain.h"
#include "BenchSupport/GpuScenes.h"
#include "BenchSupport/Measures.h"
#include "Render/Compositor.h"
#include "Screenshots/CanvasController.h"
#include "Screenshots/CanvasLayout.h"
#include "Screenshots/CanvasSceneBuilder.h"
#include "Screenshots/CanvasStore.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>

using namespace tavrin;
using namespace tavrin::bench;

namespace {

const QSize kPicture(2880, 1800);
const QSizeF kStage(1600, 1000);

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString assets()
{
    return folder().path() + QStringLiteral("/assets");
}

void writePictures()
{
    QDir(folder().path()).mkpath(QStringLiteral("assets"));
    for (int i = 0; i < 3; ++i) {
        QImage picture(kPicture, QImage::Format_RGB32);
        QPainter painter(&picture);
        QLinearGradient gradient(0, 0, kPicture.width(), kPicture.height());
        gradient.setColorAt(0, QColor::fromHsv(i * 100, 160, 220));
        gradient.setColorAt(1, QColor::fromHsv(i * 100 + 50, 200, 120));
        painter.fillRect(picture.rect(), gradient);
        for (int y = 0; y < kPicture.height(); y += 40)
            painter.drawText(20, y + 30, QStringLiteral("Window text line %1 of a screenshot").arg(y / 40));
        painter.end();
        picture.save(assets() + QStringLiteral("/picture%1.png").arg(i));
    }
}

ScreenshotCanvas canvasOfThree(int annotations = 40)
{
    ScreenshotCanvas canvas;
    for (int i = 0; i < 3; ++i) {
        CanvasImage image;
        image.asset = QStringLiteral("picture%1.png").arg(i);
        image.pixelSize = QSizeF(kPicture);
        canvas.add(image);
    }
    const AnnotationKind kinds[]
        = { AnnotationKind::text, AnnotationKind::rectangle, AnnotationKind::arrow, AnnotationKind::freehand };
    for (int i = 0; i < annotations; ++i) {
        Annotation annotation;
        annotation.kind = kinds[i % 4];
        annotation.end = 2;
        const double u = 0.3 + 0.01 * i;
        annotation.from = QPointF(u, 0.35 + 0.005 * i);
        annotation.to = QPointF(u + 0.05, 0.4 + 0.005 * i);
        annotation.size = annotation.kind == AnnotationKind::text ? 0.04 : 0.004;
        annotation.text = QStringLiteral("Step %1: click here").arg(i);
        if (annotation.kind == AnnotationKind::freehand)
            annotation.setStroke({ QPointF(u, 0.35), QPointF(u + 0.02, 0.37), QPointF(u + 0.05, 0.36) });
        canvas.annotations.push_back(annotation);
    }
    return canvas;
}

void runFirstBuilds(benchmark::State& state, int annotations)
{
    const std::shared_ptr<Compositor> compositor = compositorOrSkip(state);
    if (!compositor)
        return;
    const ScreenshotCanvas canvas = canvasOfThree(annotations);
    const CanvasLayout layout(CanvasLayout::canvasRect(canvas), kStage);
    double buildMs = 0;
    double uploadMs = 0;
    for (auto _ : state) {
        CanvasSceneBuilder builder(compositor->sharedDevice(), assets());
        auto start = std::chrono::steady_clock::now();
        const CanvasRenderScene scene = builder.build(canvas, layout);
        buildMs += millisecondsSince(start);
        start = std::chrono::steady_clock::now();
        finishDrawing(compositor->device());
        uploadMs += millisecondsSince(start);
        benchmark::DoNotOptimize(scene.images.size());
    }
    state.counters["build_ms"] = benchmark::Counter(buildMs, benchmark::Counter::kAvgIterations);
    state.counters["upload_ms"] = benchmark::Counter(uploadMs, benchmark::Counter::kAvgIterations);
}
void BM_CanvasFirstBuild(benchmark::State& state)
{
    runFirstBuilds(state, 40);
}
BENCHMARK(BM_CanvasFirstBuild)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The pictures alone: what reading and converting them costs the calling thread.
void BM_CanvasFirstBuildPicturesOnly(benchmark::State& state)
{
    runFirstBuilds(state, 0);
}
BENCHMARK(BM_CanvasFirstBuildPicturesOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The controller's drag step over a canvas of three pictures and that many annotations: each step moves a picture
// as `move` says, assigns the canvas and rebuilds (reported: rebuild_ms per step). held: the stage holds an image.
void runControllerDragSteps(benchmark::State& state, int annotations, bool held,
    const std::function<void(ScreenshotCanvas&, int step)>& move)
{
    const std::shared_ptr<Compositor> compositor = compositorOrSkip(state);
    if (!compositor)
        return;
    CanvasController controller(canvasOfThree(annotations), assets(), compositor);
    controller.setStageSize(kStage);
    controller.setOutputSize(controller.fittedFrame().size().toSize());
    finishDrawing(compositor->device());
    if (held)
        controller.hold(QStringLiteral("image"));
    ScreenshotCanvas canvas = controller.canvas();
    double rebuildMs = 0;
    int step = 0;
    for (auto _ : state) {
        move(canvas, step++);
        const auto start = std::chrono::steady_clock::now();
        controller.setCanvas(canvas);
        controller.rebuild();
        rebuildMs += millisecondsSince(start);
        benchmark::DoNotOptimize(controller.scene()->images.size());
    }
    state.counters["rebuild_ms"] = benchmark::Counter(rebuildMs, benchmark::Counter::kAvgIterations);
}

// A canvas at its bound of annotations: the first build, a drag step of the controller (the stage's work per
// pointer move) and a save of its canvas.json, each to stay within a frame.
void BM_CanvasFirstBuildFullOfAnnotations(benchmark::State& state)
{
    runFirstBuilds(state, int(ScreenshotCanvas::maxAnnotations));
}
BENCHMARK(BM_CanvasFirstBuildFullOfAnnotations)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_CanvasControllerDragStepFullOfAnnotations(benchmark::State& state)
{
    // A picture back and forth by a pixel, inside the canvas.
    runControllerDragSteps(state, int(ScreenshotCanvas::maxAnnotations), false,
        [](ScreenshotCanvas& canvas, int step) { canvas.images[1].frame.translate(step % 2 ? -1 : 1, 0); });
}
BENCHMARK(BM_CanvasControllerDragStepFullOfAnnotations)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_CanvasSaveFullOfAnnotations(benchmark::State& state)
{
    const ScreenshotCanvas canvas = canvasOfThree(int(ScreenshotCanvas::maxAnnotations));
    const QString saved = folder().path() + QStringLiteral("/saved");
    double saveMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        CanvasStore::save(canvas, saved);
        saveMs += millisecondsSince(start);
    }
    state.counters["save_ms"] = benchmark::Counter(saveMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CanvasSaveFullOfAnnotations)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_CanvasDragStep(benchmark::State& state)
{
    const std::shared_ptr<Compositor> compositor = compositorOrSkip(state);
    if (!compositor)
        return;
    ScreenshotCanvas canvas = canvasOfThree();
    const CanvasLayout layout(CanvasLayout::canvasRect(canvas), kStage);
    CanvasSceneBuilder builder(compositor->sharedDevice(), assets());
    builder.build(canvas, layout);
    finishDrawing(compositor->device());
    double buildMs = 0;
    int step = 0;
    for (auto _ : state) {
        // Back and forth by a pixel, inside the canvas: the layout stays, as while the stage is locked.
        canvas.images[1].frame.translate((step++ % 2) ? -1 : 1, 0);
        const auto start = std::chrono::steady_clock::now();
        const CanvasRenderScene scene = builder.build(canvas, layout);
        buildMs += millisecondsSince(start);
        benchmark::DoNotOptimize(scene.images.size());
    }
    state.counters["build_ms"] = benchmark::Counter(buildMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CanvasDragStep)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

void BM_CanvasControllerDragStep(benchmark::State& state)
{
    // Out past the left edge and back, 8 pixels a step: the canvas rectangle and the layout change.
    runControllerDragSteps(state, 40, true,
        [](ScreenshotCanvas& canvas, int step) { canvas.images[0].frame.translate((step / 25) % 2 ? 8 : -8, 0); });
}
BENCHMARK(BM_CanvasControllerDragStep)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

} // namespace

int main(int argc, char** argv)
{
    return tavrin::bench::runBenchmarks(argc, argv, writePictures);
}
