// Recording 20 seconds of a 1920x1080 display at 60 fps while a picture moves on it: Tavrin's recording
// session (screen stream + capture.mov writer, H.264 superfast, the writer's bit rate) against
// `ffmpeg -f x11grab` with libx264 at the same preset, bit rate and key-frame interval, in the same run. Run
// inside scripts/test-env (a 1920x1080 Xvfb). Counters:
//   frames_expected  20 s x 60
//   frames_grabbed   frames read from the X server
//   frames_written   frames in the movie (ours: the writer's count; ffmpeg: its "frame=" count)
//   frames_dropped   grabbed frames that were not written (ours: the writer was busy; ffmpeg: its frame-rate
//                    conversion dropped them)
//   frames_repeated  ffmpeg only: frames written twice to keep its constant frame rate
//   cpu_seconds      user + system CPU time of the recording process over the 20 s (the X server's not included)
// A separate process draws the moving picture, so its work counts for neither.
#include "BenchSupport/BenchMain.h"
#include "BenchSupport/Measures.h"
#include "Capture/RecordingSession.h"
#include "Capture/RecordingWriter.h"
#include "Platform/X11/Desktop.h"
#include "Project/CaptureOptions.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <csignal>
#include <cstdio>
#include <vector>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

using namespace tavrin;
using namespace tavrin::bench;

namespace {

constexpr int kSeconds = 20;
constexpr int kFrameRate = 60;

// Covers the screen with a window and moves coloured bars and squares across it 60 times a second, until
// killed. Runs in a child process.
[[noreturn]] void animate()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint32_t window = xcb_generate_id(c);
    const uint32_t attributes[] = { 0, 1 };
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, screen->width_in_pixels,
        screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
        XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, attributes);
    xcb_map_window(c, window);
    const uint32_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, window, 0, nullptr);
    const int width = screen->width_in_pixels;
    const int height = screen->height_in_pixels;
    for (int frame = 0;; ++frame) {
        for (int bar = 0; bar < 48; ++bar) {
            const uint32_t colour = ((bar * 37 + frame) % 256) << 16 | ((bar * 91) % 256) << 8 | ((bar * 53 + 2 * frame) % 256);
            xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &colour);
            const xcb_rectangle_t stripe { int16_t((bar * 40 + frame * 6) % width), 0, 40, uint16_t(height) };
            xcb_poly_fill_rectangle(c, window, gc, 1, &stripe);
        }
        for (int square = 0; square < 12; ++square) {
            const uint32_t colour = 0xffffff - uint32_t(square) * 0x151515;
            xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &colour);
            const xcb_rectangle_t box { int16_t((square * 160 + frame * 11) % width),
                int16_t((square * 90 + frame * 7) % height), 120, 120 };
            xcb_poly_fill_rectangle(c, window, gc, 1, &box);
        }
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // wait until the server drew it
        usleep(1000000 / kFrameRate);
    }
}

// Started first thing in main(), before any thread exists, so the forked child is safe to run.
struct Animation {
    pid_t pid = fork();
    Animation()
    {
        if (pid == 0)
            animate();
        usleep(500000);
    }
    ~Animation()
    {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
};

QSize displaySize()
{
    return Desktop().displays().first().pixelSize;
}

void BM_TavrinRecords1080p60(benchmark::State& state)
{
    QTemporaryDir folder;
    CaptureOptions options;
    options.frameRate = kFrameRate;
    options.captureSystemAudio = false;
    options.captureMicrophone = false;
    for (auto _ : state) {
        const double cpuBefore = processCpuSeconds();
        const auto session = RecordingSession::start(CaptureTarget::Display { 0 }, options, folder.path()).result();
        QThread::sleep(kSeconds);
        const RecordingSession::FrameCounts counts = session->frameCounts();
        const RecordingWriter::State written = session->writer().state();
        session->stop().waitForFinished();
        const double cpu = processCpuSeconds() - cpuBefore;
        state.counters["frames_expected"] = kSeconds * kFrameRate;
        state.counters["frames_grabbed"] = double(counts.grabbed);
        state.counters["frames_written"] = double(written.videoFrames);
        state.counters["frames_dropped"] = double(counts.dropped);
        state.counters["cpu_seconds"] = cpu;
        state.counters["cpu_percent"] = 100 * cpu / kSeconds;
    }
}
BENCHMARK(BM_TavrinRecords1080p60)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_FfmpegX11grab1080p60(benchmark::State& state)
{
    QTemporaryDir folder;
    const QSize size = displaySize();
    const QString bitRate = QString::number(RecordingWriter::bitRate(size, kFrameRate));
    for (auto _ : state) {
        const QString progressFile = folder.filePath("progress.txt");
        const QStringList arguments { "ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-progress",
            progressFile, "-f", "x11grab", "-framerate", QString::number(kFrameRate), "-video_size",
            QStringLiteral("%1x%2").arg(size.width()).arg(size.height()), "-i", qEnvironmentVariable("DISPLAY"), "-t",
            QString::number(kSeconds), "-c:v", "libx264", "-preset", "superfast", "-bf", "0", "-b:v", bitRate, "-g",
            QString::number(2 * kFrameRate), "-pix_fmt", "yuv420p", "-color_primaries", "bt709", "-color_trc",
            "bt709", "-colorspace", "bt709", "-movflags", "+frag_keyframe+empty_moov+default_base_moof",
            "-frag_duration", "500000", "-y", folder.filePath("x11grab.mov") };
        std::vector<QByteArray> storage;
        for (const QString& argument : arguments)
            storage.push_back(argument.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& argument : storage)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        // Forked and collected here, so that wait4() gives the child's CPU time.
        const pid_t pid = fork();
        if (pid == 0) {
            execvp(argv[0], argv.data());
            _exit(127);
        }
        rusage usage {};
        int status = 0;
        wait4(pid, &status, 0, &usage);
        QFile file(progressFile);
        file.open(QIODevice::ReadOnly);
        double frames = 0;
        double drops = 0;
        double copies = 0;
        for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
            if (line.startsWith("frame="))
                frames = line.mid(6).toDouble();
            if (line.startsWith("drop_frames="))
                drops = line.mid(12).toDouble();
            if (line.startsWith("dup_frames="))
                copies = line.mid(11).toDouble();
        }
        state.counters["frames_expected"] = kSeconds * kFrameRate;
        state.counters["frames_grabbed"] = frames - copies + drops;
        state.counters["frames_written"] = frames;
        state.counters["frames_dropped"] = drops;
        state.counters["frames_repeated"] = copies;
        state.counters["cpu_seconds"] = cpuSeconds(usage);
        state.counters["cpu_percent"] = 100 * cpuSeconds(usage) / kSeconds;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("ffmpeg failed");
    }
}
BENCHMARK(BM_FfmpegX11grab1080p60)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    const Animation animation;
    QCoreApplication application(argc, argv);
    return runRegisteredBenchmarks(argc, argv);
}
