// The screenshot library sidebar with a thousand screenshots: a page jump (the scroll bar moved by a page, as Page
// Down or a click in the trough does) to the sidebar drawn again, on the main thread, with every thumbnail already
// made (the tiles of the whole list were shown once before). The sidebar is the screenshots window's own column at
// its own width, in a window 900 points tall. Reported: the median and the 95th percentile in milliseconds of the
// jump's work (the scroll, the grid's loading band, the paint) and the load. Goal: a 95th percentile of 16.7 ms.
#include "BenchSupport/BenchMain.h"
#include "BenchSupport/Measures.h"
#include "ScreenshotWindow/LibraryGrid.h"
#include "ScreenshotWindow/LibrarySidebar.h"
#include "Screenshots/ScreenshotLibrary.h"
#include "Screenshots/ScreenshotWorkspace.h"
#include "Screenshots/ThumbnailCache.h"
#include "Support/PngEncoder.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace tavrin;
using namespace tavrin::bench;

namespace {

constexpr int kShots = 1000;

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

ScreenshotLibrary& library()
{
    static ScreenshotLibrary library(folder().path() + QStringLiteral("/Screenshots"));
    return library;
}

// A thousand screen-like shots of 1280 × 720 (a few distinct pictures, so that making them stays quick; each is a
// file of its own, with a thumbnail of its own).
void fillLibrary()
{
    std::vector<QByteArray> pictures;
    for (int i = 0; i < 8; ++i) {
        QImage shot(1280, 720, QImage::Format_RGB32);
        shot.fill(QColor::fromHsv(i * 40, 90, 230));
        QPainter painter(&shot);
        painter.fillRect(QRect(60, 40, 700, 620), Qt::white);
        for (int y = 70; y < 640; y += 20)
            painter.drawText(80, y, QStringLiteral("Shot line %1: a window's text").arg(y));
        painter.end();
        pictures.push_back(*PngEncoder::encode(shot));
    }
    for (int i = 0; i < kShots; ++i)
        library().addRaw(pictures[std::size_t(i) % pictures.size()], QStringLiteral("png"), ImageSource::captured);
}

// Lets the main thread take what the thumbnail decoders handed back until the grid shows every tile it can.
void settle(int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void BM_LibraryPageJump(benchmark::State& state)
{
    ScreenshotWorkspace workspace(library(), nullptr);
    QWidget window;
    window.resize(256, 900);
    auto* sidebar = new LibrarySidebar(workspace, folder().filePath(QStringLiteral("sidebar.conf")), &window);
    sidebar->setGeometry(0, 0, 256, 900);
    window.show();
    settle(200);
    QScrollBar* bar = sidebar->scrollArea()->verticalScrollBar();
    // Every page once, so that every thumbnail is made and cached.
    for (int value = 0; value <= bar->maximum(); value += bar->pageStep()) {
        bar->setValue(value);
        settle(60);
    }
    bar->setValue(0);
    settle(300);
    IterationSamples jumps;
    int value = 0;
    for (auto _ : state) {
        value = value + bar->pageStep() > bar->maximum() ? 0 : value + bar->pageStep();
        jumps.start();
        bar->setValue(value);
        sidebar->scrollArea()->viewport()->repaint();
        jumps.record();
        settle(5);
    }
    jumps.report(state);
    state.counters["tiles"] = sidebar->grid(LibrarySidebar::Tab::raw)->tileCount();
}
BENCHMARK(BM_LibraryPageJump)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

} // namespace

int main(int argc, char** argv)
{
    // The sidebar is a widget: the application object is a QApplication, made before the benchmarks run.
    QApplication application(argc, argv);
    ThumbnailSource::install(&ThumbnailCache::shared());
    return tavrin::bench::runRegisteredBenchmarks(argc, argv, [] {
        QFile load(QStringLiteral("/proc/loadavg"));
        if (load.open(QIODevice::ReadOnly))
            std::printf("load %s\n", load.readLine().trimmed().constData());
        fillLibrary();
    });
}
