#include "Platform/Pulse/AudioCapture.h"
#include "Platform/Pulse/AudioDevices.h"
#include "Platform/Pulse/PulseContext.h"
#include "Platform/Pulse/PulseError.h"
#include "Support/Clock.h"

#include <QProcess>
#include <QThread>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <mutex>
#include <pulse/pulseaudio.h>
#include <unistd.h>

using namespace tavrin;

namespace {

constexpr double kTone = 1000;
constexpr double kAmplitude = 0.5;

bool waitFor(const std::function<bool()>& condition, double timeoutSeconds = 5)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return condition();
        QThread::msleep(10);
    }
    return true;
}

QString pactl(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// A null sink of this test's own, so that sounds of tests running in parallel never mix into it.
struct PrivateSink {
    QString name = QStringLiteral("tavrin_test_%1").arg(getpid());
    QString module = pactl({"load-module", "module-null-sink", "sink_name=" + name});
    ~PrivateSink() { pactl({"unload-module", module}); }
};

// A microphone of this test's own, made as the test environment makes virtual_mic (a source remapped from a
// null sink's monitor, fed by playing into the sink), so this test's tone never reaches other tests that
// listen to the shared microphone.
struct PrivateMicrophone {
    PrivateSink feed;
    QString name = QStringLiteral("tavrin_test_mic_%1").arg(getpid());
    QString module = pactl({"load-module", "module-remap-source", "master=" + feed.name + ".monitor",
                            "source_name=" + name});
    ~PrivateMicrophone() { pactl({"unload-module", module}); }
};

// Plays a sine of kTone Hz into a sink through a low-latency stream; returns the monotonic time at which
// its first sample went to the server (it sounds some 20 ms later).
double playTone(const QString& sink, double seconds)
{
    const std::unique_ptr<PulseContext> pulse = PulseContext::connect();
    PulseContext::Lock lock(*pulse);
    const pa_sample_spec spec {PA_SAMPLE_FLOAT32LE, 48000, 2};
    pa_stream* stream = pa_stream_new(pulse->context(), "tone", &spec, nullptr);
    auto signal = [](pa_stream*, size_t, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); };
    pa_stream_set_write_callback(stream, signal, pulse->loop());
    pa_stream_set_state_callback(stream, [](pa_stream*, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); },
                                 pulse->loop());
    pa_buffer_attr attributes;
    std::memset(&attributes, 0xff, sizeof attributes);
    attributes.tlength = 48000 / 50 * 8; // 20 ms
    pa_stream_connect_playback(stream, sink.toUtf8().constData(), &attributes, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr);
    while (pa_stream_get_state(stream) != PA_STREAM_READY) {
        EXPECT_TRUE(PA_STREAM_IS_GOOD(pa_stream_get_state(stream)));
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
            return 0;
        pa_threaded_mainloop_wait(pulse->loop());
    }
    const int64_t total = int64_t(seconds * 48000);
    int64_t written = 0;
    double firstWrite = 0;
    while (written < total) {
        const size_t writable = pa_stream_writable_size(stream);
        if (writable < 8) {
            pa_threaded_mainloop_wait(pulse->loop());
            continue;
        }
        const int64_t frames = std::min<int64_t>(int64_t(writable / 8), total - written);
        std::vector<float> samples(size_t(frames) * 2);
        for (int64_t i = 0; i < frames; ++i)
            samples[size_t(2 * i)] = samples[size_t(2 * i + 1)] =
                float(kAmplitude * std::sin(2 * M_PI * kTone * double(written + i) / 48000));
        if (!written)
            firstWrite = monotonicSeconds();
        pa_stream_write(stream, samples.data(), samples.size() * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
        written += frames;
    }
    pulse->wait(pa_stream_drain(stream, [](pa_stream*, int, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); },
                                pulse->loop()));
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    return firstWrite;
}

// What a capture delivered, kept in one place.
struct Recording {
    std::mutex lock;
    std::vector<AudioChunk> chunks;

    void add(AudioChunk&& chunk)
    {
        std::lock_guard guard(lock);
        chunks.push_back(std::move(chunk));
    }
    double seconds()
    {
        std::lock_guard guard(lock);
        int64_t frames = 0;
        for (const AudioChunk& chunk : chunks)
            frames += chunk.frameCount();
        return double(frames) / 48000;
    }
};

// Power of one frequency in the left channel (Goertzel), per sample.
double power(const std::vector<float>& left, double frequency)
{
    const double coefficient = 2 * std::cos(2 * M_PI * frequency / 48000);
    double s1 = 0, s2 = 0;
    for (float sample : left) {
        const double s0 = sample + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return (s1 * s1 + s2 * s2 - coefficient * s1 * s2) / double(left.size() * left.size());
}

struct Heard {
    double onset = std::nan(""); // monotonic time of the first loud frame
    double tonePower = 0;
    double otherPower = 0; // the louder of two frequencies beside the tone
};

Heard listen(Recording& recording)
{
    std::lock_guard guard(recording.lock);
    Heard heard;
    std::vector<float> left;
    for (size_t c = 0; c < recording.chunks.size(); ++c) {
        const AudioChunk& chunk = recording.chunks[c];
        if (c > 0) { // contiguous stamps: each chunk starts where the last one ended
            const AudioChunk& previous = recording.chunks[c - 1];
            EXPECT_EQ(chunk.firstFrame, previous.firstFrame + previous.frameCount());
        }
        for (int64_t i = 0; i < chunk.frameCount(); ++i) {
            const float sample = chunk.samples[size_t(2 * i)];
            if (std::isnan(heard.onset) && std::abs(sample) > kAmplitude / 2)
                heard.onset = chunk.time + double(i) / 48000;
            if (!std::isnan(heard.onset))
                left.push_back(sample);
        }
    }
    if (left.size() > 4800) {
        left.resize(4800 * 2 < left.size() ? 4800 * 2 : left.size());
        heard.tonePower = power(left, kTone);
        heard.otherPower = std::max(power(left, kTone * 0.6), power(left, kTone * 1.5));
    }
    return heard;
}

} // namespace

TEST(AudioDevices, ListsMicrophonesApartFromMonitorsAndFindsSystemAudio)
{
    const AudioDevices devices = AudioDevices::query();
    EXPECT_EQ(devices.systemAudioSource(), "tavrin_sink.monitor"); // the test environment's default sink
    const QList<AudioSourceInfo> microphones = devices.microphones();
    EXPECT_TRUE(std::any_of(microphones.begin(), microphones.end(), [](const AudioSourceInfo& s) { return s.name == "virtual_mic"; }));
    for (const AudioSourceInfo& microphone : microphones) {
        EXPECT_FALSE(microphone.isMonitor);
        EXPECT_FALSE(microphone.name.endsWith(".monitor")) << microphone.name.toStdString();
        EXPECT_FALSE(microphone.description.isEmpty());
    }
    EXPECT_TRUE(std::any_of(devices.sources().begin(), devices.sources().end(),
                            [](const AudioSourceInfo& s) { return s.name == "tavrin_sink.monitor" && s.isMonitor; }));
    ASSERT_TRUE(devices.defaultMicrophone());
    EXPECT_EQ(devices.defaultMicrophone()->name, "virtual_mic");
    EXPECT_TRUE(devices.hasMicrophones());
}

TEST(AudioCapture, HearsAToneOnTheMonitorAtTheTimeItPlayed)
{
    PrivateSink sink;
    ASSERT_FALSE(sink.module.isEmpty());
    Recording recording;
    AudioCapture capture(sink.name + ".monitor", [&](AudioChunk&& chunk) { recording.add(std::move(chunk)); });
    capture.start();
    ASSERT_TRUE(waitFor([&] { return recording.seconds() >= 0.3; }));
    const double played = playTone(sink.name, 0.5);
    const double heardUntil = monotonicSeconds() + 0.3;
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard guard(recording.lock);
        return !recording.chunks.empty() && recording.chunks.back().time > heardUntil;
    }));
    capture.stop();
    EXPECT_TRUE(capture.failure().isEmpty());

    const Heard heard = listen(recording);
    ASSERT_FALSE(std::isnan(heard.onset)) << "the tone was not heard";
    EXPECT_NEAR(heard.onset, played, 0.1);
    EXPECT_GT(heard.tonePower, 100 * heard.otherPower);
    EXPECT_GT(heard.tonePower, 0.01);
    std::lock_guard guard(recording.lock);
    for (const AudioChunk& chunk : recording.chunks)
        ASSERT_EQ(chunk.samples.size() % 2, 0u);
}

TEST(AudioCapture, RecordsAVirtualMicrophone)
{
    PrivateMicrophone microphone;
    ASSERT_FALSE(microphone.module.isEmpty());
    const AudioDevices devices = AudioDevices::query();
    const QList<AudioSourceInfo> microphones = devices.microphones();
    ASSERT_TRUE(std::any_of(microphones.begin(), microphones.end(),
                            [&](const AudioSourceInfo& s) { return s.name == microphone.name; }));
    Recording recording;
    AudioCapture capture(microphone.name, [&](AudioChunk&& chunk) { recording.add(std::move(chunk)); });
    capture.start();
    ASSERT_TRUE(waitFor([&] { return recording.seconds() >= 0.2; }));
    const double played = playTone(microphone.feed.name, 0.5);
    const double heardUntil = monotonicSeconds() + 0.3;
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard guard(recording.lock);
        return !recording.chunks.empty() && recording.chunks.back().time > heardUntil;
    }));
    capture.stop();
    const Heard heard = listen(recording);
    ASSERT_FALSE(std::isnan(heard.onset)) << "the tone was not heard";
    EXPECT_GT(heard.tonePower, 100 * heard.otherPower);
    EXPECT_NEAR(heard.onset, played, 0.1);
}

TEST(AudioCapture, FailsWithASentenceAndLeavesNothingRunning)
{
    int calls = 0;
    {
        AudioCapture capture("no_such_source", [&](AudioChunk&&) { ++calls; });
        capture.stop(); // before start
        try {
            capture.start();
            FAIL() << "recorded from a source that does not exist";
        } catch (const PulseError& error) {
            EXPECT_EQ(error.kind(), PulseError::Kind::SourceNotFound);
            EXPECT_EQ(error.message(), "That audio device is no longer available.");
            EXPECT_TRUE(error.detail().contains("no_such_source"));
        }
        capture.stop();
        capture.stop();
    }
    EXPECT_EQ(calls, 0);

    const QByteArray server = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/tavrin/native");
    for (const auto& attempt : {std::function<void()>([] { AudioDevices::query(); }),
                                std::function<void()>([] { AudioCapture("virtual_mic", [](AudioChunk&&) {}).start(); })}) {
        try {
            attempt();
            ADD_FAILURE() << "reached a sound server that does not exist";
        } catch (const PulseError& error) {
            EXPECT_EQ(error.kind(), PulseError::Kind::ConnectFailed);
            EXPECT_EQ(error.message(), "Tavrin cannot reach the sound server (PulseAudio or PipeWire).");
        }
    }
    qputenv("PULSE_SERVER", server);
}
