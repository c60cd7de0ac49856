/*
 * Measures the pitch, level, length and placing of exported sound, first in the raw samples from
 * the mixer, then in a finished MP4. Projects are built from synthetic tones, so an expected level
 * follows from the tone's amplitude and the gain applied. The muxer tests reuse the same project
 * helpers and watch the destination folder, checking that an earlier export survives until a new
 * one is complete. Writing follows a fixed order: prepare the sound with the muxer, start the
 * muxer, start and finish the sound, finish the muxer.
 */
#include "Export/AudioMixer.h"
#include "Export/ExportAudio.h"
#include "Composition/ExportFailure.h"
#include "Export/ExportMuxer.h"
#include "Project/ExportSettings.h"
#include "Platform/Media/MediaProbe.h"
#include "TestSupport/DecodedMedia.h"
#include "TestSupport/Printers.h"
#include "TestSupport/ProjectBundles.h"
#include "TestSupport/TestFiles.h"
#include "TestSupport/Tones.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using namespace test;

class ExportSoundTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return m_folder.filePath(name); }

    // A project over a capture.mov of `seconds` with the given tones: system audio first, then microphone.
    RecordingProject captureProject(double seconds, const std::vector<double>& tones, double amplitude = 0.5)
    {
        // One tone gives the project system audio, a second one a microphone as well. With no
        // tones the movie is still written, with a picture and no sound.
        RecordingProject project
            = makeProject(path(QStringLiteral("p.tavrin")), seconds, !tones.empty(), tones.size() > 1);
        writeToneMovie(project.path(RecordingProject::captureFile), seconds, tones, amplitude);
        return project;
    }

    // Adds a mono WAV file of tones as an added track playing from `start`, `sourceStart` into the file, to its
    // end.
    static void addSoundFile(RecordingProject& project, const QString& name, const std::vector<TonePiece>& tones,
        double start, double sourceStart = 0, double amplitude = 0.5, int sampleRate = 48000)
    {
        writeMonoWav(QDir(project.path(RecordingProject::audioFolder)).filePath(name), tones, amplitude, sampleRate);
        AudioTrack track;
        // The track holds the bare file name, while the file itself lies in the project's audio
        // folder.
        track.source = name;
        track.label = name;
        track.start = start;
        track.sourceStart = sourceStart;
        project.edits.audio.added.push_back(track);
    }

    static Sound mixAll(AudioMixer& mixer)
    {
        Sound sound;
        sound.left.resize(std::size_t(mixer.sampleCount()));
        sound.right.resize(std::size_t(mixer.sampleCount()));
        std::size_t at = 0;
        // Reads blocks of up to 1000 samples until the mixer returns 0. The buffers are sized from
        // sampleCount(), and the check after the loop makes sure that the mixer delivered as many
        // samples as it announced.
        while (const int n = mixer.read(sound.left.data() + at, sound.right.data() + at, 1000))
            at += std::size_t(n);
        EXPECT_EQ(at, sound.left.size());
        return sound;
    }

    // Mixes without export settings: the null argument stands where they would go, so these tests
    // see the tracks at the levels the project gives them.
    static Sound mixOf(const RecordingProject& project)
    {
        const CutComposition composition = CutComposition::makeNow(project);
        AudioMixer mixer(composition, CutComposition::audioMix(project, composition, nullptr));
        return mixAll(mixer);
    }

    static ExportSettings settingsWith(bool includeAudio, double systemGain, double microphoneGain)
    {
        ExportSettings settings = ExportSettings::defaultSettings();
        settings.includeAudio = includeAudio;
        settings.systemAudioGain = systemGain;
        settings.microphoneGain = microphoneGain;
        return settings;
    }

    // gtest builds a new fixture for every test, so tests share no files, and the folder is
    // deleted with its fixture.
    QTemporaryDir m_folder;
};

TEST_F(ExportSoundTest, SpeedChangesKeepThePitchAndTheWholeSource)
{
    // 3 and 0.4 are beyond one atempo stage's 0.5 … 2 and need a chain.
    for (const double speed : { 2.0, 3.0, 0.4 }) {
        SCOPED_TRACE(speed);
        RecordingProject project = captureProject(2, { 440 });
        project.edits.cuts.segments.front().speed = speed;
        const Sound sound = mixOf(project);

        const double length = 2 / speed;
        // At speed 3 the 2 s source lasts 0.667 s, or 32000 samples; at 0.4 it lasts 5 s, or
        // 240000.
        EXPECT_EQ(sound.left.size(), std::size_t(std::llround(length * 48000)));
        // Playing samples faster without correction would raise the pitch too: 440 Hz at double
        // speed would be found at 880 Hz.
        EXPECT_NEAR(peakFrequency(sound.left, 0.1 * length, 0.9 * length), 440, 3);
        EXPECT_NEAR(toneLevel(sound.left, 440, 0.1 * length, 0.9 * length), 0.5, 0.08);
        // Sound to the end: the whole source range was played, not cut off at the new length.
        EXPECT_GT(rms(sound.right, 0.85 * length, 0.97 * length), 0.25);
    }
}

TEST_F(ExportSoundTest, ALoneTrackAtFullVolumeKeepsItsLevel)
{
    struct Case {
        const char* name;
        bool addedMonoFile; // else the capture's own stereo sound
        int sampleRate;
    };
    for (const Case& c :
        { Case { "capture stereo 48 kHz", false, 48000 }, Case { "mono file 44.1 kHz", true, 44100 } }) {
        SCOPED_TRACE(c.name);
        // Both rounds use the same project path, so the first round's files have to go before the
        // second project is made there.
        QDir(path(QStringLiteral("p.tavrin"))).removeRecursively();
        RecordingProject project = captureProject(1, c.addedMonoFile ? std::vector<double> {} : std::vector { 440.0 });
        if (c.addedMonoFile)
            addSoundFile(project, QStringLiteral("tone.wav"), { { 440, 1 } }, 0, 0, 0.5, c.sampleRate);
        const Sound sound = mixOf(project);

        // One second gives 48000 samples in both cases, so the 44.1 kHz file has to be resampled
        // to the mixer's rate.
        ASSERT_EQ(sound.left.size(), 48000u);
        // The narrow tolerance pins the mono case to full level on both sides: spreading it at
        // equal power would leave 0.5 / √2, about 0.354, in each channel.
        EXPECT_NEAR(toneLevel(sound.left, 440, 0.1, 0.9), 0.5, 0.01);
        EXPECT_NEAR(toneLevel(sound.right, 440, 0.1, 0.9), 0.5, 0.01);
        EXPECT_NEAR(peakFrequency(sound.right, 0.1, 0.9), 440, 1);
    }
}

TEST_F(ExportSoundTest, SoundPlaysFromItsSourceStartAtItsPlaceWithSilenceAround)
{
    // 440 Hz for 0.7 s, then 660 Hz for 0.5 s; played from 0.7 s into the file at output time 1.
    RecordingProject project = captureProject(2, {});
    // The file lasts 1.2 s, so starting 0.7 s into it leaves 0.5 s of 660 Hz, heard from 1.0 s to
    // 1.5 s of the output.
    addSoundFile(project, QStringLiteral("late.wav"), { { 440, 0.7 }, { 660, 0.5 } }, 1.0, 0.7);
    const Sound sound = mixOf(project);

    ASSERT_EQ(sound.left.size(), 96000u);
    // Compared with exactly 0: the gaps must be digital silence, not merely quiet. The window ends
    // 1 ms, or 48 samples, before the sound begins.
    EXPECT_EQ(rms(sound.left, 0, 0.999), 0);
    EXPECT_NEAR(rms(sound.left, 1.01, 1.49), 0.5 / std::sqrt(2.0), 0.01);
    EXPECT_EQ(rms(sound.left, 1.501, 2.0), 0);
    // Finding 660 Hz from the first moment, and next to no 440 Hz below, shows that the source
    // offset was applied; ignoring it would play the 440 Hz part first.
    EXPECT_NEAR(peakFrequency(sound.left, 1.0, 1.1), 660, 2);
    EXPECT_LT(toneLevel(sound.left, 440, 1.0, 1.5), 0.01);
}

TEST_F(ExportSoundTest, WritesAacOfTheWholeEditWithTheMicrophoneGainOnTheMicrophoneOnly)
{
    // System audio 440 Hz, microphone 1000 Hz, an added file 660 Hz: all at 0.2, so the sum stays unclipped.
    RecordingProject project = captureProject(2, { 440, 1000 }, 0.2);
    addSoundFile(project, QStringLiteral("music.wav"), { { 660, 2 } }, 0, 0, 0.2);
    const CutComposition composition = CutComposition::makeNow(project);
    const QString destination = path(QStringLiteral("out.mp4"));
    {
        ExportMuxer muxer(destination);
        // System gain 1 and microphone gain 0.5 should leave 440 Hz at 0.2, halve 1000 Hz to 0.1
        // and not touch the added 660 Hz. The sound is prepared before the muxer starts because an
        // MP4 writer has to know its streams when it writes the header.
        auto audio = ExportAudio::prepare(project, composition, settingsWith(true, 1, 0.5), muxer);
        ASSERT_TRUE(audio);
        muxer.start();
        audio->start();
        audio->finish();
        muxer.finish();
    }

    // With moov ahead of the media data a player can start before it has the whole file. Boxes
    // after the third are not compared.
    EXPECT_EQ(topLevelBoxes(destination).mid(0, 3), (QStringList { "ftyp", "moov", "free" }))
        << "the index leads the file";
    const MediaProbe probe = MediaProbe::of(destination);
    ASSERT_EQ(probe.audioTrackCount(), 1);
    const MediaStreamInfo& stream = *probe.audioTrack(0);
    EXPECT_EQ(stream.codecName, QStringLiteral("aac"));
    EXPECT_EQ(stream.sampleRate, 48000);
    EXPECT_EQ(stream.channelCount, 2);
    // AAC works in blocks of 1024 samples, about 21 ms at 48 kHz, so the length can differ
    // slightly from 2 s.
    EXPECT_NEAR(stream.duration, 2.0, 0.05);

    const Sound sound = soundOfFile(destination);
    EXPECT_NEAR(sound.seconds(), 2.0, 0.05);
    EXPECT_NEAR(toneLevel(sound.left, 440, 0.2, 1.8), 0.2, 0.02);
    EXPECT_NEAR(toneLevel(sound.left, 1000, 0.2, 1.8), 0.1, 0.02);
    EXPECT_NEAR(toneLevel(sound.right, 660, 0.2, 1.8), 0.2, 0.02);
}

TEST_F(ExportSoundTest, NoSoundToWriteAddsNoStream)
{
    // The two cases separate the reasons for having no sound: the project has some but the
    // settings leave it out, or the settings ask for it but no track plays. Either way prepare
    // must return nothing.
    struct Case {
        const char* name;
        bool captureSound;
        bool includeAudio;
    };
    for (const Case& c : { Case { "sound left out", true, false }, Case { "nothing plays", false, true } }) {
        SCOPED_TRACE(c.name);
        QDir(path(QStringLiteral("p.tavrin"))).removeRecursively();
        const RecordingProject project
            = captureProject(1, c.captureSound ? std::vector { 440.0 } : std::vector<double> {});
        const CutComposition composition = CutComposition::makeNow(project);
        ExportMuxer muxer(path(QStringLiteral("none.mp4")));
        EXPECT_FALSE(ExportAudio::prepare(project, composition, settingsWith(c.includeAudio, 1, 1), muxer));
    }
}

// Starts every test with a file already at the destination, so that replacing it too early, or
// leaving a temporary file beside it, shows up.
class ExportMuxerTest : public ExportSoundTest {
protected:
    void SetUp() override
    {
        m_project = captureProject(3, { 440 });
        m_composition = CutComposition::makeNow(m_project);
        m_destination = path(QStringLiteral("movie.mp4"));
        // Known text rather than a movie: comparing bytes proves that it is untouched, and probing
        // a real duration later proves that it was replaced.
        writeEarlierExport(m_destination);
    }

    QByteArray destinationBytes() const { return fileBytes(m_destination); }
    // Project folders are filtered out, so what remains is the destination and whatever a muxer
    // has left beside it.
    QStringList leftovers() const { return entriesBesideProjects(m_folder.path()); }

    RecordingProject m_project;
    CutComposition m_composition;
    QString m_destination;
};

TEST_F(ExportMuxerTest, ReplacesTheDestinationOnlyWhenFinished)
{
    {
        ExportMuxer muxer(m_destination);
        auto audio = ExportAudio::prepare(m_project, m_composition, settingsWith(true, 1, 1), muxer);
        ASSERT_TRUE(audio);
        muxer.start();
        EXPECT_EQ(leftovers().size(), 2); // the destination and the file being written beside it
        // The sound runs ahead of a picture that never comes; cancelling must not wait for it.
        audio->start();
        audio->cancel();
        // Discarding comes after the sound is cancelled, so that nothing is still producing
        // samples for a file that is being dropped.
        muxer.discard();
    }
    EXPECT_EQ(destinationBytes(), QByteArray("an earlier export"));
    EXPECT_EQ(leftovers(), QStringList { QStringLiteral("movie.mp4") });

    {
        // A second export to the same path, after the discarded one, must succeed. Its 3 s can
        // come from the new movie alone, as the earlier export was plain text.
        ExportMuxer muxer(m_destination);
        auto audio = ExportAudio::prepare(m_project, m_composition, settingsWith(true, 1, 1), muxer);
        muxer.start();
        audio->start();
        audio->finish();
        muxer.finish();
    }
    EXPECT_EQ(leftovers(), QStringList { QStringLiteral("movie.mp4") });
    EXPECT_NEAR(MediaProbe::of(m_destination).duration, 3.0, 0.05);
}

TEST_F(ExportMuxerTest, FailuresLeaveTheDestinationAndNoTemporaryFile)
{
    const QString missingFolder = path(QStringLiteral("gone/movie.mp4"));
    try {
        // The folder "gone" is never created, so the constructor itself has to throw; reaching the
        // next line is the failure.
        ExportMuxer muxer(missingFolder);
        ADD_FAILURE() << "a muxer in a missing folder";
    } catch (const ExportFailure& failure) {
        EXPECT_EQ(failure.kind(), ExportFailure::Kind::WriterSetup);
        EXPECT_TRUE(failure.message().startsWith(
            QStringLiteral("Could not start the export in “%1”: ").arg(QFileInfo(missingFolder).absolutePath())))
            << failure.message().toStdString();
    }

    // The file cannot take the finished movie's place: its name is now a folder with something in it.
    const QString blocked = path(QStringLiteral("blocked.mp4"));
    try {
        ExportMuxer muxer(blocked);
        auto audio = ExportAudio::prepare(m_project, m_composition, settingsWith(true, 1, 1), muxer);
        muxer.start();
        audio->start();
        audio->finish();
        // The folder appears after the sound is complete and before the muxer finishes, so that
        // putting the file in place is the step that fails. Made any earlier, it could have
        // stopped the export at its setup and tested something else.
        ASSERT_TRUE(QDir().mkpath(blocked + QStringLiteral("/inside")));
        muxer.finish();
        ADD_FAILURE() << "renamed over a folder";
    } catch (const ExportFailure& failure) {
        EXPECT_EQ(failure.kind(), ExportFailure::Kind::WriteFailed);
        EXPECT_TRUE(failure.message().startsWith(QStringLiteral("Could not finish the export: ")))
            << failure.message().toStdString();
    }
    // Here blocked.mp4 is the folder made above. A third name would be the temporary file, which
    // has to be gone after a failed finish too.
    EXPECT_EQ(leftovers(), (QStringList { QStringLiteral("blocked.mp4"), QStringLiteral("movie.mp4") }));
    EXPECT_EQ(destinationBytes(), QByteArray("an earlier export"));
}

} // namespace
} // namespace tavrin
