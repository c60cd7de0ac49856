// The screenshots window's waits a person feels, on the X server named by $DISPLAY (run inside scripts/test-env),
// with the machine's load printed first.
//
// BM_ShotShown, BM_ShotCopied, BM_ShotSaved: screenshots of an area, from the release of the drag on the area picker
// to the shot drawn in the screenshots window (after capture: open in the editor), to the clipboard holding it (copy)
// or to the library's file complete (save only), the last two at the toast that says so. Everything is the
// application's own, wired as the application wires it: the selection overlay, the settle, the grab of the X
// server's screen, the library in a folder of its own and its workspace made on first use, the screenshots window and
// its GPU-drawn canvas, and what is readied while the picker shows. Each benchmark runs its shots in a process of its
// own, started for it, so that its first shot is the first of a process: it loads the GPU's libraries, builds the
// programs and makes the window unless that was readied while the user picked. A person takes a moment to pick: the
// drag starts kPickMs after the picker shows. The screen shows a window of settings text over a gradient (1920 ×
// 1080), and the area dragged is the whole screen less a margin. The shown shot is timed from the moment the release
// is sent to the overlay until the canvas view paints its first frame of the new canvas; between shots the window is
// closed and the work after the shot (the files written, the canvas's save and preview) is let finish. Reported: the
// first shot (first_ms) and the median and 95th percentile of the later ones, the first's ratio to the later ones'
// median (first_vs_later, goal within 1.2), the resident memory of the process idle before its first picker
// (idle_resident_MiB: nothing is readied at start), and for the shown shots the resident memory after the tenth shot
// and its growth per shot from the second to the tenth and from the tenth to the last, the trend from the tenth shot
// on (the slope of the straight line nearest to the resident memory after each shot, which one step up or down
// moves little), and the growth per shot of the heap in use (what the allocator has handed out and not been given
// back) from the second to the last: resident memory moves in steps of 2 MiB, the kernel's huge pages, the heap in
// use by the byte. The allocator counts the small blocks each thread keeps at hand as in use: with
// GLIBC_TUNABLES=glibc.malloc.tcache_count=0 the heap figure is the program's own. The capture's settle of 120 ms
// after the release comes first, so past_settle_* report the rest of the way: goal median <= 40 ms, p95 <= 60 ms for
// the shown shot. TAVRIN_BENCH_NOTHING_AHEAD=1 leaves out what is readied while the picker shows, for comparison.
//
// BM_CanvasSaved: Ctrl+S of a canvas holding one such 1080p shot, shown on the stage as in the window, from the save
// asked to the complete PNG on disk (the toast's moment), with the longest the main thread went without turning its
// event loop meanwhile (stall_max_ms), and whether the file holds exactly the bytes the canvas's picture encodes to.
// Goal: within 100 ms, the window answering throughout.
#include "BenchSupport/BenchMain.h"
#include "BenchSupport/Measures.h"
#include "Controls/ApplicationLook.h"
#include "Controls/Icons.h"
#include "Controls/Toast.h"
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
#include "Support/ProcessMemory.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLinearGradient>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <optional>
#include <string>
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

// The application's screenshot wiring, as AppDelegate makes it: the workspace on first use, the window readied
// while a picker shows (unless TAVRIN_BENCH_NOTHING_AHEAD is set).
struct World {
    QTemporaryDir folder;
    AppStage stage;
    Preferences preferences { folder.filePath(QStringLiteral("Tavrin.conf")) };
    AppModel model { preferences, folder.filePath(QStringLiteral("Tavrin.conf")),
        folder.filePath(QStringLiteral("Autosave")), &stage };
    ScreenshotLibrary library { folder.filePath(QStringLiteral("Library")) };
    std::unique_ptr<ScreenshotWorkspace> made;
    ScreenshotWindowController window { [this]() -> ScreenshotWorkspace& { return workspace(); }, preferences,
        folder.filePath(QStringLiteral("Tavrin.conf")), {} };
    std::unique_ptr<ScreenshotCaptureFlow> flow;

    explicit World(ScreenshotOptions::AfterCapture action)
    {
        ScreenshotOptions options = preferences.screenshot();
        options.timer = 0;
        options.afterCapture = action;
        preferences.setScreenshot(options);
        // The desktop above is a window of this process: it must be in the shot.
        CaptureOptions capture = preferences.capture();
        capture.excludeOrvelItself = false;
        preferences.setCapture(capture);
        ScreenshotCaptureHooks hooks;
        hooks.grab = [this](const CaptureTarget& target, bool showsCursor) {
            return ScreenshotCapture::grab(target, showsCursor, preferences.capture());
        };
        hooks.workspace = [this]() -> ScreenshotWorkspace& { return workspace(); };
        hooks.library = [this]() -> ScreenshotLibrary& { return library; };
        hooks.showWindow = [this] { window.show(); };
        if (qEnvironmentVariableIsEmpty("TAVRIN_BENCH_NOTHING_AHEAD"))
            hooks.prepare = [this](bool opensWindow) {
                if (opensWindow)
                    window.prepare();
                ScreenshotCapture::warmUp(QGuiApplication::primaryScreen()->geometry());
            };
        flow = std::make_unique<ScreenshotCaptureFlow>(model, preferences, std::move(hooks));
    }

    ScreenshotWorkspace& workspace()
    {
        if (!made)
            made = std::make_unique<ScreenshotWorkspace>(library, RenderEngine::shared());
        return *made;
    }
};

CanvasPreviewView* previewOf(const World& world)
{
    QWidget* window = world.window.window();
    return window && window->isVisible() ? window->findChild<CanvasPreviewView*>() : nullptr;
}

// How long a person takes from the picker showing to the release of the drag, at the least.
constexpr int kPickMs = 300;

// One shot: the area dragged on the overlay; the milliseconds from the release to the new canvas's first frame
// painted (opened in the editor) or to the toast that says it was copied or saved, or a negative number when that
// never came.
double shoot(World& world, const QRect& area, ScreenshotOptions::AfterCapture action)
{
    world.flow->capture(ScreenshotKind::area, false);
    RegionSelectionView* view = nullptr;
    if (!turnUntil([&] {
            const QList<RegionSelectionView*> views = SelectionOverlay::shared().views<RegionSelectionView>();
            view = views.isEmpty() ? nullptr : views.first();
            return view && view->windowHandle() && view->windowHandle()->isExposed();
        }))
        return -1;
    turnFor(kPickMs);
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
    const QPointer<QWidget> toastBefore = Toast::current();
    const auto done = [&] {
        if (action != ScreenshotOptions::AfterCapture::openInEditor)
            return Toast::current() && Toast::current() != toastBefore.data();
        CanvasPreviewView* preview = follow();
        return preview && arrived && preview->paintCount() > paintsBefore;
    };
    const auto start = std::chrono::steady_clock::now();
    QMouseEvent release(QEvent::MouseButtonRelease, to, to, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &release);
    const bool reached = turnUntil(done);
    const double elapsed = millisecondsSince(start);
    QObject::disconnect(watch);
    return reached ? elapsed : -1;
}

// What a process of its own prints of its shots, one line each: "idle <KiB>" before the first picker, then
// "shot <ms> <resident KiB> <heap bytes in use>" after each shot's work ended.
int runShots(ScreenshotOptions::AfterCapture action, int count)
{
    Desktop desktop;
    desktop.show();
    if (!turnUntil([&] { return desktop.windowHandle() && desktop.windowHandle()->isExposed(); })) {
        std::printf("error the desktop window never showed\n");
        return 1;
    }
    turnFor(300);
    World world(action);
    turnFor(700);
    std::printf("idle %ld\n", residentKiB());
    const QRect area = QGuiApplication::primaryScreen()->geometry().adjusted(40, 40, -40, -40);
    for (int i = 0; i < count; ++i) {
        const double ms = shoot(world, area, action);
        if (ms < 0) {
            std::printf("error the shot was never %s\n",
                action == ScreenshotOptions::AfterCapture::openInEditor ? "drawn" : "told");
            return 1;
        }
        if (QWidget* window = world.window.window(); i == 0 && window) {
            const QString picture = QDir(qEnvironmentVariable("TAVRIN_BENCH_PICTURES", QDir::tempPath()))
                                        .filePath(QStringLiteral("shot-drawn.png"));
            window->grab().save(picture);
            std::printf("note the first shot's window: %s\n", qPrintable(picture));
        }
        // The work after the shot (files, save, preview) ends before the next one.
        turnFor(200);
        if (QWidget* window = world.window.window())
            window->close();
        turnUntil([&] { return int(world.library.raw().size()) == i + 1; });
        turnFor(1500);
        const struct mallinfo2 allocator = mallinfo2();
        std::printf("shot %.3f %ld %.0f\n", ms, residentKiB(), double(allocator.uordblks + allocator.hblkhd));
        std::fflush(stdout);
    }
    return 0;
}

struct ShotRun {
    long idleKiB = -1;
    std::vector<double> milliseconds;
    std::vector<long> resident; // KiB after each shot
    std::vector<double> heap; // bytes in use after each shot
    QString error;
};

// This program started again to take count shots of that kind (runShots), its lines read back.
ShotRun shotsInAProcess(const char* kind, int count)
{
    ShotRun run;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--shots=%1").arg(QLatin1String(kind)), QStringLiteral("--count=%1").arg(count) });
    if (!child.waitForStarted() || !child.waitForFinished(15 * 60 * 1000)) {
        child.kill();
        child.waitForFinished();
        run.error = QStringLiteral("the process of the shots did not finish");
        return run;
    }
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.trimmed().split(' ');
        if (words.value(0) == "idle") {
            run.idleKiB = words.value(1).toLong();
        } else if (words.value(0) == "shot" && words.size() == 4) {
            run.milliseconds.push_back(words[1].toDouble());
            run.resident.push_back(words[2].toLong());
            run.heap.push_back(words[3].toDouble());
        } else if (words.value(0) == "error") {
            run.error = QString::fromUtf8(line.mid(6));
        } else if (words.value(0) == "note") {
            std::printf("  %s\n", line.mid(5).constData());
        }
    }
    if (run.error.isEmpty() && int(run.milliseconds.size()) != count)
        run.error = QStringLiteral("the process of the shots ended after %1 of %2").arg(run.milliseconds.size()).arg(count);
    return run;
}

// Runs the shots in a process of their own and reports the first against the later ones.
std::optional<ShotRun> reportShots(benchmark::State& state, const char* kind, int count)
{
    std::optional<ShotRun> run;
    for (auto _ : state)
        run = shotsInAProcess(kind, count);
    if (!run || !run->error.isEmpty()) {
        state.SkipWithError(run ? qPrintable(run->error) : "no run");
        return std::nullopt;
    }
    IterationSamples later;
    for (std::size_t i = 1; i < run->milliseconds.size(); ++i)
        later.add(run->milliseconds[i]);
    later.report(state, "later_");
    const double first = run->milliseconds.front();
    state.counters["first_ms"] = first;
    state.counters["first_vs_later"] = first / later.percentile(0.5);
    const double settle = double(ScreenshotCaptureFlow::settleDelay.count());
    state.counters["past_settle_median_ms"] = later.percentile(0.5) - settle;
    state.counters["past_settle_p95_ms"] = later.percentile(0.95) - settle;
    state.counters["past_settle_first_ms"] = first - settle;
    state.counters["idle_resident_MiB"] = double(run->idleKiB) / 1024;
    return run;
}

void BM_ShotShown(benchmark::State& state)
{
    const std::optional<ShotRun> run = reportShots(state, "shown", kShots);
    if (!run)
        return;
    // After the second shot, the tenth (the figure) and the last, counted from 0.
    const std::vector<long>& resident = run->resident;
    const std::vector<double>& heap = run->heap;
    constexpr int second = 1, tenth = 9, last = kShots - 1;
    state.counters["resident_MiB"] = double(resident[tenth]) / 1024;
    state.counters["resident_last_MiB"] = double(resident[last]) / 1024;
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
BENCHMARK(BM_ShotShown)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

constexpr int kToldShots = 10;

void BM_ShotCopied(benchmark::State& state)
{
    reportShots(state, "copied", kToldShots);
}
BENCHMARK(BM_ShotCopied)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_ShotSaved(benchmark::State& state)
{
    reportShots(state, "saved", kToldShots);
}
BENCHMARK(BM_ShotSaved)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The desktop's picture as a 1080p PNG shot in the library, opened on the canvas.
void BM_CanvasSaved(benchmark::State& state)
{
    if (!RenderEngine::shared()) {
        state.SkipWithError("no GPU device");
        return;
    }
    World world(ScreenshotOptions::AfterCapture::openInEditor);
    Desktop desktop;
    QImage shot(QGuiApplication::primaryScreen()->geometry().size(), QImage::Format_RGB32);
    desktop.render(&shot);
    const std::optional<QByteArray> png = CanvasRenderer::encode(shot, CanvasRenderer::Format::png);
    const std::optional<ScreenshotItem> item
        = png ? world.library.addRaw(*png, QStringLiteral("png"), ImageSource::captured) : std::nullopt;
    if (!item || !world.workspace().open(*item)) {
        state.SkipWithError("the shot could not be put on a canvas");
        return;
    }
    const QString shots = world.folder.filePath(QStringLiteral("Shots"));
    world.preferences.setScreenshotsDirectory(shots);
    world.preferences.setCopyScreenshotOnSave(false);
    ScreenshotEditorModel model(world.workspace(), RenderEngine::shared(), std::nullopt, world.preferences);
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
    // A process of its own for one benchmark's shots (see shotsInAProcess).
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const auto valueOf = [&arguments](const std::string& flag) -> std::optional<std::string> {
        for (const std::string& argument : arguments)
            if (argument.rfind(flag, 0) == 0)
                return argument.substr(flag.size());
        return std::nullopt;
    };
    if (const std::optional<std::string> kind = valueOf("--shots=")) {
        startAsTheApplicationStarts(argv);
        settleAllocator();
        QApplication application(argc, argv);
        // The symbols the window's controls draw and its look, as the application has them.
        Icons::install();
        applyApplicationLook();
        const int count = std::stoi(valueOf("--count=").value_or("10"));
        const auto action = *kind == "copied" ? ScreenshotOptions::AfterCapture::copyToClipboard
            : *kind == "saved"                ? ScreenshotOptions::AfterCapture::saveOnly
                                              : ScreenshotOptions::AfterCapture::openInEditor;
        const int status = runShots(action, count);
        RenderEngine::finishQueuedWork();
        return status;
    }
    QApplication application(argc, argv);
    return runRegisteredBenchmarks(argc, argv, [] {
        QFile load(QStringLiteral("/proc/loadavg"));
        if (load.open(QIODevice::ReadOnly))
            std::printf("load %s\n", load.readLine().trimmed().constData());
    });
}
