/*
 * Runs SubtitleGenerator from end to end with real speech recognition on a project bundle in a
 * temporary folder. The fixture writes a movie with known speech, installs it as the recording and
 * notes each state the generator reports. A test starts a job with two callbacks, one that
 * supplies the project and one that receives the captions, then turns the event loop until the
 * generator stops working. What arrived, or did not, is then compared with the spoken words, the
 * cuts made and the final state.
 */
#include "Subtitles/SubtitleGenerator.h"

#include "SelfTest/SelfTestChecks.h"
#include "SelfTest/SelfTestMedia.h"
#include "Shell/Preferences.h"
#include "TestSupport/EditFixtures.h"
#include "TestSupport/Printers.h"
#include "TestSupport/ProjectBundles.h"
#include "TestSupport/Waiting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

// Real transcription jobs over a bundle whose capture.mov holds the self-test's two tracks: bananas as system
// audio from 0 s, the narration "First, open the settings. Then press export." as the microphone from 2.0 s.
class SubtitleJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // Skipping from SetUp also keeps the test body from running, so a machine without the
        // model reports a skip and not a failure.
        if (!SpeechTranscription::isInstalled(QStringLiteral("en-US")))
            GTEST_SKIP() << "the English speech model (pocketsphinx-en-us) is not installed";
        project = test::makeProject(folder.path(), 8, true, true);
        const QString movie = SelfTest::writeTranscriptionFixture(folder.path());
        // QFile::copy never overwrites, so this succeeds only while the bundle has no capture
        // movie yet.
        ASSERT_TRUE(QFile::copy(movie, project.path(RecordingProject::captureFile)));
        preferences = std::make_unique<Preferences>(QDir(folder.path()).filePath(QStringLiteral("prefs.conf")));
        preferences->setSubtitleLocaleID(QStringLiteral("en-US"));
        generator = std::make_unique<SubtitleGenerator>(*preferences);
        // Without a context object the lambda runs directly inside the emit, so the states are
        // recorded in the order they were signalled.
        QObject::connect(
            generator.get(), &SubtitleGenerator::stateChanged, [this] { states.push_back(generator->state()); });
    }

    // Waits for the transcriptions in the background to end, then runs what they posted to the main thread.
    static void settle()
    {
        // Blocking here delivers nothing to this thread, so the events must be run afterwards; the
        // other way round, a job still running could post its result too late to be seen.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    bool waitForEnd()
    {
        // True once work stops for whatever reason, including failure, so callers still have to
        // check the state or the captions.
        return test::waitTurningEvents([this] { return !generator->isWorking(); }, 120);
    }
    static bool isListening(const SubtitleGenerator::State& state)
    {
        const auto* working = std::get_if<SubtitleGenerator::Working>(&state);
        return working && working->message == QStringLiteral("Listening…");
    }

    QTemporaryDir folder;
    RecordingProject project;
    std::unique_ptr<Preferences> preferences;
    // Declared after the preferences it was built from, so it is destroyed before them.
    std::unique_ptr<SubtitleGenerator> generator;
    std::vector<SubtitleGenerator::State> states;
};

TEST_F(SubtitleJobTest, CaptionsTheMicrophoneWhereItWasSpoken)
{
    // One entry for each call of the callback, so a size of 1 shows that the captions were handed
    // over once.
    std::vector<std::vector<Annotation>> applied;
    generator->generate(
        [this] { return project; }, [&](std::vector<Annotation> captions) { applied.push_back(captions); });
    ASSERT_TRUE(waitForEnd());

    ASSERT_EQ(applied.size(), 1u);
    ASSERT_FALSE(applied.front().empty());
    // Joined and lowercased, so neither the recogniser's capitals nor the breaks between captions
    // affect the search.
    QString text;
    for (const Annotation& caption : applied.front()) {
        EXPECT_TRUE(caption.isSubtitle);
        text += caption.text.toLower() + QLatin1Char(' ');
    }
    EXPECT_TRUE(text.contains(QLatin1String("settings"))) << text.toStdString();
    // Bananas are spoken only in the system audio, so finding the word would mean that the wrong
    // track was heard.
    EXPECT_FALSE(text.contains(QLatin1String("banana"))) << text.toStdString();
    EXPECT_NEAR(applied.front().front().start, 2.0, 0.5);
    EXPECT_EQ(
        generator->state(), SubtitleGenerator::State { SubtitleGenerator::Finished { int(applied.front().size()) } });

    // Listening may be reported many times as it advances, so only the first three states are
    // compared by position.
    ASSERT_GE(states.size(), 4u);
    EXPECT_EQ(states[0],
        SubtitleGenerator::State { (SubtitleGenerator::Working { QStringLiteral("Starting…"), std::nullopt }) });
    EXPECT_EQ(states[1],
        SubtitleGenerator::State {
            (SubtitleGenerator::Working { QStringLiteral("Reading the audio…"), std::nullopt }) });
    EXPECT_EQ(
        states[2], SubtitleGenerator::State { (SubtitleGenerator::Working { QStringLiteral("Listening…"), 0.0 }) });
    EXPECT_TRUE(generator->installedIDs().contains(QStringLiteral("en-US")));
}

// Words are placed by the project as it is when the job ends: a cut made meanwhile moves them with the picture.
TEST_F(SubtitleJobTest, PlacesWordsByTheProjectAsItIsAtTheEnd)
{
    std::vector<Annotation> applied;
    RecordingProject current = project;
    generator->generate([&] { return current; }, [&](std::vector<Annotation> captions) { applied = captions; });
    // The callback reads this variable by reference, so the running job sees the change. With the
    // first second cut away, speech at 2.0 s in the recording plays at 1.0 s.
    current.edits.cuts = CutList { { test::clip(1, 8) } };
    ASSERT_TRUE(waitForEnd());
    ASSERT_FALSE(applied.empty());
    EXPECT_NEAR(applied.front().start, 1.0, 0.5);
}

TEST_F(SubtitleJobTest, SkipsAClipWithoutSoundAndFailsOnTheRecordingsMissingTrack)
{
    const QString clipFile = QDir(project.path(RecordingProject::clipsFolder)).filePath(QStringLiteral("silent.mov"));
    SelfTest::writeSplitVideo(clipFile, QSizeF(64, 48), 0);
    // Adds a second file to the job. Its lack of sound must not cost the recording its captions.
    project.edits.cuts.segments.push_back(test::clip(0, 0.5, 1, QStringLiteral("silent.mov")));
    std::vector<Annotation> applied;
    generator->generate([this] { return project; }, [&](std::vector<Annotation> captions) { applied = captions; });
    ASSERT_TRUE(waitForEnd());
    EXPECT_TRUE(std::holds_alternative<SubtitleGenerator::Finished>(generator->state()));
    EXPECT_FALSE(applied.empty());

    // The recording says it has both channels, but its movie holds one track: the microphone's track 1 is missing.
    const QString oneTrack = QDir(folder.path()).filePath(QStringLiteral("one-track.mov"));
    SelfTest::muxSounds(
        { { QDir(folder.path()).filePath(QStringLiteral("system.aiff")), 0 } }, oneTrack, folder.path());
    // Removed first because the copy below would fail on an existing file.
    QFile::remove(project.path(RecordingProject::captureFile));
    ASSERT_TRUE(QFile::copy(oneTrack, project.path(RecordingProject::captureFile)));
    bool appliedAgain = false;
    generator->generate([this] { return project; }, [&](std::vector<Annotation>) { appliedAgain = true; });
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(generator->state(),
        SubtitleGenerator::State {
            SubtitleGenerator::Failed { QStringLiteral("This recording has no audio on that track.") } });
    // A failed job must not call back, not even with an empty list, which could be taken for a
    // result without captions.
    EXPECT_FALSE(appliedAgain);
}

TEST_F(SubtitleJobTest, ACancelledJobChangesNothingAfterwards)
{
    bool applied = false;
    generator->generate([this] { return project; }, [&](std::vector<Annotation>) { applied = true; });
    // Waits for recognition to begin, so that the cancel interrupts work in progress and not a job
    // that has yet to start.
    ASSERT_TRUE(test::waitTurningEvents([this] { return isListening(generator->state()); }, 60));
    generator->cancel();
    EXPECT_EQ(generator->state(), SubtitleGenerator::State { SubtitleGenerator::Idle {} });
    // Gives the abandoned work time to end and deliver its events; the checks below would
    // otherwise pass before a late result could arrive.
    settle();
    EXPECT_EQ(generator->state(), SubtitleGenerator::State { SubtitleGenerator::Idle {} });
    EXPECT_FALSE(applied);
}

TEST_F(SubtitleJobTest, OnlyTheNewestJobApplies)
{
    std::vector<QString> applied;
    generator->generate(
        [this] { return project; }, [&](std::vector<Annotation>) { applied.push_back(QStringLiteral("first")); });
    generator->cancel();
    generator->generate(
        [this] { return project; }, [&](std::vector<Annotation>) { applied.push_back(QStringLiteral("second")); });
    ASSERT_TRUE(waitForEnd());
    // The first job may outlast the second, so its leftovers are delivered before the list is
    // compared.
    settle();
    EXPECT_EQ(applied, std::vector<QString> { QStringLiteral("second") });
    EXPECT_TRUE(std::holds_alternative<SubtitleGenerator::Finished>(generator->state()));
}

} // namespace
} // namespace tavrin
