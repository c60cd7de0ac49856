#include "Capture/NarrationRecorder.h"
#include "CaptureTestKit.h"
#include "TestSupport/CommandLine.h"
#include "TestSupport/TestFiles.h"
#include "TestSupport/Waiting.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

using namespace tavrin;
using namespace tavrin::test;

namespace {

using Phase = NarrationRecorder::Phase;
using PhaseKind = NarrationRecorder::PhaseKind;

QString takePath(const QTemporaryDir& bundle)
{
    return bundle.filePath("audio/narration-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + ".m4a");
}

// Waits for a future that finishes through the main thread's event loop; rethrows its failure.
template <class T> void settle(const QFuture<T>& future)
{
    ASSERT_TRUE(waitTurningEvents([&] { return future.isFinished(); }, 20));
}

// The failure a start ends with, as the user reads it; "(started)" when it started.
QString startFailure(NarrationRecorder& recorder, const std::optional<QString>& device, const QString& destination)
{
    QFuture<void> started = recorder.start(device, destination, 0);
    if (!waitTurningEvents([&] { return started.isFinished(); }, 20))
        return QStringLiteral("(still starting)");
    try {
        started.waitForFinished();
    } catch (const Error& error) {
        return error.message();
    }
    recorder.cancel();
    return QStringLiteral("(started)");
}

} // namespace

// A 2 s take on the virtual microphone: 10 peaks, 24 levels, a readable AAC file of about 2 s holding the tone
// played meanwhile. A second start while recording is ignored.
TEST(NarrationRecorder, RecordsATakeWithItsPeaks)
{
    PrivateSoundServer sound;
    ASSERT_TRUE(sound.running());
    QTemporaryDir bundle;
    const QString path = takePath(bundle);
    NarrationRecorder recorder;
    QFuture<void> started = recorder.start(QStringLiteral("virtual_mic"), path, 0);
    settle(started);
    started.waitForFinished(); // rethrows a failure
    ASSERT_EQ(recorder.phase(), Phase { PhaseKind::recording });
    settle(recorder.start(std::nullopt, takePath(bundle), 0));
    EXPECT_EQ(recorder.phase(), Phase { PhaseKind::recording });

    // The take runs at least 2 s and until 0.6 s of the tone is in it: the tone's player connects later on a
    // busy machine.
    std::thread tone([] { playTone("mic_feed", 440, 4.0, 0.5); });
    const bool recorded = waitTurningEvents(
        [&] {
            return recorder.elapsed() >= 2.0
                && std::count_if(recorder.peaks().begin(), recorder.peaks().end(), [](float p) { return p > 0.3f; })
                >= 3;
        },
        20);
    // One peak every 0.2 s of the take: 10 at 2 s (more only when the machine let the tick come late).
    const double elapsed = recorder.elapsed();
    EXPECT_EQ(recorder.peaks().size(), qsizetype(std::floor(elapsed / 0.2 + 1e-9)));
    EXPECT_GE(recorder.peaks().size(), 10);
    EXPECT_EQ(recorder.levels().size(), 24);
    const float loudestPeak = *std::max_element(recorder.peaks().begin(), recorder.peaks().end());
    const QFuture<std::optional<NarrationRecorder::Take>> finished = recorder.finish();
    EXPECT_EQ(recorder.phase(), Phase { PhaseKind::finishing });
    settle(finished);
    tone.join();
    ASSERT_TRUE(recorded);
    EXPECT_GT(loudestPeak, 0.6f);

    const std::optional<NarrationRecorder::Take> take = finished.result();
    ASSERT_TRUE(take);
    EXPECT_EQ(take->url, path);
    EXPECT_NEAR(take->duration, elapsed, 0.25);
    EXPECT_EQ(streamList(path), QStringList({ "audio:aac" }));
    const MovieSound heard = decodeMovieSound(path, 0);
    // The tone is looked for from where it begins. A stalled sound server makes the recorder keep its clock by
    // writing silence for the time it lost, so the tone is judged by its best 0.3 s after the onset.
    const double onset = heard.onset(0.1);
    ASSERT_GE(onset, 0) << "the tone was not heard";
    double loudestTone = 0;
    for (double from = onset + 0.05; from + 0.3 <= heard.seconds(); from += 0.05)
        loudestTone = std::max(loudestTone, heard.toneAmplitude(from, from + 0.3, 440));
    EXPECT_GT(loudestTone, 0.3);
    EXPECT_EQ(recorder.phase(), Phase {});
    EXPECT_EQ(recorder.elapsed(), 0);
    EXPECT_EQ(recorder.levels(), QList<float>(24, 0.0f));
    EXPECT_GE(recorder.peaks().size(), 10); // the last take's waveform stays
    EXPECT_EQ(folderEntries(bundle.filePath("audio")), QStringList({ QFileInfo(path).fileName() }));
}

// What is not worth keeping leaves no file: a take finished at once, a take cancelled, and a cancel or finish
// during the count-in, which counts down from 3 and records nothing.
TEST(NarrationRecorder, KeepsNothingOfAnEndedOrTooShortTake)
{
    PrivateSoundServer sound;
    ASSERT_TRUE(sound.running());
    QTemporaryDir bundle;
    NarrationRecorder recorder;

    settle(recorder.start(std::nullopt, takePath(bundle), 0));
    ASSERT_EQ(recorder.phase(), Phase { PhaseKind::recording });
    const auto tooShort = recorder.finish();
    settle(tooShort);
    EXPECT_EQ(tooShort.result(), std::nullopt);
    EXPECT_EQ(folderEntries(bundle.filePath("audio")), QStringList());

    settle(recorder.start(std::nullopt, takePath(bundle), 0));
    ASSERT_TRUE(waitTurningEvents([&] { return recorder.elapsed() > 0.5; }));
    recorder.cancel();
    EXPECT_EQ(recorder.phase(), Phase {});
    EXPECT_EQ(folderEntries(bundle.filePath("audio")), QStringList());

    for (const bool finish : { false, true }) {
        QTemporaryDir other;
        QFuture<void> counting = recorder.start(std::nullopt, takePath(other), 3);
        EXPECT_EQ(recorder.phase(), (Phase { PhaseKind::countingIn, 3 }));
        ASSERT_TRUE(waitTurningEvents([&] { return recorder.phase() == Phase { PhaseKind::countingIn, 2 }; }));
        if (finish) {
            const auto none = recorder.finish();
            settle(none);
            EXPECT_EQ(none.result(), std::nullopt);
        } else {
            recorder.cancel();
        }
        EXPECT_EQ(recorder.phase(), Phase {});
        settle(counting);
        counting.waitForFinished(); // without a failure
        EXPECT_EQ(folderEntries(other.path()), QStringList());
    }

    // Exactly the shortest take is discarded, a hundredth longer is kept.
    EXPECT_FALSE(NarrationRecorder::keeps(0.15));
    EXPECT_TRUE(NarrationRecorder::keeps(0.16));
}

// The count-in shows 3, 2, 1, a second each, then recording.
TEST(NarrationRecorder, CountsInBeforeRecording)
{
    PrivateSoundServer sound;
    ASSERT_TRUE(sound.running());
    QTemporaryDir bundle;
    NarrationRecorder recorder;
    QList<Phase> phases;
    QObject::connect(&recorder, &NarrationRecorder::phaseChanged, [&] { phases.append(recorder.phase()); });
    QFuture<void> started = recorder.start(std::nullopt, takePath(bundle), 3);
    settle(started);
    EXPECT_EQ(phases,
        QList<Phase>({ { PhaseKind::countingIn, 3 }, { PhaseKind::countingIn, 2 }, { PhaseKind::countingIn, 1 },
            { PhaseKind::recording } }));
    recorder.cancel();
}

// Each way a start fails ends in its sentence with the recorder idle and no take file.
TEST(NarrationRecorder, AFailedStartSaysWhyAndReturnsToIdle)
{
    PrivateSoundServer sound;
    ASSERT_TRUE(sound.running());
    QTemporaryDir bundle;
    NarrationRecorder recorder;

    // The destination is a folder: no file can be written there.
    const QString folder = takePath(bundle);
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_EQ(startFailure(recorder, std::nullopt, folder), "The microphone could not be started.");
    EXPECT_EQ(recorder.phase(), Phase {});

    // The folder of the take cannot be made: a file stands in its place.
    QFile blocker(bundle.filePath("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(startFailure(recorder, std::nullopt, bundle.filePath("blocked/audio/take.m4a")),
        "The folder for the narration could not be made.");

    // No microphone at all once the virtual one is gone.
    ASSERT_TRUE(runCommand("pactl", { "unload-module", "module-remap-source" }, 10000));
    const QString unrecorded = takePath(bundle);
    EXPECT_EQ(startFailure(recorder, QStringLiteral("virtual_mic"), unrecorded), "No microphone is available.");
    EXPECT_EQ(recorder.phase(), Phase {});
    EXPECT_FALSE(QFile::exists(unrecorded));

    const std::unique_ptr<NarrationRecorder> posed = NarrationRecorder::posed(12, QList<float>(30, 0.25f));
    EXPECT_EQ(posed->phase(), Phase { PhaseKind::recording });
    EXPECT_EQ(posed->elapsed(), 12);
    EXPECT_EQ(posed->peaks().size(), 30);
    EXPECT_EQ(posed->levels(), QList<float>(24, 0.25f));
}
