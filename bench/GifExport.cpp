// GIF export of whole projects through the renderer: decoding, drawing, read-back, palette, mapping and encoding.
//
// Run without arguments it is a Google Benchmark: a 2-minute 1080p screen-like recording exported at "crisp"
// (960 x 540, 20 fps, 2,400 frames), in a child process of its own so that its peak resident memory is the
// export's and not the fixture's. It reports the child's peak RSS over its whole life (peak_rss), the peak while
// the compositor was set up (setup_peak_rss), the RSS when the export began (start_rss) and the peak during the
// export alone (export_peak_rss, after the kernel's high-water mark was reset), with the time and file size.
//
// It also serves bench/gif_compare.sh:
//   bench_GifExport --make-project <movie> <folder>   wraps a movie into a project bundle with the plain look
//                                                     (no background, padding, shadow or zoom) and prints its path
//   bench_GifExport --export <bundle> <gif> <quality> [--no-dither]
//                                                     exports it and prints "seconds=… peak_rss_kib=… bytes=…"
//                                                     (more fields: see exportProject)
//   bench_GifExport --make-screen-clip <movie> <seconds>
//                                                     writes a 1280 x 720, 30 fps screen-like recording
#include "BenchSupport/BenchMain.h"
#include "BenchSupport/LongProjects.h"
#include "Project/ExportSettings.h"
#include "Export/GifExporter.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/Media/SyntheticMovie.h"
#include "Project/RecordingProject.h"
#include "Render/Compositor.h"
#include "Render/RenderEngine.h"
#include "Support/Error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

using namespace tavrin;
using namespace tavrin::bench;

namespace {

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 when it cannot be read.
long statusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Lowers the peak resident size the kernel keeps to the current size, so the next peak is the export's own.
bool resetPeakResident()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

// A project bundle in `folder` around a copy of `movie` as its recording, with the plain look.
QString makeProject(const QString& movie, const QString& folder)
{
    const MediaProbe probe = MediaProbe::of(movie);
    const MediaStreamInfo* video = probe.firstVideo();
    if (!video)
        throw Error(QStringLiteral("no video in ") + movie);
    RecordingProject project
        = recordingProject(RecordingProject::makeBundleURL(folder, QDateTime::currentDateTime(), QStringLiteral("Clip")),
                           probe.duration, video->displaySize().toSize(), int(std::lround(video->nominalFrameRate())));
    if (!QFile::copy(movie, project.path(RecordingProject::captureFile)))
        throw Error(QStringLiteral("could not copy ") + movie);
    project.render = RenderSettings::plain();
    project.save();
    return project.url;
}

// Exports a bundle and prints what the benchmark and the comparison script read.
int exportProject(const QString& bundle, const QString& gif, const QString& qualityName, bool dither)
{
    GIFQuality quality {};
    if (!fromString(qualityName, quality)) {
        std::fprintf(stderr, "unknown quality %s\n", qPrintable(qualityName));
        return 2;
    }
    const std::shared_ptr<Compositor> compositor = RenderEngine::shared();
    if (!compositor)
        return 3;
    const RecordingProject project = RecordingProject::load(bundle);
    ExportSettings settings = ExportSettings::defaultSettings();
    settings.format = ExportFormat::gif;
    settings.gifQuality = quality;
    settings.gifDithering = dither;
    // The compositor's setup (the GL driver compiling shaders) has a peak of its own; the export's is measured
    // apart from it. Peaks come from the kernel's high-water mark of this process's memory: getrusage's
    // ru_maxrss would also count the parent's size at the fork before exec (Linux carries it over).
    const long setupPeak = statusKiB("VmHWM");
    const long startRss = statusKiB("VmRSS");
    const bool reset = resetPeakResident();
    const auto start = std::chrono::steady_clock::now();
    GifExporter::exportNow(project, settings, gif, *compositor, {}, {}, {});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long exportPeak = reset ? statusKiB("VmHWM") : -1;
    std::printf("seconds=%.3f peak_rss_kib=%ld setup_peak_rss_kib=%ld start_rss_kib=%ld export_peak_rss_kib=%ld "
                "bytes=%lld\n",
        seconds, std::max(setupPeak, exportPeak), setupPeak, startRss, exportPeak, QFileInfo(gif).size());
    return 0;
}

// A screen-like recording: a desktop with a window whose text grows line by line, a pointer that wanders and a
// panel that scrolls every few seconds.
QImage screenFrame(QSize size, int frame)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    // Laid out on a 1920 x 1080 desktop, scaled to the movie's size.
    painter.scale(size.width() / 1920.0, size.height() / 1080.0);
    painter.fillRect(QRect(0, 0, 1920, 1080), QColor(52, 78, 120));
    const QRect window(160, 90, 1600, 900);
    painter.fillRect(window, QColor(248, 248, 250));
    painter.fillRect(QRect(window.topLeft(), QSize(window.width(), 36)), QColor(222, 224, 230));
    painter.fillRect(QRect(window.left(), window.top() + 36, 280, window.height() - 36), QColor(236, 238, 243));
    const int scroll = (frame / 150) * 40;
    for (int line = 0; line < 20; ++line) {
        const int y = window.top() + 70 + line * 34;
        const int typed = std::min(900, std::max(0, frame * 6 - line * 400));
        painter.fillRect(
            QRect(window.left() + 320, y, 80 + (line * 97 + scroll) % 700, 12), QColor(70 + (line * 13) % 60, 74, 90));
        if (line == frame / 150 % 20)
            painter.fillRect(QRect(window.left() + 320, y + 16, typed % 800, 10), QColor(30, 110, 200));
    }
    const QPointF pointer(
        300 + 600 * (0.5 + 0.5 * std::sin(frame / 45.0)), 250 + 400 * (0.5 + 0.5 * std::cos(frame / 70.0)));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::black);
    painter.setPen(QPen(Qt::white, 2));
    painter.drawPolygon(QPolygonF({ pointer, pointer + QPointF(0, 26), pointer + QPointF(18, 18) }));
    return image;
}

void writeScreenMovie(const QString& path, QSize size, int seconds)
{
    SyntheticMovie movie;
    movie.size = size;
    movie.frameRate = { 30, 1 };
    movie.frameCount = seconds * 30;
    movie.paintFrame = [size](int k) { return screenFrame(size, k); };
    movie.write(path);
}

// The 2-minute 1080p recording as a project bundle in `folder`.
QString longRecording(const QTemporaryDir& folder)
{
    const QString path = folder.filePath(QStringLiteral("screen.mov"));
    writeScreenMovie(path, { 1920, 1080 }, 120);
    return makeProject(path, folder.path());
}

void BM_GifExportTwoMinutesCrisp(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString bundle = longRecording(folder);
    const QString gif = folder.filePath(QStringLiteral("long.gif"));
    QString output;
    for (auto _ : state) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--export"), bundle, gif, QStringLiteral("crisp") });
        if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            state.SkipWithError(
                qPrintable(QStringLiteral("the export failed: ") + QString::fromUtf8(child.readAllStandardError())));
            return;
        }
        output = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    }
    for (const QString& field : output.split(QLatin1Char(' '))) {
        const QStringList pair = field.split(QLatin1Char('='));
        if (pair.size() != 2)
            continue;
        if (pair[0].endsWith(QLatin1String("rss_kib")))
            state.counters[pair[0].chopped(3).toStdString() + "MiB"] = pair[1].toDouble() / 1024;
        else if (pair[0] == QLatin1String("seconds"))
            state.counters["export_s"] = pair[1].toDouble();
        else if (pair[0] == QLatin1String("bytes"))
            state.counters["file_MiB"] = pair[1].toDouble() / (1024 * 1024);
    }
}
BENCHMARK(BM_GifExportTwoMinutesCrisp)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    try {
        if (arguments.size() == 4 && arguments[1] == QLatin1String("--make-project")) {
            std::printf("%s\n", qPrintable(makeProject(arguments[2], arguments[3])));
            return 0;
        }
        if (arguments.size() == 4 && arguments[1] == QLatin1String("--make-screen-clip")) {
            writeScreenMovie(arguments[2], { 1280, 720 }, arguments[3].toInt());
            return 0;
        }
        if ((arguments.size() == 5 || arguments.size() == 6) && arguments[1] == QLatin1String("--export"))
            return exportProject(arguments[2], arguments[3], arguments[4],
                arguments.size() == 5 || arguments[5] != QLatin1String("--no-dither"));
    } catch (const Error& error) {
        std::fprintf(stderr, "%s (%s)\n", qPrintable(error.message()), qPrintable(error.detail()));
        return 1;
    }
    return runRegisteredBenchmarks(argc, argv);
}
