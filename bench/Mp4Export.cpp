// MP4 export of a 10 s, 1920 × 1080, 60 fps recording to a 1080p60 H.264 file (gradient background, rounded plate
// with shadow, planned zoom, pointer with click ripples, a text annotation, system-audio tone), against the ffmpeg tool
// re-encoding the same recording to the same size, codec, preset, bitrate, key-frame interval and x264 thread count
// in the same run, and against the ffmpeg tool re-encoding the export's own output the same way (x264 then works on
// the very picture the export encodes, the honest limit for the export). The export's peak resident memory is reported
// beside ffmpeg's. The stages are timed on their own too, to show where an export's time goes: decoding the
// recording into textures, drawing and reading back a frame, converting and encoding a frame.
//
// Each timed run (the export and each re-encode) starts with 1.5 GiB of the machine's memory freshly touched and
// handed back (backMemory), more than any of them keeps at its peak, so that a virtual machine's host faults on
// first touch fall on neither side: on the test machine they made a run twice as long, and whichever run came after
// another found the memory that one had just freed already backed.
//
// Run by bench/mp4_export.sh, which passes --run (alone it does nothing, so bench/run-all does not run it twice).
#include "BenchSupport/BenchMain.h"
#include "BenchSupport/GpuScenes.h"
#include "BenchSupport/Measures.h"
#include "BenchSupport/Recordings.h"
#include "Composition/CutComposition.h"
#include "Composition/FrameSource.h"
#include "Export/ExportMuxer.h"
#include "Project/ExportSettings.h"
#include "Export/VideoEncoder.h"
#include "Export/VideoExporter.h"
#include "Platform/Gpu/GpuDevice.h"
#include "Platform/Gpu/RenderTarget.h"
#include "Platform/Media/SyntheticMovie.h"
#include "Project/RecordingProject.h"
#include "Render/Compositor.h"
#include "Render/RenderEngine.h"
#include "Render/RenderScene.h"
#include "Render/Yuv420Conversion.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

using namespace tavrin;
using namespace tavrin::bench;

namespace {

constexpr int kFrameRate = 60;
constexpr double kSeconds = 10;
const QSize kCapture(1920, 1080);
constexpr std::size_t kBackedBytes = std::size_t(1536) << 20;

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// The project, its capture.mov written once per run.
const RecordingProject& project()
{
    static const RecordingProject project = [] {
        SyntheticMovie movie;
        movie.size = kCapture;
        movie.frameRate = AVRational { kFrameRate, 1 };
        movie.frameCount = int(kSeconds * kFrameRate);
        movie.keyFrameInterval = kFrameRate;
        movie.fragmented = true; // as capture.mov is recorded
        movie.paintFrame = desktopFrame;
        movie.tones.push_back({ 440, 0.3, SyntheticMovie::AudioCodec::PcmFloat });
        RecordingProject p = syntheticRecording(folder().filePath(QStringLiteral("bench.tavrin")), movie);
        p.metadata.pointSize = QSizeF(kCapture) / 2; // a 2× display: the zoom may go to 2×
        // The pointer wanders at 120 Hz and clicks twice, so two zooms are planned and ripples drawn.
        for (int i = 0; i <= int(kSeconds * 120); ++i) {
            const double t = i / 120.0;
            p.timeline.events.push_back(
                { t, 480 + 300 * std::cos(t * 0.9), 270 + 150 * std::sin(t * 1.3), CursorEventKind::move });
        }
        for (const double click : { 2.0, 2.4, 6.5 }) {
            const double x = 480 + 300 * std::cos(click * 0.9);
            const double y = 270 + 150 * std::sin(click * 1.3);
            p.timeline.events.push_back({ click, x, y, CursorEventKind::leftDown });
            p.timeline.events.push_back({ click + 0.1, x, y, CursorEventKind::leftUp });
        }
        std::sort(p.timeline.events.edit().begin(), p.timeline.events.edit().end(),
            [](const CursorEvent& a, const CursorEvent& b) { return a.t < b.t; });
        Annotation title; // a text caption for most of the recording
        title.text = QStringLiteral("Export benchmark");
        title.start = 1;
        title.end = 9;
        p.edits.annotations.push_back(title);
        return p;
    }();
    return project;
}

ExportSettings h264At1080p60()
{
    ExportSettings settings = ExportSettings::defaultSettings(); // 1080p, H.264, 60 fps, social, sound on
    settings.videoQuality = VideoQuality::p1080;
    settings.videoCodec = VideoCodec::h264;
    settings.videoFrameRate = kFrameRate;
    return settings;
}

// A picture as the export hands it to the encoder: converted to 4:2:0 planes on the GPU.
std::vector<std::uint8_t> planesOf(const Compositor& compositor, const QImage& image)
{
    GpuDevice& device = compositor.device();
    const Yuv420Conversion conversion(compositor);
    const auto texture = Compositor::makeTexture(image, device, false);
    const Yuv420Conversion::Targets targets = Yuv420Conversion::makeTargets(device, image.size());
    device.run([&] { conversion.encode(*texture, targets); });
    std::vector<std::uint8_t> bytes(Yuv420Conversion::layout(image.size()).bytes());
    Yuv420Conversion::readBack(targets, bytes.data());
    return bytes;
}

std::optional<double> g_exportSeconds;
std::optional<double> g_exportCpuSeconds;
long g_exportPeakKiB = -1;
long g_startKiB = -1; // resident before the export
long g_afterKiB = -1; // resident once the export has ended: what an editor session keeps of it

// One run of the ffmpeg tool re-encoding a movie with the export's settings.
struct Reencode {
    std::optional<double> seconds;
    std::optional<double> cpuSeconds;
    long peakKiB = -1; // ffmpeg's own peak resident memory (through /usr/bin/time: a child of this process
                       // would count this process's memory at the fork as its own)
};
Reencode g_ffmpegSource; // the recording
Reencode g_ffmpegOwn; // the export's own output: the same work for x264 on the styled picture

void BM_Mp4Export(benchmark::State& state)
{
    const std::shared_ptr<Compositor> compositor = compositorOrSkip(state);
    if (!compositor)
        return;
    const RecordingProject& source = project();
    const QString destination = folder().filePath(QStringLiteral("export.mp4"));
    for (auto _ : state) {
        state.PauseTiming();
        backMemory(kBackedBytes);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const double cpu = processCpuSeconds();
        resetPeakResident();
        g_startKiB = residentKiB();
        VideoExporter::exportMovie(source, h264At1080p60(), destination, compositor, QImage(), {}).waitForFinished();
        g_exportSeconds = timer.nsecsElapsed() / 1e9;
        g_exportCpuSeconds = processCpuSeconds() - cpu;
        g_exportPeakKiB = peakResidentSinceResetKiB();
        g_afterKiB = residentKiB();
    }
    state.counters["fps"]
        = benchmark::Counter(kSeconds * kFrameRate * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_MiB"] = double(g_exportPeakKiB) / 1024;
}
BENCHMARK(BM_Mp4Export)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void reencode(benchmark::State& state, const QString& input, Reencode& result)
{
    if (!QFileInfo::exists(input)) {
        state.SkipWithError("nothing to re-encode");
        return;
    }
    const qint64 bitrate
        = videoBitrate(kCapture.width(), kCapture.height(), kFrameRate, VideoCodec::h264, CompressionPreset::social);
    const QStringList arguments { "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i", input, "-s",
        "1920x1080", "-r", "60", "-c:v", "libx264", "-threads:v", QString::number(VideoEncoder::threadCount()),
        "-preset", VideoEncoder::kPreset, "-profile:v", "high", "-b:v", QString::number(bitrate), "-g",
        QString::number(2 * kFrameRate), "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "160k", "-ar", "48000", "-ac",
        "2", "-movflags", "+faststart", folder().filePath(QStringLiteral("ffmpeg.mp4")) };
    const QString timeTool = QStringLiteral("/usr/bin/time");
    const bool withTime = QFileInfo(timeTool).isExecutable();
    const QString peakFile = folder().filePath(QStringLiteral("ffmpeg-peak.txt"));
    for (auto _ : state) {
        state.PauseTiming();
        backMemory(kBackedBytes);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        rusage before {};
        getrusage(RUSAGE_CHILDREN, &before);
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        if (withTime)
            process.start(timeTool, QStringList { "-f", "%M", "-o", peakFile, "ffmpeg" } + arguments);
        else
            process.start(QStringLiteral("ffmpeg"), arguments);
        if (!process.waitForFinished(600000) || process.exitCode() != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        result.seconds = timer.nsecsElapsed() / 1e9;
        rusage after {};
        getrusage(RUSAGE_CHILDREN, &after);
        result.cpuSeconds = cpuSeconds(after) - cpuSeconds(before);
        QFile peak(peakFile);
        if (withTime && peak.open(QIODevice::ReadOnly))
            result.peakKiB = peak.readAll().trimmed().toLong();
    }
    state.counters["peak_MiB"] = double(result.peakKiB) / 1024;
}

void BM_FfmpegReencode(benchmark::State& state)
{
    reencode(state, project().path(RecordingProject::captureFile), g_ffmpegSource);
}
BENCHMARK(BM_FfmpegReencode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Runs after BM_Mp4Export, whose output it re-encodes.
void BM_FfmpegReencodeOwnOutput(benchmark::State& state)
{
    reencode(state, folder().filePath(QStringLiteral("export.mp4")), g_ffmpegOwn);
}
BENCHMARK(BM_FfmpegReencodeOwnOutput)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Where an export's time goes, one stage at a time.

// Decoding the recording and turning each frame into a texture (the frame source), per frame.
void BM_StageDecode(benchmark::State& state)
{
    const std::shared_ptr<Compositor> compositor = compositorOrSkip(state);
    if (!compositor)
        return;
    FrameSource source(CutComposition::makeNow(project()), compositor->sharedDevice());
    int index = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(source.texture(double(index++) / kFrameRate));
}
BENCHMARK(BM_StageDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(120);

// Drawing the scene, converting it to 4:2:0 and reading the planes back, per frame, with the project's look and
// with a plain one (no background, no shadow, no pointer) to show what the look costs. Each stage reports its
// wall time and the processor time of the whole process meanwhile (the renderer's threads included), which
// other work on the machine disturbs far less. conversion 0 converts on the GPU and reads the planes back;
// conversion 1 reads the frame back and converts it on this thread.
void BM_StageRender(benchmark::State& state)
{
    const std::shared_ptr<Compositor> compositor = compositorOrSkip(state);
    if (!compositor)
        return;
    RecordingProject source = project();
    if (state.range(0) == 0) {
        source.render.background = BackgroundStyle::None {};
        source.render.shadow.opacity = 0;
        source.render.cursor.enabled = false;
    }
    const bool onProcessor = state.range(1) == 1;
    GpuDevice& device = compositor->device();
    const RenderScene scene = RenderScene::make(source, 1080, QImage(), compositor->sharedDevice());
    const QSize size = scene.layout.outputSize.toSize();
    FrameSource frames(CutComposition::makeNow(source), compositor->sharedDevice());
    const Yuv420Conversion conversion(*compositor);
    const auto target = RenderTarget::create(device, size);
    const Yuv420Conversion::Targets targets = Yuv420Conversion::makeTargets(device, size);
    std::vector<std::uint8_t> planes(Yuv420Conversion::layout(size).bytes());
    std::vector<std::uint8_t> frame(std::size_t(size.width()) * std::size_t(size.height()) * 4);
    const auto video = frames.texture(0);
    struct Stage {
        double wall = 0;
        double cpu = 0;
    };
    Stage draw, convert, readBack;
    auto timed = [](Stage& stage, auto&& work) {
        QElapsedTimer timer;
        timer.start();
        const double cpu = processCpuSeconds();
        work();
        stage.wall += double(timer.nsecsElapsed()) / 1e6;
        stage.cpu += (processCpuSeconds() - cpu) * 1e3;
    };
    int index = 0;
    for (auto _ : state) {
        const double t = 1.5 + double(index++) / kFrameRate; // inside the first zoom, under the text
        timed(draw, [&] {
            compositor->render(scene.frame(t, video, nullptr), *target);
            finishDrawing(device);
        });
        if (onProcessor) {
            timed(readBack, [&] { target->readBack(frame.data(), size.width() * 4); });
            timed(convert,
                [&] { Yuv420Conversion::convert(frame.data(), size.width() * 4, size, planes.data()); });
        } else {
            timed(convert, [&] {
                device.run([&] { conversion.encode(*target->texture(), targets); });
                finishDrawing(device);
            });
            timed(readBack, [&] { Yuv420Conversion::readBack(targets, planes.data()); });
        }
    }
    const auto report = [&](const char* name, const Stage& stage) {
        state.counters[std::string(name) + "_ms"] = benchmark::Counter(stage.wall, benchmark::Counter::kAvgIterations);
        state.counters[std::string(name) + "_cpu_ms"]
            = benchmark::Counter(stage.cpu, benchmark::Counter::kAvgIterations);
    };
    report("draw", draw);
    report("convert", convert);
    report("readback", readBack);
}
BENCHMARK(BM_StageRender)
    ->ArgNames({ "look", "conversion" })
    ->Args({ 1, 0 })
    ->Args({ 1, 1 })
    ->Args({ 0, 0 })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(120);

// Encoding a frame already converted to 4:2:0, per frame, with the encoder's thread kept fed as the
// export feeds it (three buffers in turn); the frames still in the encoder at the end count too.
void BM_StageEncode(benchmark::State& state)
{
    const std::shared_ptr<Compositor> compositor = compositorOrSkip(state);
    if (!compositor)
        return;
    std::vector<VideoEncoder::Pixels> frames;
    for (int i = 0; i < 3; ++i)
        frames.push_back(std::make_shared<const std::vector<std::uint8_t>>(
            planesOf(*compositor, desktopFrame(i).convertToFormat(QImage::Format_ARGB32_Premultiplied))));
    const qint64 bitrate = videoBitrate(1920, 1080, kFrameRate, VideoCodec::h264, CompressionPreset::social);
    ExportMuxer muxer(folder().filePath(QStringLiteral("encode.mp4")));
    VideoEncoder encoder({ QSize(1920, 1080), kFrameRate, VideoCodec::h264, bitrate }, muxer);
    muxer.start();
    encoder.start();
    std::int64_t index = 0;
    for (auto _ : state) {
        encoder.waitUntilConverted(index - 3);
        encoder.submit(frames[std::size_t(index % 3)], index);
        ++index;
    }
    encoder.finish();
    muxer.discard();
}
BENCHMARK(BM_StageEncode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(240);

} // namespace

int main(int argc, char** argv)
{
    startAsTheApplicationStarts(argv); // with --run still in argv
    bool run = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--run") == 0) {
            run = true;
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            argv[--argc] = nullptr;
            break;
        }
    }
    if (!run) {
        std::puts("bench_Mp4Export: run through bench/mp4_export.sh");
        return 0;
    }
    // QPainter paints the recording, the pointer sprites and annotations.
    const int status = runBenchmarks(argc, argv, [] {
        std::printf(
            "Preparing a %gs %dx%d %d fps recording...\n", kSeconds, kCapture.width(), kCapture.height(), kFrameRate);
        std::fflush(stdout);
        project();
    });
    const auto compare = [](const char* against, const Reencode& ffmpeg, const char* goal) {
        if (!g_exportSeconds || !ffmpeg.seconds)
            return;
        std::printf("MP4 export %.2f s, ffmpeg re-encoding %s %.2f s: %.2fx (goal: at most %s)\n", *g_exportSeconds,
            against, *ffmpeg.seconds, *g_exportSeconds / *ffmpeg.seconds, goal);
        // Processor time is what other work on the machine disturbs least.
        std::printf("  processor time: MP4 export %.1f s, ffmpeg %.1f s: %.2fx\n", *g_exportCpuSeconds,
            *ffmpeg.cpuSeconds, *g_exportCpuSeconds / *ffmpeg.cpuSeconds);
    };
    std::printf("x264 threads: %d in the export and in every ffmpeg run\n", VideoEncoder::threadCount());
    compare("the recording", g_ffmpegSource, "1.5x");
    compare("the export's own output", g_ffmpegOwn, "1.1x");
    if (g_exportPeakKiB > 0 && g_ffmpegSource.peakKiB > 0 && g_ffmpegOwn.peakKiB > 0)
        std::printf("Peak memory: MP4 export %.0f MiB, ffmpeg %.0f MiB (the recording) and %.0f MiB (the own output)\n",
            double(g_exportPeakKiB) / 1024, double(g_ffmpegSource.peakKiB) / 1024, double(g_ffmpegOwn.peakKiB) / 1024);
    if (g_startKiB > 0 && g_afterKiB > 0)
        std::printf("  resident around the export: %.0f MiB before, %.0f MiB once it has ended\n",
            double(g_startKiB) / 1024, double(g_afterKiB) / 1024);
    return status;
}
