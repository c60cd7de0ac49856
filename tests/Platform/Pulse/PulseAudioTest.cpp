#include "Platform/Pulse/AudioCapture.h"
#include "Platform/Pulse/AudioDevices.h"
#include "Platform/Pulse/PulseError.h"
#include "Support/Clock.h"
#include "TestSupport/CommandLine.h"
#include "TestSupport/PrivateSoundServer.h"
#include "TestSupport/Tones.h"
#include "TestSupport/Waiting.h"

#include <QThread>

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <unistd.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

constexpr double kTone = 1000;
constexpr double kAmplitude = 0.5;

QString pactl(const QStringList& arguments)
{
    return commandOutput(QStringLiteral("pactl"), arguments);
}

// A null sink of this test's own, so that sounds of tests running in parallel never mix into it.
struct PrivateSink {
    QString name = QStringLiteral("tavrin_test_%1").arg(getpid());
    QString module = pactl({ "load-module", "module-null-sink", "sink_name=" + name });
    ~PrivateSink() { pactl({ "unload-module", module }); }
};

// A microphone of this test's own, made as the test environment makes virtual_mic (a source remapped from a
// null sink's monitor, fed by playing into the sink), so this test's tone never reaches other tests that
// listen to the shared microphone.
struct PrivateMicrophone {
    PrivateSink feed;
    QString name = QStringLiteral("tavrin_test_mic_%1").arg(getpid());
    QString module
        = pactl({ "load-module", "module-remap-source", "master=" + feed.name + ".monitor", "source_name=" + name });
    ~PrivateMicrophone() { pactl({ "unload-module", module }); }
};

// Plays a sine of kTone Hz into a sink; returns the monotonic time at which its first sample went to the server.
double playTone(const QString& sink, double seconds)
{
    const double played = test::playTone(sink, kTone, seconds, kAmplitude);
    EXPECT_GE(played, 0) << "the tone's stream did not start";
    return played;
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

// Power of one frequency in the left channel, per sample: a quarter of its amplitude squared.
double power(const std::vector<float>& left, double frequency)
{
    const double amplitude = sineAmplitude(left, frequency, 48000);
    return amplitude * amplitude / 4;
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
    // The tone is judged in its best 0.1 s: a player starved by a busy machine leaves gaps in it.
    for (size_t from = 0; from + 4800 <= std::min<size_t>(left.size(), 24000); from += 2400) {
        const std::vector<float> window(left.begin() + ptrdiff_t(from), left.begin() + ptrdiff_t(from + 4800));
        const double tonePower = power(window, kTone);
        if (tonePower > heard.tonePower) {
            heard.tonePower = tonePower;
            heard.otherPower = std::max(power(window, kTone * 0.6), power(window, kTone * 1.5));
        }
    }
    return heard;
}

} // namespace

TEST(AudioDevices, ListsMicrophonesApartFromMonitorsAndFindsSystemAudio)
{
    const AudioDevices devices = AudioDevices::query();
    EXPECT_EQ(devices.systemAudioSource(), "tavrin_sink.monitor"); // the test environment's default sink
    const QList<AudioSourceInfo> microphones = devices.microphones();
    EXPECT_TRUE(std::any_of(
        microphones.begin(), microphones.end(), [](const AudioSourceInfo& s) { return s.name == "virtual_mic"; }));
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
    ASSERT_TRUE(std::any_of(
        microphones.begin(), microphones.end(), [&](const AudioSourceInfo& s) { return s.name == microphone.name; }));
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
    for (const auto& attempt : { std::function<void()>([] { AudioDevices::query(); }),
             std::function<void()>([] { AudioCapture("virtual_mic", [](AudioChunk&&) {}).start(); }) }) {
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

// A capture whose device goes away, or whose sound server does (as when it restarts), ends early and says why,
// also once it has been stopped: the recording reads the failure after stopping its captures.
TEST(AudioCapture, SaysWhyItEndedEarlyAlsoOnceStopped)
{
    struct Case {
        const char* name;
        bool serverGoes;
    };
    for (const Case c : { Case { "the microphone goes away", false }, Case { "the sound server goes away", true } }) {
        SCOPED_TRACE(c.name);
        auto server = c.serverGoes ? std::make_unique<test::PrivateSoundServer>() : nullptr;
        auto microphone = c.serverGoes ? nullptr : std::make_unique<PrivateMicrophone>();
        Recording recording;
        AudioCapture capture(c.serverGoes ? QStringLiteral("virtual_mic") : microphone->name,
            [&](AudioChunk&& chunk) { recording.add(std::move(chunk)); });
        capture.start();
        ASSERT_TRUE(waitFor([&] { return recording.seconds() >= 0.2; }));
        EXPECT_TRUE(capture.failure().isEmpty());

        server.reset();
        microphone.reset();
        EXPECT_TRUE(waitFor([&] { return !capture.failure().isEmpty(); }, 10)) << "the end is noticed";
        capture.stop();
        EXPECT_EQ(capture.failure(), PulseError::sentence(PulseError::Kind::StreamFailed));
    }
}

// A capture that reopens takes its source again when it comes back, whether the sound server restarted or the
// microphone went away: the gap is listed from where the sound ended to the first frame of the new stream, which
// is stamped by its own timing. A source that never comes back is silent up to the stop, and the stop ends the
// reopening.
TEST(AudioCapture, ReopensItsSourceWhenItComesBack)
{
    enum class Away { server, microphone, forGood };
    struct Case {
        const char* name;
        Away away;
    };
    for (const Case c : { Case { "the sound server restarts", Away::server },
             Case { "the microphone goes and comes back", Away::microphone },
             Case { "the sound server goes for good", Away::forGood } }) {
        SCOPED_TRACE(c.name);
        auto server = std::make_unique<test::PrivateSoundServer>();
        ASSERT_TRUE(server->running());
        const QString feed = QStringLiteral("mic_feed");
        const QString name = QStringLiteral("tavrin_test_mic_%1").arg(getpid());
        const auto loadMicrophone = [&] {
            return pactl(
                { "load-module", "module-remap-source", "master=" + feed + ".monitor", "source_name=" + name });
        };
        QString module = loadMicrophone();
        Recording recording;
        AudioCapture capture(name, [&](AudioChunk&& chunk) { recording.add(std::move(chunk)); });
        capture.setReopens(true);
        capture.start();
        ASSERT_TRUE(waitFor([&] { return recording.seconds() >= 0.3; }));

        const double away = monotonicSeconds();
        double gone = away; // by when the source had surely gone
        double asked = 0; // when the source was asked back (pactl may take a while on a loaded machine)
        switch (c.away) {
        case Away::server:
            ASSERT_TRUE(server->restart(1.0));
            asked = monotonicSeconds();
            module = loadMicrophone();
            break;
        case Away::microphone:
            pactl({ "unload-module", module });
            gone = monotonicSeconds();
            QThread::msleep(1000);
            asked = monotonicSeconds();
            module = loadMicrophone();
            break;
        case Away::forGood:
            server.reset();
            QThread::msleep(1500);
            break;
        }
        const double back = monotonicSeconds();
        double heard = back; // by when the new stream's sound had surely arrived
        const auto heardSince = [&](double time) {
            std::lock_guard guard(recording.lock);
            return !recording.chunks.empty() && recording.chunks.back().time > time;
        };
        if (c.away != Away::forGood) {
            ASSERT_TRUE(waitFor([&] { return heardSince(back); }, 10)) << "the source is taken again";
            heard = monotonicSeconds();
            EXPECT_TRUE(threadNames().contains("tavrin.reopen"));
        }
        const double stopped = monotonicSeconds();
        capture.stop();
        EXPECT_FALSE(threadNames().contains("tavrin.reopen"));
        EXPECT_EQ(capture.failure(), PulseError::sentence(PulseError::Kind::StreamFailed));

        const std::vector<AudioCapture::Gap> gaps = capture.gaps();
        ASSERT_EQ(gaps.size(), 1u);
        // The sound ends while the source is taken away (pactl may take a while on a loaded machine).
        EXPECT_GE(gaps[0].from, away - 0.2);
        EXPECT_LE(gaps[0].from, gone + 0.2);
        if (c.away == Away::forGood) {
            EXPECT_GE(gaps[0].to, stopped);
            continue;
        }
        // The new stream's sound begins after the source was asked back (within the stamps' accuracy) and before
        // it was heard.
        EXPECT_GE(gaps[0].to, asked - 0.2);
        EXPECT_LE(gaps[0].to, heard);
        std::lock_guard guard(recording.lock);
        const auto resumed = std::find_if(recording.chunks.begin(), recording.chunks.end(),
            [&](const AudioChunk& chunk) { return chunk.time >= gaps[0].to; });
        ASSERT_NE(resumed, recording.chunks.begin());
        ASSERT_NE(resumed, recording.chunks.end());
        EXPECT_EQ(resumed->time, gaps[0].to) << "the gap ends where the new stream's sound begins";
        const AudioChunk& last = *std::prev(resumed);
        EXPECT_NEAR(last.time + double(last.frameCount()) / 48000, gaps[0].from, 1e-6)
            << "and begins where the sound ended";
        if (module.toInt() > 0)
            pactl({ "unload-module", module });
    }
}
