#include "Capture/MicrophoneLevelMonitor.h"
#include "Capture/RecordingSession.h"
#include "CaptureTestKit.h"
#include "TestSupport/PrivateXServer.h"
#include "TestSupport/SignalCount.h"
#include "TestSupport/Waiting.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

using namespace tavrin;
using namespace tavrin::test;

namespace {

float loudest(const QList<float>& history)
{
    return *std::max_element(history.begin(), history.end());
}

} // namespace

// The meter on the virtual microphone hears a tone played into it: its history rises and it has a signal; when
// the tone ends the signal goes again. Its history is signalled only when it changed.
TEST(MicrophoneLevelMonitor, HearsAToneOnTheMicrophone)
{
    PrivateSoundServer sound;
    ASSERT_TRUE(sound.running());
    ASSERT_TRUE(sound.qtSoundFollows());
    MicrophoneLevelMonitor monitor;
    SignalCount signal(&monitor, &MicrophoneLevelMonitor::hasSignalChanged);
    monitor.setClient("test", QStringLiteral("virtual_mic"));
    ASSERT_EQ(monitor.runningDevice(), QStringLiteral("virtual_mic"));

    std::thread tone([] { playTone("mic_feed", 440, 2.0, 0.5); });
    const bool heard = waitTurningEvents([&] { return monitor.hasSignal() && loudest(monitor.history()) > 0.6f; }, 10);
    tone.join();
    EXPECT_TRUE(heard) << "loudest " << loudest(monitor.history());
    // A sine of amplitude 0.5 has an average power of −9 dBFS: a level of 0.82.
    EXPECT_LT(loudest(monitor.history()), 0.9f);
    EXPECT_TRUE(waitTurningEvents([&] { return !monitor.hasSignal(); }, 10));
    EXPECT_EQ(signal.count(), 2);
    EXPECT_EQ(monitor.history().size(), 24);
    monitor.removeClient("test");
    EXPECT_EQ(monitor.runningDevice(), std::nullopt);
}

// The client table: clients naming the same microphone share one capture, which stops with the last of them and
// leaves the meter silent; the default microphone and a named one are different captures; a suspended meter starts
// nothing until it is resumed, and resuming without a suspension changes nothing.
TEST(MicrophoneLevelMonitor, RunsOneCaptureForItsClients)
{
    PrivateSoundServer sound;
    ASSERT_TRUE(sound.running());
    ASSERT_TRUE(sound.qtSoundFollows());
    MicrophoneLevelMonitor monitor;
    const std::optional<QString> named = QStringLiteral("virtual_mic");

    monitor.setClient("bar", std::nullopt);
    EXPECT_EQ(monitor.runningDevice(), QString()); // the default microphone
    monitor.setClient("bar", named);
    EXPECT_EQ(monitor.runningDevice(), named);
    monitor.setClient("menu", named);
    EXPECT_EQ(monitor.runningDevice(), named);
    std::thread tone([] { playTone("mic_feed", 440, 1.0, 0.5); });
    const bool heard = waitTurningEvents([&] { return monitor.hasSignal(); }, 10);
    tone.join();
    ASSERT_TRUE(heard);

    monitor.removeClient("bar");
    EXPECT_EQ(monitor.runningDevice(), named);
    monitor.removeClient("menu");
    EXPECT_EQ(monitor.runningDevice(), std::nullopt);
    EXPECT_EQ(monitor.history(), QList<float>(24, 0.0f));
    EXPECT_FALSE(monitor.hasSignal());

    monitor.resumeAfterCapture();
    EXPECT_FALSE(monitor.isSuspended());
    monitor.setClient("bar", named);
    monitor.suspendForCapture();
    EXPECT_EQ(monitor.runningDevice(), std::nullopt);
    monitor.setClient("menu", std::nullopt);
    EXPECT_EQ(monitor.runningDevice(), std::nullopt);
    monitor.resumeAfterCapture();
    EXPECT_EQ(monitor.runningDevice(), named); // "bar" sorts first
}

// The sound server quits under a running meter (as when it restarts): the meter stops, and the client's leaving
// then is harmless (Qt deletes the capture's device with the failed stream). A server that comes back brings the
// meter back without the client asking again, and it hears that server's microphone.
TEST(MicrophoneLevelMonitor, FollowsTheSoundServerAwayAndBack)
{
    auto sound = std::make_unique<PrivateSoundServer>();
    ASSERT_TRUE(sound->running());
    ASSERT_TRUE(sound->qtSoundFollows());
    MicrophoneLevelMonitor monitor;
    const std::optional<QString> named = QStringLiteral("virtual_mic");
    monitor.setClient("bar", named);
    ASSERT_EQ(monitor.runningDevice(), named);

    sound.reset();
    EXPECT_TRUE(waitTurningEvents([&] { return !monitor.runningDevice(); }, 10)) << "the meter stops";
    sound = std::make_unique<PrivateSoundServer>();
    ASSERT_TRUE(sound->running());
    EXPECT_TRUE(waitTurningEvents([&] { return monitor.runningDevice() == named; }, 20)) << "the meter is back";
    std::thread tone([] { playTone("mic_feed", 440, 1.0, 0.5); });
    const bool heard = waitTurningEvents([&] { return monitor.hasSignal(); }, 10);
    tone.join();
    EXPECT_TRUE(heard);

    sound.reset();
    EXPECT_TRUE(waitTurningEvents([&] { return !monitor.runningDevice(); }, 10));
    monitor.removeClient("bar");
    EXPECT_EQ(monitor.runningDevice(), std::nullopt);
}

// A recording of the microphone suspends the shared meter from its start to its end, and its end lifts it again
// whether the recording stopped, was cancelled or never started.
TEST(MicrophoneLevelMonitor, StepsAsideWhileARecordingHasTheMicrophone)
{
    PrivateXServer server({ "-screen", "0", "640x480x24" });
    ASSERT_TRUE(server.running());
    PrivateSoundServer sound;
    ASSERT_TRUE(sound.running());
    ASSERT_TRUE(sound.qtSoundFollows());
    QTemporaryDir folder;
    MicrophoneLevelMonitor& meter = MicrophoneLevelMonitor::shared();
    meter.setClient("bar", std::nullopt);
    ASSERT_TRUE(meter.runningDevice());

    CaptureOptions options;
    options.frameRate = 30;
    options.captureSystemAudio = false;
    options.captureMicrophone = true;
    for (const char* ending : { "stop", "cancel", "failed start" }) {
        SCOPED_TRACE(ending);
        const bool fails = std::string(ending) == "failed start";
        options.microphoneDeviceID = fails ? std::optional<QString>("no_such_microphone") : std::nullopt;
        const QFuture<std::shared_ptr<RecordingSession>> started
            = RecordingSession::start(CaptureTarget::Display { 0 }, options, folder.path());
        EXPECT_TRUE(meter.isSuspended());
        EXPECT_EQ(meter.runningDevice(), std::nullopt);
        ASSERT_TRUE(waitTurningEvents([&] { return started.isFinished(); }, 20));
        if (!fails) {
            const std::shared_ptr<RecordingSession> session = started.result();
            ASSERT_TRUE(waitFor([&] { return session->elapsed() > 0.3; }, 10));
            if (std::string(ending) == "stop")
                session->stop().waitForFinished();
            else
                session->cancel().waitForFinished();
        }
        EXPECT_TRUE(waitTurningEvents([&] { return !meter.isSuspended(); }));
        EXPECT_EQ(meter.runningDevice(), QString());
    }
    meter.removeClient("bar");
}
