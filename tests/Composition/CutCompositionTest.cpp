#include "CompositionFixture.h"

#include "Composition/CutComposition.h"
#include "Project/ExportSettings.h"
#include "Composition/MediaFacts.h"
#include "TestSupport/EditFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace tavrin;
using namespace tavrin::comptest;
using tavrin::test::clip;

namespace {

// The movies every case draws from, written once: a 4 s capture with system audio and microphone (fragmented,
// as recorded), inserted clips with and without sound, a clip without picture, an added sound file of 2 s and
// a 3 s camera movie.
class CutCompositionTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_media = new QTemporaryDir;
        ASSERT_TRUE(s_media->isValid());
        writeMovie(media("capture.mov"), {.frameCount = 120, .fragmented = true, .tones = {440, 1000}});
        writeMovie(media("clip.mov"), {.frameCount = 30, .firstIndex = 300, .tones = {660}});
        writeMovie(media("silent.mov"), {.frameCount = 30, .firstIndex = 300});
        writeMovie(media("soundonly.mov"), {.frameCount = 0, .tones = {660}, .seconds = 1});
        writeMovie(media("voice.mov"), {.frameCount = 0, .tones = {550}, .seconds = 2});
        writeMovie(media("camera.mov"), {.frameCount = 90, .firstIndex = 200, .fragmented = true});
    }
    static void TearDownTestSuite()
    {
        delete s_media;
        s_media = nullptr;
    }

    static QString media(const char* name) { return QDir(s_media->path()).filePath(QString::fromLatin1(name)); }

    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }

    // A project over the 4 s capture (system audio and microphone) whose bundle holds the named movies: the
    // capture and camera under their own names, clips under "clips", sound files under "audio".
    RecordingProject project(const QStringList& capture = {"capture.mov"}, const QStringList& clips = {},
                             const QStringList& audio = {}, const QStringList& camera = {})
    {
        const QString folder = m_folder.filePath(QStringLiteral("p%1.tavrin").arg(m_count++));
        RecordingProject p = makeProject(folder, 4, true, true);
        const auto copy = [&](const QStringList& names, const QString& into) {
            for (const QString& name : names)
                QFile::copy(media(name.toLatin1().constData()), QDir(folder).filePath(into + name));
        };
        for (const QString& name : capture)
            QFile::copy(media(name.toLatin1().constData()), p.path(RecordingProject::captureFile));
        for (const QString& name : camera)
            QFile::copy(media(name.toLatin1().constData()), p.path(RecordingProject::cameraFile));
        copy(clips, QStringLiteral("clips/"));
        copy(audio, QStringLiteral("audio/"));
        p.metadata.hasCamera = !camera.isEmpty();
        return p;
    }

    static AudioTrack added(double start, double sourceStart, double duration)
    {
        AudioTrack track;
        track.source = QStringLiteral("voice.mov");
        track.label = QStringLiteral("Voice");
        track.start = start;
        track.sourceStart = sourceStart;
        track.duration = duration;
        return track;
    }

    static inline QTemporaryDir* s_media = nullptr;
    QTemporaryDir m_folder;
    int m_count = 0;
};

struct Span {
    QString file; // file name only
    int stream;
    MediaTicks sourceStart, sourceLength, outputStart, outputLength;
    bool operator==(const Span&) const = default;
};

std::vector<Span> spans(const std::vector<CompositionSegment>& segments)
{
    std::vector<Span> result;
    for (const CompositionSegment& s : segments)
        result.push_back({QFileInfo(s.file).fileName(), s.stream, s.sourceStart, s.sourceLength.value_or(-1),
                          s.outputStart, s.outputLength.value_or(-1)});
    return result;
}

void PrintTo(const Span& s, std::ostream* out)
{
    *out << s.file.toStdString() << "#" << s.stream << " src " << s.sourceStart << "+" << s.sourceLength << " out "
         << s.outputStart << "+" << s.outputLength;
}

constexpr MediaTicks sec(double seconds)
{
    return MediaTicks(seconds * kTicksPerSecond + (seconds >= 0 ? 0.5 : -0.5));
}

} // namespace

// The untouched recording plays capture.mov itself, without opening it; each edit that matters leads to a
// composition of clips instead.
TEST_F(CutCompositionTest, CaptureMoviePlaysWholeUntilTheEditMatters)
{
    struct Case {
        const char* name;
        std::function<void(RecordingProject&)> edit;
        bool whole;
    };
    const std::vector<Case> cases{
        {"fresh recording", [](RecordingProject&) {}, true},
        {"end trimmed by 0.005 s", [](RecordingProject& p) { p.edits.cuts.segments[0].end = 3.995; }, true},
        {"end trimmed by 0.02 s", [](RecordingProject& p) { p.edits.cuts.segments[0].end = 3.98; }, false},
        {"speed 2", [](RecordingProject& p) { p.edits.cuts.segments[0].speed = 2; }, false},
        {"split in two", [](RecordingProject& p) { p.edits.cuts.split(2); }, false},
        {"clip from a file", [](RecordingProject& p) { p.edits.cuts.segments[0].source = "clip.mov"; }, false},
        {"system audio muted", [](RecordingProject& p) { p.edits.audio.systemAudio.isMuted = true; }, false},
        {"microphone removed", [](RecordingProject& p) { p.edits.audio.microphone.isRemoved = true; }, false},
        {"microphone gain 0.5", [](RecordingProject& p) { p.edits.audio.microphone.gain = 0.5; }, false},
        {"added track", [](RecordingProject& p) { p.edits.audio.added.push_back(added(0, 0, 0)); }, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        RecordingProject p = project({"capture.mov"}, {"clip.mov"}, {"voice.mov"});
        row.edit(p);
        const CutComposition composition = CutComposition::makeNow(p);
        EXPECT_EQ(composition.isCaptureMovie, row.whole);
        ASSERT_FALSE(composition.video.empty());
        EXPECT_EQ(composition.video[0].isOpenEnded(), row.whole);
    }

    // Nothing is read for the whole movie: a bundle without capture.mov still gives the composition (its reader
    // reports the missing file), while a composition of clips fails on it.
    RecordingProject missing = project({});
    const CutComposition whole = CutComposition::makeNow(missing);
    EXPECT_TRUE(whole.isCaptureMovie);
    EXPECT_EQ(whole.duration, sec(4));
    ASSERT_EQ(whole.audio.size(), 2u);
    EXPECT_EQ(spans(whole.audio[1].segments), (std::vector<Span>{{"capture.mov", 1, 0, -1, 0, -1}}));
    missing.edits.cuts.segments[0].speed = 2;
    EXPECT_EQ(failureOf([&] { CutComposition::makeNow(missing); }), "That file could not be found.");
}

// Clips lie end to end at their speeds, in whole ticks; clips of no length or without picture take no time.
TEST_F(CutCompositionTest, ClipsLieEndToEndAtTheirSpeeds)
{
    struct Case {
        const char* name;
        std::vector<ClipSegment> clips;
        std::vector<Span> video;
        MediaTicks duration;
    };
    const std::vector<Case> cases{
        {"3 s at 0.5x and 6 s at 4x (of a 4 s capture, the second clip from the clip file)",
         {clip(0, 3, 0.5), clip(0, 6, 4, "clip.mov")},
         {{"capture.mov", 0, 0, sec(3), 0, sec(6)}, {"clip.mov", 0, 0, sec(6), sec(6), sec(1.5)}},
         sec(7.5)},
        {"speed 0 counts as 0.01", {clip(1, 2, 0)}, {{"capture.mov", 0, sec(1), sec(1), 0, sec(100)}}, sec(100)},
        {"negative speed too", {clip(1, 2, -3)}, {{"capture.mov", 0, sec(1), sec(1), 0, sec(100)}}, sec(100)},
        {"a clip ending before it starts adds nothing",
         {clip(2, 1), clip(0, 1)},
         {{"capture.mov", 0, 0, sec(1), 0, sec(1)}},
         sec(1)},
        {"a clip without picture adds nothing",
         {clip(0, 1), clip(0, 1, 1, "soundonly.mov"), clip(3, 4, 2)},
         {{"capture.mov", 0, 0, sec(1), 0, sec(1)}, {"capture.mov", 0, sec(3), sec(1), sec(1), sec(0.5)}},
         sec(1.5)},
        {"halves of a split meet exactly",
         {clip(0, 1.0 / 3), clip(1.0 / 3, 2, 1.5)},
         {{"capture.mov", 0, 0, 20000, 0, 20000}, {"capture.mov", 0, 20000, 100000, 20000, 66667}},
         86667},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        RecordingProject p = project({"capture.mov"}, {"clip.mov", "soundonly.mov"});
        p.edits.cuts.segments = row.clips;
        const CutComposition composition = CutComposition::makeNow(p);
        EXPECT_FALSE(composition.isCaptureMovie);
        EXPECT_EQ(spans(composition.video), row.video);
        EXPECT_EQ(composition.duration, row.duration);
    }
}

// The sound follows the audio plans: one track per plan in plan order; the captured channels take the
// recording's clips from their own track positions, the inserted clips' sound shares one track.
TEST_F(CutCompositionTest, SoundTracksFollowTheAudioPlans)
{
    RecordingProject p = project({"capture.mov"}, {"clip.mov", "silent.mov"});
    p.edits.cuts.segments = {clip(0, 1), clip(0, 1, 2, "clip.mov"), clip(0, 1, 1, "silent.mov"), clip(2, 3)};
    p.edits.audio.systemAudio.isRemoved = true;

    const CutComposition composition = CutComposition::makeNow(p);
    ASSERT_EQ(composition.audio.size(), 2u);
    // The microphone is still audio track 1 of capture.mov; track 0 (system audio) is never used.
    const auto* microphone = std::get_if<AudioPlan::Capture>(&composition.audio[0].plan.kind);
    ASSERT_TRUE(microphone);
    EXPECT_EQ(microphone->channel, CaptureChannel::microphone);
    EXPECT_EQ(spans(composition.audio[0].segments),
              (std::vector<Span>{{"capture.mov", 1, 0, sec(1), 0, sec(1)},
                                 {"capture.mov", 1, sec(2), sec(1), sec(2.5), sec(1)}}));
    EXPECT_TRUE(std::holds_alternative<AudioPlan::Clips>(composition.audio[1].plan.kind));
    EXPECT_EQ(spans(composition.audio[1].segments),
              (std::vector<Span>{{"clip.mov", 0, 0, sec(1), sec(1), sec(0.5)}}));

    // Inserted clips without sound make no clips track at all.
    p.edits.cuts.segments = {clip(0, 1), clip(0, 1, 1, "silent.mov")};
    const CutComposition silent = CutComposition::makeNow(p);
    ASSERT_EQ(silent.audio.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<AudioPlan::Capture>(silent.audio[0].plan.kind));
}

// Added sound is laid out after the clips: it starts at 0 at the earliest, is cut at the end of the picture,
// and is left out when too little of it remains.
TEST_F(CutCompositionTest, AddedSoundIsClippedToThePicture)
{
    struct Case {
        const char* name;
        AudioTrack track;
        std::vector<Span> expected; // empty: the track has a plan but no sound
    };
    const std::vector<Case> cases{
        {"inside", added(1, 0.5, 1), {{"voice.mov", 0, sec(0.5), sec(1), sec(1), sec(1)}}},
        {"starting at -2 s plays from 0 at its offset", added(-2, 0.25, 1), {{"voice.mov", 0, sec(0.25), sec(1), 0, sec(1)}}},
        {"longer than the rest of the picture", added(2.5, 0, 0), {{"voice.mov", 0, 0, sec(0.5), sec(2.5), sec(0.5)}}},
        {"duration 0.01 plays to the end of the file", added(0.5, 0.5, 0.01), {{"voice.mov", 0, sec(0.5), sec(1.5), sec(0.5), sec(1.5)}}},
        {"duration just above 0.01 is kept", added(0.5, 0, 0.02), {{"voice.mov", 0, 0, sec(0.02), sec(0.5), sec(0.02)}}},
        {"0.01 s left after the offset", added(0, 1.99, 0), {}},
        {"offset past the end of the file", added(0, 5, 0), {}},
        {"starting at the picture's end (a clip without picture shortened it)", added(3, 0, 0), {}},
        {"0.01 s before the picture's end", added(2.99, 0, 0), {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // 3 s of picture; the clip without picture keeps the edit's length at 4 s, so the plans keep the track.
        RecordingProject p = project({"capture.mov"}, {"soundonly.mov"}, {"voice.mov"});
        p.edits.cuts.segments = {clip(0, 3), clip(0, 1, 1, "soundonly.mov")};
        p.edits.audio.added = {row.track};
        const CutComposition composition = CutComposition::makeNow(p);
        ASSERT_EQ(composition.duration, sec(3));
        ASSERT_EQ(composition.audio.size(), 4u); // system audio, microphone, the clips' sound, the file
        EXPECT_TRUE(std::holds_alternative<AudioPlan::File>(composition.audio[3].plan.kind));
        EXPECT_EQ(spans(composition.audio[3].segments), row.expected);
    }
}

// The camera shows where the recording's clips show, at their speeds: nothing before it started (lead) or
// after it stopped (tail), nothing over inserted clips.
TEST_F(CutCompositionTest, CameraFollowsTheRecordingsClips)
{
    struct Case {
        const char* name;
        double cameraOffset;
        std::vector<ClipSegment> clips;
        std::vector<Span> video;
    };
    const std::vector<Case> cases{
        {"started with the capture", 0, {clip(0, 4)}, {{"camera.mov", 0, 0, sec(3), 0, sec(3)}}},
        {"started 2 s later: a 2 s lead", 2, {clip(0, 4)}, {{"camera.mov", 0, 0, sec(2), sec(2), sec(2)}}},
        {"a clip inside the camera", 0.5, {clip(1, 2)}, {{"camera.mov", 0, sec(0.5), sec(1), 0, sec(1)}}},
        {"lead and tail at speed 2", 1, {clip(0, 4, 2)}, {{"camera.mov", 0, 0, sec(3), sec(0.5), sec(1.5)}}},
        {"started before the capture", -1, {clip(0, 4)}, {{"camera.mov", 0, sec(1), sec(2), 0, sec(2)}}},
        {"a clip entirely before the camera", 3, {clip(0, 2), clip(3, 4)}, {{"camera.mov", 0, 0, sec(1), sec(2), sec(1)}}},
        {"inserted clips show no camera, and the timing stays that of the picture",
         0,
         {clip(0, 1, 1, "clip.mov"), clip(1, 2, 0.5)},
         {{"camera.mov", 0, sec(1), sec(1), sec(1), sec(2)}}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        RecordingProject p = project({"capture.mov"}, {"clip.mov"}, {}, {"camera.mov"});
        p.metadata.cameraOffset = row.cameraOffset;
        p.edits.cuts.segments = row.clips;
        const std::optional<CutComposition> camera = CutComposition::cameraNow(p);
        ASSERT_TRUE(camera);
        EXPECT_EQ(spans(camera->video), row.video);
        EXPECT_EQ(camera->duration, CutComposition::makeNow(p).duration);
        EXPECT_TRUE(camera->audio.empty());
    }

    RecordingProject withoutFlag = project({"capture.mov"}, {}, {}, {"camera.mov"});
    withoutFlag.metadata.hasCamera = false;
    EXPECT_FALSE(CutComposition::cameraNow(withoutFlag));
    RecordingProject withoutFile = project();
    withoutFile.metadata.hasCamera = true;
    EXPECT_FALSE(CutComposition::cameraNow(withoutFile));
    RecordingProject withoutPicture = project({"capture.mov"}, {}, {}, {"voice.mov"});
    EXPECT_FALSE(CutComposition::cameraNow(withoutPicture));
}

// Volumes: each plan's volume times the export's gain for its captured channel; no mix when all are 1 or
// when the composition's tracks no longer match the plans.
TEST_F(CutCompositionTest, MixVolumesCarryTheEditAndTheExportGains)
{
    const auto settings = [](double system, double microphone, bool includeAudio = true) {
        ExportSettings s = ExportSettings::defaultSettings();
        s.systemAudioGain = system;
        s.microphoneGain = microphone;
        s.includeAudio = includeAudio;
        return s;
    };
    struct Case {
        const char* name;
        double microphoneGain;
        std::optional<ExportSettings> export_;
        std::optional<std::vector<float>> volumes;
    };
    const std::vector<Case> cases{
        {"export halves a microphone at 0.8", 0.8, settings(1, 0.5), std::vector<float>{1, 0.4f, 1}},
        {"the preview passes no settings", 0.8, std::nullopt, std::vector<float>{1, 0.8f, 1}},
        {"all at 1: no mix", 1, std::nullopt, std::nullopt},
        {"all at 1 with export settings: no mix", 1, settings(1, 1), std::nullopt},
        {"export gains on the captured channels only", 1, settings(2, 0.5), std::vector<float>{2, 0.5f, 1}},
        {"export without sound", 1, settings(1, 1, false), std::vector<float>{0, 0, 0}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        RecordingProject p = project({"capture.mov"}, {}, {"voice.mov"});
        p.edits.audio.added = {added(0, 0, 1)};
        p.edits.audio.microphone.gain = row.microphoneGain;
        const CutComposition composition = CutComposition::makeNow(p);
        const std::optional<AudioMix> mix =
            CutComposition::audioMix(p, composition, row.export_ ? &*row.export_ : nullptr);
        ASSERT_EQ(mix.has_value(), row.volumes.has_value());
        if (mix) {
            EXPECT_EQ(mix->volumes, *row.volumes);
        }
    }

    // Gains change without a new composition; a plan list that no longer matches gives no mix.
    RecordingProject p = project();
    const CutComposition whole = CutComposition::makeNow(p);
    p.edits.audio.systemAudio.isMuted = true;
    ASSERT_TRUE(CutComposition::audioMix(p, whole, nullptr));
    EXPECT_EQ(CutComposition::audioMix(p, whole, nullptr)->volumes, (std::vector<float>{0, 1}));
    p.edits.audio.systemAudio.isRemoved = true;
    EXPECT_FALSE(CutComposition::audioMix(p, whole, nullptr));
}
