#include "TestSupport/EditFixtures.h"
#include "TestSupport/PreviewFixtures.h"
#include "TestSupport/PrivateSoundServer.h"
#include "TestSupport/Tones.h"
#include "TestSupport/Waiting.h"

#include "Platform/Pulse/AudioCapture.h"
#include "Support/Clock.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

using namespace tavrin;
using namespace tavrin::test;

namespace {

constexpr double kTone = 440;

// The default sink's monitor, from a moment on, as one left channel at 48 kHz placed by the capture's stamps.
class MonitorRecording {
public:
    MonitorRecording()
        : m_capture(QStringLiteral("tavrin_sink.monitor"), [this](AudioChunk&& chunk) {
            std::lock_guard lock(m_mutex);
            m_chunks.push_back(std::move(chunk));
        })
    {
        m_capture.start();
    }
    ~MonitorRecording() { m_capture.stop(); }

    double recordedUntil()
    {
        std::lock_guard lock(m_mutex);
        return m_chunks.empty() ? 0 : m_chunks.back().time + double(m_chunks.back().frameCount()) / 48000;
    }

    // The left channel from `origin` (monotonic seconds) on; silence where nothing was recorded.
    std::vector<float> leftFrom(double origin)
    {
        std::lock_guard lock(m_mutex);
        std::vector<float> left;
        for (const AudioChunk& chunk : m_chunks) {
            for (std::int64_t i = 0; i < chunk.frameCount(); ++i) {
                const auto at = std::llround((chunk.time - origin) * 48000) + i;
                if (at < 0)
                    continue;
                if (std::size_t(at) >= left.size())
                    left.resize(std::size_t(at) + 1, 0.0f);
                left[std::size_t(at)] = chunk.samples[std::size_t(2 * i)];
            }
        }
        return left;
    }

private:
    std::mutex m_mutex;
    std::vector<AudioChunk> m_chunks;
    AudioCapture m_capture;
};

// The preview's sound heard on the test's own sound server (one for the whole program: Qt Multimedia keeps its
// connection to the first server it met).
class PreviewSoundTest : public testing::Test {
protected:
    static void SetUpTestSuite() { s_server = new PrivateSoundServer; }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_server->running());
        ASSERT_TRUE(m_folder.isValid());
    }

    // Plays the preview from 0 until its playhead passes `until`, recording the monitor; gives the left
    // channel from the moment play was pressed, and the playhead's course (monotonic time, playhead).
    std::vector<float> playAndRecord(
        PreviewController& preview, double until, std::vector<std::pair<double, double>>* course = nullptr)
    {
        MonitorRecording recording;
        EXPECT_TRUE(waitFor([&] { return recording.recordedUntil() > monotonicSeconds() - 0.05; }));
        QObject::connect(&preview, &PreviewController::currentTimeChanged, [course](double time) {
            if (course)
                course->emplace_back(monotonicSeconds(), time);
        });
        const double pressed = monotonicSeconds();
        preview.togglePlayback();
        EXPECT_TRUE(waitTurningEvents([&] { return preview.currentTime() >= until || !preview.isPlaying(); }, 20));
        const double stopped = monotonicSeconds();
        EXPECT_TRUE(waitFor([&] { return recording.recordedUntil() > stopped + 0.1; }));
        if (preview.isPlaying())
            preview.togglePlayback();
        return recording.leftFrom(pressed);
    }

    static inline PrivateSoundServer* s_server = nullptr;
    QTemporaryDir m_folder;
};

// An added sound that starts 1 s into the edit is heard when the playhead stands at 1 s: the picture follows
// the sound heard. The monitor hears what the sink renders, which runs ahead of the played position by the
// sink's latency (about 50 ms here), so the playhead stands a little before 1 s then.
TEST_F(PreviewSoundTest, TheToneSoundsAtItsOutputTime)
{
    RecordingProject project = indexedProject(m_folder.filePath(QStringLiteral("p.tavrin")), {.frameCount = 90});
    writeMonoWav(QDir(project.path(RecordingProject::audioFolder)).filePath(QStringLiteral("tone.wav")),
        {{kTone, 1}}, 0.5, 48000);
    AudioTrack track;
    track.source = QStringLiteral("tone.wav");
    track.start = 1;
    track.duration = 1;
    project.edits.audio.added = {track};
    auto preview = openPreview(project, {.muted = false});
    ASSERT_TRUE(preview->playsSound());

    std::vector<std::pair<double, double>> course;
    const double pressed = monotonicSeconds();
    const std::vector<float> left = playAndRecord(*preview, 2.5, &course);

    // The first 10 ms where the tone is loud.
    double onset = std::nan("");
    for (std::size_t at = 0; at + 480 <= left.size(); at += 480) {
        if (sineAmplitude(std::span(left).subspan(at, 480), kTone, 48000) > 0.2) {
            onset = pressed + double(at) / 48000;
            break;
        }
    }
    ASSERT_FALSE(std::isnan(onset)) << "the tone was not heard";
    // Where the playhead stood when the tone began to sound, between the observer's ticks around it.
    double playhead = std::nan("");
    for (std::size_t i = 1; i < course.size(); ++i) {
        const auto [before, from] = course[i - 1];
        const auto [after, to] = course[i];
        if (before <= onset && onset < after)
            playhead = from + (to - from) * (onset - before) / (after - before);
    }
    EXPECT_NEAR(playhead, 1.0, 0.1);
    EXPECT_GT(toneLevel(left, kTone, onset - pressed + 0.2, onset - pressed + 0.8), 0.4);
    EXPECT_LT(rms(left, 0, std::max(onset - pressed - 0.3, 0.0)), 0.01) << "nothing before the tone";
}

// A clip played faster or slower keeps the pitch of its sound.
TEST_F(PreviewSoundTest, SpeedKeepsThePitch)
{
    for (const double speed : {1.0, 2.0, 0.5}) {
        SCOPED_TRACE(speed);
        RecordingProject project = indexedProject(
            m_folder.filePath(QStringLiteral("s%1.tavrin").arg(speed)), {.frameCount = 120, .tones = {kTone}});
        project.edits.cuts.segments = {clip(0, 4, speed)};
        auto preview = openPreview(project, {.muted = false});
        const std::vector<float> left = playAndRecord(*preview, 1.5);
        EXPECT_NEAR(peakFrequency(left, 0.6, 1.1), kTone, 5);
        EXPECT_GT(toneLevel(left, kTone, 0.6, 1.1), 0.3);
    }
}

// A change of the volumes alone is heard while playing: muting the recording's sound silences it, unmuting
// brings it back at its level.
TEST_F(PreviewSoundTest, AudioMixChangesAreHeardWhilePlaying)
{
    RecordingProject project = indexedProject(
        m_folder.filePath(QStringLiteral("m.tavrin")), {.frameCount = 180, .tones = {kTone}});
    auto preview = openPreview(project, {.muted = false});
    MonitorRecording recording;
    ASSERT_TRUE(waitFor([&] { return recording.recordedUntil() > monotonicSeconds() - 0.05; }));
    const double pressed = monotonicSeconds();
    preview->togglePlayback();

    const auto mixAt = [&](double playhead, bool muted) {
        EXPECT_TRUE(waitTurningEvents([&] { return preview->currentTime() >= playhead; }));
        project.edits.audio.systemAudio.isMuted = muted;
        QFuture<void> applied = preview->applyAudioMix(project);
        EXPECT_TRUE(waitTurningEvents([&] { return applied.isFinished(); }));
        return monotonicSeconds() - pressed;
    };
    const double mutedAt = mixAt(1, true);
    const double unmutedAt = mixAt(2.5, false);
    EXPECT_TRUE(waitTurningEvents([&] { return preview->currentTime() >= 4; }, 10));
    preview->togglePlayback();
    const double stopped = monotonicSeconds();
    ASSERT_TRUE(waitFor([&] { return recording.recordedUntil() > stopped + 0.1; }));
    const std::vector<float> left = recording.leftFrom(pressed);

    EXPECT_GT(toneLevel(left, kTone, mutedAt - 0.6, mutedAt - 0.1), 0.4) << "heard before the mute";
    EXPECT_LT(rms(left, mutedAt + 0.4, unmutedAt - 0.1), 0.01) << "silent while muted";
    EXPECT_GT(toneLevel(left, kTone, unmutedAt + 0.4, unmutedAt + 0.9), 0.4) << "heard again";
}

} // namespace
