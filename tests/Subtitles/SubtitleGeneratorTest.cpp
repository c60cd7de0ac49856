/*
 * Checks the parts of SubtitleGenerator that need no recognition: choosing the audio streams of a
 * project, moving the words of an added track to output time, turning speech stages into progress
 * states, and keeping the language choice in step with the installed models. The first three are
 * called as static functions on hand-made values. The language tests build a generator over a
 * temporary folder of model folders, and the same fixture serves a job that has nothing to hear.
 */
#include "Subtitles/SubtitleGenerator.h"

#include "Shell/Preferences.h"
#include "SubtitleTestKit.h"
#include "TestSupport/EditFixtures.h"
#include "TestSupport/Printers.h"
#include "TestSupport/SpeechModels.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using Listen = SubtitleGenerator::Listen;
using test::clip;

// Used only to form the expected paths; these tests put no movie there.
const QString bundle = QStringLiteral("/projects/Demo.tavrin");

// A stream of the recording itself: the last two fields, which name a clip file or an added track,
// stay empty.
Listen capture(int track)
{
    return { bundle + QStringLiteral("/capture.mov"), track, std::nullopt, std::nullopt };
}

// Each row: the recording's channels, a change of the edit, the preferred channel, and the streams a job takes.
struct ListenCase {
    const char* name;
    bool systemAudio;
    bool microphone;
    // May be left empty, which keeps the project as the fixture function made it.
    std::function<void(RecordingProject&)> edit;
    SubtitleAudioSource preferred;
    // A function of the project, because the ID of an added track is known only once the row's
    // edit has run.
    std::function<std::vector<Listen>(const RecordingProject&)> expected;
};

// GoogleTest finds this by its name and argument types, and then shows the row's name in failures
// instead of its raw bytes.
void PrintTo(const ListenCase& row, std::ostream* out)
{
    *out << row.name;
}

class SubtitleListens : public ::testing::TestWithParam<ListenCase> { };

TEST_P(SubtitleListens, TakeTheExpectedStreams)
{
    const ListenCase& row = GetParam();
    RecordingProject project = test::project(bundle, test::metadata(row.systemAudio, row.microphone));
    // Calling an empty std::function throws, so rows without an edit are skipped here.
    if (row.edit)
        row.edit(project);
    EXPECT_EQ(SubtitleGenerator::listens(project, row.preferred), row.expected(project)) << row.name;
}

// Track numbers depend on what was recorded: with both channels, system audio is track 0 and the
// microphone track 1, but a channel recorded alone is track 0. The preference decides only when
// both can be used; a muted microphone gives way to system audio, and a lone channel is taken
// whatever is preferred.
INSTANTIATE_TEST_SUITE_P(Table, SubtitleListens,
    ::testing::Values(ListenCase { "both tracks, microphone preferred", true, true, {}, SubtitleAudioSource::microphone,
                          [](const RecordingProject&) { return std::vector { capture(1) }; } },
        ListenCase { "both tracks, system audio preferred", true, true, {}, SubtitleAudioSource::systemAudio,
            [](const RecordingProject&) { return std::vector { capture(0) }; } },
        ListenCase { "muted microphone", true, true,
            [](RecordingProject& p) { p.edits.audio.microphone.isMuted = true; }, SubtitleAudioSource::microphone,
            [](const RecordingProject&) { return std::vector { capture(0) }; } },
        ListenCase { "removed microphone only", false, true,
            [](RecordingProject& p) { p.edits.audio.microphone.isRemoved = true; }, SubtitleAudioSource::microphone,
            [](const RecordingProject&) { return std::vector<Listen> {}; } },
        ListenCase { "system audio only", true, false, {}, SubtitleAudioSource::microphone,
            [](const RecordingProject&) { return std::vector { capture(0) }; } },
        ListenCase { "microphone only", false, true, {}, SubtitleAudioSource::systemAudio,
            [](const RecordingProject&) { return std::vector { capture(0) }; } },
        ListenCase { "no recording clip", true, true,
            [](RecordingProject& p) { p.edits.cuts = CutList { { clip(0, 2, 1, QStringLiteral("a.mov")) } }; },
            SubtitleAudioSource::microphone,
            [](const RecordingProject&) {
                // The cuts no longer use the recording, so neither of its channels is listened to,
                // though both exist.
                return std::vector { Listen {
                    bundle + QStringLiteral("/clips/a.mov"), 0, QStringLiteral("a.mov"), std::nullopt } };
            } },
        ListenCase { "one stream a clip file", false, false,
            [](RecordingProject& p) {
                p.edits.cuts.segments.push_back(clip(0, 2, 1, QStringLiteral("a.mov")));
                p.edits.cuts.segments.push_back(clip(1, 3, 1, QStringLiteral("b.mov")));
                // The second use of a.mov has another range and speed, yet adds no stream: each
                // file is heard once, in the order of first use.
                p.edits.cuts.segments.push_back(clip(3, 4, 2, QStringLiteral("a.mov")));
            },
            SubtitleAudioSource::microphone,
            [](const RecordingProject&) {
                return std::vector {
                    Listen { bundle + QStringLiteral("/clips/a.mov"), 0, QStringLiteral("a.mov"), std::nullopt },
                    Listen { bundle + QStringLiteral("/clips/b.mov"), 0, QStringLiteral("b.mov"), std::nullopt },
                };
            } },
        ListenCase { "narration, muted and empty tracks", false, true,
            [](RecordingProject& p) {
                p.edits.audio.added = { test::track(10, 5, QStringLiteral("take.m4a")),
                    test::track(1, 2, QStringLiteral("muted.m4a")), test::track(4, 0, QStringLiteral("empty.m4a")) };
                // Muted after the list is built; with a length of 2 s, only the muting can exclude
                // this track.
                p.edits.audio.added[1].isMuted = true;
            },
            SubtitleAudioSource::microphone,
            [](const RecordingProject& p) {
                // The recording comes before the added tracks. The narration is identified by its
                // track ID and not by a clip name, and the muted track and the one of zero length
                // are left out.
                return std::vector { capture(0),
                    Listen { bundle + QStringLiteral("/audio/take.m4a"), 0, std::nullopt, p.edits.audio.added[0].id } };
            } }),
    [](const ::testing::TestParamInfo<ListenCase>& info) { return test::caseName(info.param.name); });

// A narration placed at output 10 s from file time 2 s for 5 s plays its file from 2 s to 7 s, 8 s later.
TEST(SubtitleGenerator, PlacesTheWordsOfAnAddedTrackWhereItPlays)
{
    AudioTrack narration = test::track(10, 5);
    narration.sourceStart = 2;
    // The file plays from 2 s to 7 s. The first word ends at 1.9 s and the last starts at 8.0 s,
    // so both fall outside, while "edge" overlaps the start and is kept.
    const std::vector<SpokenWord> heard { { QStringLiteral("before"), 1.0, 1.9, {} },
        { QStringLiteral("edge"), 1.8, 2.2, {} }, { QStringLiteral("said"), 3.0, 3.4, {} },
        { QStringLiteral("after"), 8.0, 8.4, {} } };
    const std::vector<SpokenWord> placed = SubtitleGenerator::placedWords(heard, narration);
    ASSERT_EQ(placed.size(), 2u);
    // The shift is 10 - 2 = 8 s, so 1.8 s becomes 9.8 s. The word keeps its full length and is not
    // trimmed to the track's start at 10 s.
    EXPECT_EQ(placed[0], (SpokenWord { QStringLiteral("edge"), 9.8, 10.2, std::nullopt }));
    EXPECT_EQ(placed[1].text, QStringLiteral("said"));
    EXPECT_DOUBLE_EQ(placed[1].start, 11.0);
    EXPECT_DOUBLE_EQ(placed[1].end, 11.4);

    // A track of no length plays none of its file, so every word is dropped.
    narration.duration = 0;
    EXPECT_TRUE(SubtitleGenerator::placedWords(heard, narration).empty());
}

TEST(SubtitleGenerator, ReportsEachStageAsAWorkingState)
{
    using Kind = SpeechStage::Kind;
    struct Row {
        SpeechStage stage;
        int index;
        int count;
        SubtitleGenerator::Working expected;
    };
    const QString english = QStringLiteral("English (United States)");
    // Each expected progress equals (index + stage fraction) / count: reading the second of four
    // streams gives (1 + 0) / 4 = 0.25, and half of the second of three gives (1 + 0.5) / 3 = 0.5.
    // Reading the first stream is the exception, with no progress instead of 0.
    const Row rows[] = {
        { { Kind::downloadingModel, 0.25 }, 0, 1,
            { QStringLiteral("Downloading the English (United States) speech model…"), 0.25 } },
        { { Kind::preparingAudio, 0 }, 0, 1, { QStringLiteral("Reading the audio…"), std::nullopt } },
        { { Kind::preparingAudio, 0 }, 1, 4, { QStringLiteral("Reading the audio…"), 0.25 } },
        { { Kind::listening, 0 }, 0, 1, { QStringLiteral("Listening…"), 0.0 } },
        { { Kind::listening, 0.5 }, 1, 3, { QStringLiteral("Listening…"), 0.5 } },
        { { Kind::listening, 1 }, 2, 3, { QStringLiteral("Listening…"), 1.0 } },
    };
    for (const Row& row : rows) {
        const SubtitleGenerator::Working made
            = SubtitleGenerator::workingState(row.stage, row.index, row.count, english);
        EXPECT_EQ(made.message, row.expected.message);
        // Has to stop the test on a mismatch, since the expected value is dereferenced below after
        // checking only the made one.
        ASSERT_EQ(made.progress.has_value(), row.expected.progress.has_value()) << row.expected.message.toStdString();
        if (made.progress) {
            EXPECT_DOUBLE_EQ(*made.progress, *row.expected.progress);
        }
    }
}

class SubtitleGeneratorLocales : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // The folders have lowercase names, while the generator is expected to report IDs such as
        // en-US.
        test::writeSpeechModelFolder(QDir(folder.path()).filePath(QStringLiteral("models")),
            { QStringLiteral("en-us"), QStringLiteral("en-gb"), QStringLiteral("de-de") });
        SpeechTranscription::setModelFolder(QDir(folder.path()).filePath(QStringLiteral("models")));
    }
    // The model folder is set through a static call and so outlasts the fixture; it is reset here,
    // before the temporary folder is deleted.
    void TearDown() override { SpeechTranscription::setModelFolder({}); }

    QTemporaryDir folder;
};

TEST_F(SubtitleGeneratorLocales, LoadsTheInstalledLanguagesOnce)
{
    Preferences preferences(QDir(folder.path()).filePath(QStringLiteral("prefs.conf")));
    // A stored language without a model in the folder, which forces load to choose another.
    preferences.setSubtitleLocaleID(QStringLiteral("fr-FR"));
    SubtitleGenerator generator(preferences);
    EXPECT_EQ(generator.localeID(), QStringLiteral("fr-FR"));
    generator.load();
    const std::vector<SubtitleGenerator::Locale> expected { { QStringLiteral("de-DE"),
                                                                QStringLiteral("German (Germany)") },
        { QStringLiteral("en-GB"), QStringLiteral("English (United Kingdom)") },
        { QStringLiteral("en-US"), QStringLiteral("English (United States)") } };
    // The order follows the displayed names, so both English entries precede German, although
    // de-DE would come first by ID.
    EXPECT_EQ(generator.locales(), (std::vector<SubtitleGenerator::Locale> { expected[1], expected[2], expected[0] }));
    EXPECT_EQ(generator.installedIDs(),
        (QSet<QString> { QStringLiteral("de-DE"), QStringLiteral("en-GB"), QStringLiteral("en-US") }));
    // French is not offered: the language of the user's locale when there is one, else the first.
    EXPECT_NE(generator.localeID(), QStringLiteral("fr-FR"));
    // The replacement is also written back, so the stored choice does not keep naming a language
    // that is not offered.
    EXPECT_EQ(preferences.subtitleLocaleID(), generator.localeID());

    generator.setLocaleID(QStringLiteral("de-DE"));
    EXPECT_EQ(preferences.subtitleLocaleID(), QStringLiteral("de-DE"));
    // Loading again must keep a choice that is installed, not replace it as it did with French.
    generator.load();
    EXPECT_EQ(generator.localeID(), QStringLiteral("de-DE"));
    // An empty ID is ignored and leaves the stored language as it was.
    generator.setLocaleID(QString());
    EXPECT_EQ(preferences.subtitleLocaleID(), QStringLiteral("de-DE"));
}

TEST_F(SubtitleGeneratorLocales, DoesNothingWithNothingToListenTo)
{
    Preferences preferences(QDir(folder.path()).filePath(QStringLiteral("prefs.conf")));
    SubtitleGenerator generator(preferences);
    // Neither channel was recorded, so the job has no stream to take.
    const RecordingProject silent = test::project(bundle, test::metadata(false, false));
    bool applied = false;
    generator.generate([&] { return silent; }, [&](std::vector<Annotation>) { applied = true; });
    // Checked without turning the event loop: generate itself must leave the state idle, with no
    // Working state left behind.
    EXPECT_EQ(generator.state(), SubtitleGenerator::State { SubtitleGenerator::Idle {} });
    EXPECT_FALSE(applied);
    // Cancelling when no job runs must leave the state idle too.
    generator.cancel();
    EXPECT_EQ(generator.state(), SubtitleGenerator::State { SubtitleGenerator::Idle {} });
}

} // namespace
} // namespace tavrin
