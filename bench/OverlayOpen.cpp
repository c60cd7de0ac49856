// Opening the selection overlay on the X server named by $DISPLAY (run inside scripts/test-env: Xvfb, no
// compositing manager, so the overlay grabs its screen's picture first).
#include "BenchSupport/BenchMain.h"
#include "Overlays/SelectionOverlay.h"
#include "Overlays/SelectionStageView.h"
#include "Platform/X11/DesktopBackground.h"
#include "Platform/X11/PendingEvents.h"
#include "Platform/X11/ShellHints.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <QDeadlineTimer>
#include <QWindow>

#include <benchmark/benchmark.h>

using namespace tavrin;

namespace {

// Turns the event loop until the window is on screen (at most 20 s).
void waitExposed(QWidget& window)
{
    QDeadlineTimer deadline(20000);
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A plain frameless window of this process's, bypassing the window manager, filled with one colour.
std::unique_ptr<QWidget> shownWindow(const QRect& geometry, const QColor& colour)
{
    auto window = std::make_unique<QWidget>();
    window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    window->setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, colour);
    window->setPalette(palette);
    window->setGeometry(geometry);
    window->show();
    waitExposed(*window);
    return window;
}

// The catch-up with the server alone, with nothing of the application's waiting to be redrawn.
void BM_HandlePendingWindowEvents(benchmark::State& state)
{
    const auto under = shownWindow(QRect(100, 100, 600, 400), QColor(51, 102, 204));
    for (auto _ : state)
        benchmark::DoNotOptimize(handlePendingWindowEvents(std::chrono::seconds(2)));
}
BENCHMARK(BM_HandlePendingWindowEvents)->Unit(benchmark::kMicrosecond);

// The display confirmation opening just after a window of the application's went from over another one, as it does
// when the capture bar hides (range(0) = 1), or with nothing gone in the last seconds (0): the difference is what
// waiting for the windows beneath to redraw costs. Each presentation grabs every screen.
void BM_DisplayConfirmationOpens(benchmark::State& state)
{
    if (compositingManagerRuns()) {
        state.SkipWithError("a compositing manager runs: the overlay takes no picture");
        return;
    }
    DesktopBackground::followHiddenWindows();
    const auto under = shownWindow(QRect(100, 100, 600, 400), QColor(51, 102, 204));
    const auto bar = shownWindow(QRect(200, 300, 300, 100), QColor(204, 51, 51));
    const bool windowWent = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        SelectionOverlay::shared().dismiss();
        bar->show();
        waitExposed(*bar);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        bar->hide();
        if (!windowWent)
            DesktopBackground::shared().clear();
        SelectionOverlay::shared().confirmDisplay(0, SelectionAction::record, [](uint32_t) { }, [] { });
    }
    SelectionOverlay::shared().dismiss();
    QCoreApplication::processEvents();
}
BENCHMARK(BM_DisplayConfirmationOpens)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    return bench::runRegisteredBenchmarks(argc, argv);
}
