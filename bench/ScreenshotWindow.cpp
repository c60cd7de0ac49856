// The screenshots window's two waits a person feels, on the X server named by $DISPLAY (run inside scripts/test-env),
// with the machine's load printed first.
//
// BM_ShotDrawn: a screenshot of an area, from the release of the drag on the area picker to the shot drawn in the
// screenshots window. Everything is the application's own: the selection overlay, the settle, the grab of the X
// server's screen, the library and workspace in a folder of their own, the screenshots window and its GPU-drawn
// canvas. The screen shows a window of settings text over a gradient (1920 × 1080), and the area dragged is the
// whole screen less a margin. Each shot is timed from the moment the release is sent to the overlay until the canvas
// view paints its first frame of the new canvas; between shots the window is closed and the work after the shot (the
// files written, the canvas's save and preview) is let finish. Reported: the median and 95th percentile of the shots
// after the first (the first apart, as shot_first_ms), the resident memory after the tenth shot and its growth per
// shot from the second to the tenth and from the tenth to the last, the trend from the tenth shot on (the slope of
// the straight line nearest to the resident memory after each shot, which one step up or down moves little), and
// the growth per shot of the heap in use (what the allocator has handed out and not been given back) from the
// second to the last: resident memory moves in steps of 2 MiB, the kernel's huge pages, the heap in use by the
// byte. The allocator counts the small blocks each thread keeps at hand as in use: with
// GLIBC_TUNABLES=glibc.malloc.tcache_count=0 the heap figure is the program's own. Goal: the shot drawn within 100 ms;
// the capture's settle of 120 ms after the release comes first, so past_settle_* report the rest of the way, which
// must stay within the 100 ms.
//
// BM_CanvasSaved: Ctrl+S of a canvas holding one such 1080p shot, shown on the stage as in the window, from the save
// asked to the complete PNG on disk (the toast's moment), with the longest the main thread went without turning its
// event loop meanwhile (stall_max_ms), and whether the file holds exactly the bytes the canvas's picture encodes to.
// Goal: within 100 ms, the window answering throughout.
#include "BenchSupport/BenchMain.h"
#include "BenchSupport/Measures.h"
#include "Overlays/RegionSelectionView.h"
#include "Overlays/SelectionOverlay.h"
#include "Render/RenderEngine.h"
#include "ScreenshotWindow/CanvasPreviewView.h"
#include "ScreenshotWindow/ScreenshotCaptureFlow.h"
#include "ScreenshotWindow/ScreenshotEditorModel.h"
#include "ScreenshotWindow/ScreenshotOutput.h"
#include "ScreenshotWindow/ScreenshotWindowController.h"
#include "Screenshots/CanvasController.h"
#include "Screenshots/CanvasRenderer.h"
#include "Screenshots/ScreenshotCapture.h"
#include "Screenshots/ScreenshotLibrary.h"
#include "Screenshots/ScreenshotWorkspace.h"
#include "Shell/AppModel.h"
#include "Shell/AppStage.h"
#include "Shell/Preferences.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLinearGradient>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <vector>

using namespace tavrin;
using namespace tavrin::bench;

namespace {

constexpr int kShots = 40;
static_assert(kShots > 20, "the figures are taken after the tenth shot, from it on, and after the last");

// Turns the event loop until done() holds or the seconds pass; false when they passed.
template <class F> bool turnUntil(F done, int seconds = 20)
{
    QDeadlineTimer deadline(std::chrono::seconds { seconds });
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The slope of the least-squares line through values taken at equal steps.
double slope(const std::vector<double>& values)
{
    const double n = double(values.size());
    const double meanX = (n - 1) / 2;
    double meanY = 0;
    for (double value : values)
        meanY += value / n;
    double covariance = 0, variance = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        covariance += (double(i) - meanX) * (values[i] - meanY);
        variance += (double(i) - meanX) * (double(i) - meanX);
    }
    return variance > 0 ? covariance / variance : 0;
}

void turnFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// What the screen shows: a window of settings and a terminal over a gradient, as a desktop would.
class Desktop : public QWidget {
public:
    Desktop()
    {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        setGeometry(QGuiApplication::primaryScreen()->geometry());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, width(), height());
        gradient.setColorAt(0, QColor(70, 110, 170));
        gradient.setColorAt(1, QColor(150, 80, 120));
        painter.fillRect(rect(), gradient);
        painter.fillRect(QRect(80, 60, 1100, 900), QColor(248, 248, 248));
        painter.fillRect(QRect(1240, 60, 600, 900), QColor(36, 38, 44));
        for (int y = 90; y < 940; y += 22) {
            painter.setPen(Qt::black);
            painter.drawText(100, y, QStringLiteral("Line %1: a window of settings and their values").arg(y));
            painter.setPen(QColor(120, 220, 140));
            painter.drawText(1260, y, QStringLiteral("$ make test  # %1").arg(y * 7));
        }
    }
};

struct World {
    QTemporaryDir folder;
    AppStage stage;
    Preferences preferences { folder.filePath(QStringLiteral("Tavrin.conf")) };
    AppModel model { preferences, folder.filePath(QStringLiteral("Tavrin.conf")),
        folder.filePath(QStringLiteral("Autosave")), &stage };
    ScreenshotLibrary library { folder.filePath(QStringLiteral("Library")) };
    ScreenshotWorkspace workspace { library, RenderEngine::shared() };
    ScreenshotWindowController window { [this]() -> ScreenshotWorkspace& { return workspace; }, preferences,
        folder.filePath(QStringLiteral("Tavrin.conf")), {} };
    std::unique_ptr<ScreenshotCaptureFlow> flow;

    World()
    {
        ScreenshotOptions options = preferences.screenshot();
        options.timer = 0;
        options.afterCapture = ScreenshotOptions::AfterCapture::openInEditor;
        preferences.setScreenshot(options);
        // The desktop above is a window of this process: it must be in the shot.
        CaptureOptions capture = preferences.capture();
        capture.excludeOrvelItself = false;
        preferences.setCapture(capture);
        ScreenshotCaptureHooks hooks;
        hooks.grab = [this](const CaptureTarget& target, bool showsCursor) {
            return ScreenshotCapture::grab(target, showsCursor, preferences.capture());
        };
        hooks.workspace = [this]() -> ScreenshotWorkspace& { return workspace; };
        hooks.showWindow = [this] { window.show(); };
        flow = std::make_unique<ScreenshotCaptureFlow>(model, preferences, std::move(hooks));
    }
};

CanvasPreviewView* previewOf(const World& world)
{
    QWidget* window = world.window.window();
    return window && window->isVisible() ? window->findChild<CanvasPreviewView*>() : nullptr;
}

// One shot: the area dragged on the overlay; the milliseconds from the release to the new canvas's first frame
// painted, or a negative number when it never came.
double shoot(World& world, const QRect& area)
{
    world.flow->capture(ScreenshotKind::area, false);
    RegionSelectionView* view = nullptr;
    if (!turnUntil([&] {
            const QList<RegionSelectionView*> views = SelectionOverlay::shared().views<RegionSelectionView>();
            view = views.isEmpty() ? nullptr : views.first();
            return view && view->windowHandle() && view->windowHandle()->isExposed();
        }))
        return -1;
    turnFor(100);
    const QPointF from = area.topLeft();
    const QPointF to = area.bottomRight();
    QMouseEvent press(QEvent::MouseButtonPress, from, from, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &press);
    QMouseEvent move(QEvent::MouseMove, to, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &move);

    // A frame that arrives after the release is of the new canvas: nothing was asked for before it.
    bool arrived = false;
    std::uint64_t paintsBefore = 0;
    QMetaObject::Connection watch;
    const auto follow = [&] {
        CanvasPreviewView* preview = previewOf(world);
        if (preview && !watch) {
            paintsBefore = preview->paintCount();
            watch = QObject::connect(preview, &CanvasPreviewView::frameArrived, [&] { arrived = true; });
        }
        return preview;
    };
    const auto start = std::chrono::steady_clock::now();
    QMouseEvent release(QEvent::MouseButtonRelease, to, to, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &release);
    const bool drawn = turnUntil([&] {
        CanvasPreviewView* preview = follow();
        return preview && arrived && preview->paintCount() > paintsBefore;
    });
    const double elapsed = millisecondsSince(start);
    QObject::disconnect(watch);
    return drawn ? elapsed : -1;
}

void BM_ShotDrawn(benchmark::State& state)
{
    if (!RenderEngine::shared()) {
        state.SkipWithError("no GPU device");
        return;
    }
    Desktop desktop;
    desktop.show();
    if (!turnUntil([&] { return desktop.windowHandle() && desktop.windowHandle()->isExposed(); })) {
        state.SkipWithError("the desktop window never showed");
        return;
    }
    turnFor(300);
    World world;
    const QRect area = QGuiApplication::primaryScreen()->geometry().adjusted(40, 40, -40, -40);
    IterationSamples shots;
    double first = 0;
    std::vector<long> resident;
    std::vector<double> heap; // bytes in use
    for (auto _ : state) {
        for (int i = 0; i < kShots; ++i) {
            const double ms = shoot(world, area);
            if (ms < 0) {
                state.SkipWithError("the shot was never drawn");
                return;
            }
            if (i == 0)
                first = ms;
            else
                shots.add(ms);
            // The picture is the first shot's: its grab and encoding are the benchmark's own memory, which
            // must not count in the growth from the second shot to the last.
            if (QWidget* window = world.window.window(); i == 0 && window) {
                const QString picture = QDir(qEnvironmentVariable("TAVRIN_BENCH_PICTURES", QDir::tempPath()))
                                            .filePath(QStringLiteral("shot-drawn.png"));
                window->grab().save(picture);
                std::printf("  the first shot's window: %s\n", qPrintable(picture));
            }
            // The work after the shot (files, save, preview) ends before the next one.
            turnFor(200);
            if (QWidget* window = world.window.window())
                window->close();
            turnUntil([&] { return int(world.library.raw().size()) == i + 1; });
            turnFor(1500);
            resident.push_back(residentKiB());
            const struct mallinfo2 allocator = mallinfo2();
            heap.push_back(double(allocator.uordblks + allocator.hblkhd));
        }
    }
    shots.report(state, "shot_");
    // The capture waits settleDelay after the release before it reads the screen (the selection overlay and any
    // countdown leave it first): what the rest of the way takes.
    state.counters["past_settle_median_ms"]
        = shots.percentile(0.5) - double(ScreenshotCaptureFlow::settleDelay.count());
    state.counters["past_settle_p95_ms"] = shots.percentile(0.95) - double(ScreenshotCaptureFlow::settleDelay.count());
    state.counters["shot_first_ms"] = first;
    // After the second shot, the tenth (the figure) and the last, counted from 0.
    constexpr int second = 1, tenth = 9, last = kShots - 1;
    state.counters["resident_MiB"] = double(resident[tenth]) / 1024;
    state.counters["growth_KiB_per_shot"] = double(resident[tenth] - resident[second]) / (tenth - second);
    state.counters["growth_after_ten_KiB_per_shot"] = double(resident[last] - resident[tenth]) / (last - tenth);
    state.counters["resident_trend_KiB_per_shot"]
        = slope(std::vector<double>(resident.begin() + tenth, resident.end()));
    state.counters["heap_growth_KiB_per_shot"] = (heap[last] - heap[second]) / (last - second) / 1024;
    std::printf("  resident after each shot (MiB):");
    for (long kib : resident)
        std::printf(" %.1f", double(kib) / 1024);
    std::printf("\n");
}
BENCHMARK(BM_ShotDrawn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The desktop's picture as a 1080p PNG shot in the library, opened on the canvas.
void BM_CanvasSaved(benchmark::State& state)
{
    if (!RenderEngine::shared()) {
        state.SkipWithError("no GPU device");
        return;
    }
    World world;
    Desktop desktop;
    QImage shot(QGuiApplication::primaryScreen()->geometry().size(), QImage::Format_RGB32);
    desktop.render(&shot);
    const std::optional<QByteArray> png = CanvasRenderer::encode(shot, CanvasRenderer::Format::png);
    const std::optional<ScreenshotItem> item
        = png ? world.library.addRaw(*png, QStringLiteral("png"), ImageSource::captured) : std::nullopt;
    if (!item || !world.workspace.open(*item)) {
        state.SkipWithError("the shot could not be put on a canvas");
        return;
    }
    const QString shots = world.folder.filePath(QStringLiteral("Shots"));
    world.preferences.setScreenshotsDirectory(shots);
    world.preferences.setCopyScreenshotOnSave(false);
    ScreenshotEditorModel model(world.workspace, RenderEngine::shared(), std::nullopt, world.preferences);
    ScreenshotOutput output(model, world.preferences);
    // The canvas as the window's stage shows it: the stage reports its size, and its scene holds the picture.
    model.controller().setOutputSize(QSize(1200, 700));
    if (!turnUntil([&] { return model.controller().scene() && !model.controller().scene()->images.empty(); })) {
        state.SkipWithError("the stage never showed the shot");
        return;
    }

    // The main thread's longest time between two turns of its event loop.
    QElapsedTimer sinceTurn;
    double stall = 0;
    QTimer ticks;
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        stall = std::max(stall, double(sinceTurn.nsecsElapsed()) / 1e6);
        sinceTurn.restart();
    });
    IterationSamples saves;
    IterationSamples stalls;
    for (auto _ : state) {
        turnFor(300);
        stall = 0;
        sinceTurn.start();
        ticks.start();
        const auto start = std::chrono::steady_clock::now();
        const QFuture<void> saved = output.saveImage();
        if (!turnUntil([&] { return saved.isFinished(); })) {
            state.SkipWithError("the save never finished");
            return;
        }
        saves.add(millisecondsSince(start));
        ticks.stop();
        stalls.add(stall);
    }
    saves.report(state, "save_");
    stalls.report(state, "stall_");

    // The file is the picture's own PNG, byte for byte.
    const QFuture<QImage> drawn = output.render();
    turnUntil([&] { return drawn.isFinished(); });
    const std::optional<QByteArray> expected = CanvasRenderer::encode(drawn.result(), CanvasRenderer::Format::png);
    QFile written(QDir(shots).filePath(QDir(shots).entryList(QDir::Files, QDir::Time).value(0)));
    const bool same = expected && written.open(QIODevice::ReadOnly) && written.readAll() == *expected;
    state.counters["identical"] = same ? 1 : 0;
    if (!same)
        state.SkipWithError("the saved file is not the picture's PNG");
}
BENCHMARK(BM_CanvasSaved)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    return runRegisteredBenchmarks(argc, argv, [] {
        QFile load(QStringLiteral("/proc/loadavg"));
        if (load.open(QIODevice::ReadOnly))
            std::printf("load %s\n", load.readLine().trimmed().constData());
    });
}
