/*
 * Checks which sound sources AudioPlan::make lists for a project, in what order and at what
 * volume, using small movies on disk. The suite first writes one shared bundle; each case then
 * builds a project over it, changes the edits and compares the plan, flattened to strings, with
 * the expected list. Captured channels come first, then one entry for the inserted clips that have
 * sound, then the added files. The last test checks that a track left out of the plan still has
 * its audio row.
 */
#include "TestSupport/EditFixtures.h"
#include "Platform/Media/SyntheticMovie.h"
#include "Composition/AudioPlan.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// One line per entry: the source, then its volume.
QStringList describe(const std::vector<AudioPlan>& plan)
{
    // Lines keep the plan's order, so comparing two lists also checks the mixing order.
    QStringList lines;
    for (const AudioPlan& entry : plan) {
        QString source;
        // The last branch tests no type: whatever is neither a capture nor a file prints as
        // "clips", and so would a new kind of source until it gets its own branch.
        if (const auto* capture = std::get_if<AudioPlan::Capture>(&entry.kind))
            source = QStringLiteral("capture:%1#%2").arg(toString(capture->channel)).arg(capture->track);
        else if (const auto* file = std::get_if<AudioPlan::File>(&entry.kind))
            source = QStringLiteral("file:%1 %2+%3/%4")
                         .arg(file->name, QString::number(file->start), QString::number(file->sourceStart),
                              QString::number(file->duration));
        else
            source = QStringLiteral("clips");
        // QString::number gives at most six significant digits and no trailing zeros, so a volume
        // of 1 reads "@1" and 0.7 reads "@0.7".
        lines.append(source + QLatin1Char('@') + QString::number(entry.volume));
    }
    return lines;
}

// Writes six frames' worth of movie with one tone per audio track, at multiples of 440 Hz: a
// toneCount of 2 gives 440 and 880. With 0 there is no sound.
void writeMovie(const QString& path, int toneCount, bool withPicture)
{
    SyntheticMovie movie;
    movie.frameCount = 6;
    // The painter holds `movie` by reference, which works because write() is called while `movie`
    // is still in scope.
    if (withPicture)
        movie.paintFrame = [&](int) {
            QImage image(movie.size, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            return image;
        };
    for (int i = 0; i < toneCount; ++i)
        movie.tones.push_back({440.0 * (i + 1), 0.4});
    movie.write(path);
}

// A bundle whose clips and audio folders hold real movies with 0, 1 and 2 audio tracks, a file that is not a
// movie, and a link that leads out of the bundle. Written once for the whole suite.
class AudioPlanTest : public testing::Test {
protected:
    // Runs once before the first test. The tests share these files, so they must change only their
    // own project's edits and leave the bundle as it is.
    static void SetUpTestSuite()
    {
        s_folder = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(s_folder->isValid());
        const QDir root(s_folder->path());
        ASSERT_TRUE(root.mkpath(QStringLiteral("P.tavrin/clips")) && root.mkpath(QStringLiteral("P.tavrin/audio"))
                    && root.mkpath(QStringLiteral("outside")));
        const QDir clips(root.filePath(QStringLiteral("P.tavrin/clips")));
        const QDir audio(root.filePath(QStringLiteral("P.tavrin/audio")));
        writeMovie(clips.filePath(QStringLiteral("silent.mov")), 0, true);
        writeMovie(clips.filePath(QStringLiteral("tone.mov")), 1, true);
        writeMovie(clips.filePath(QStringLiteral("two.mov")), 2, true);
        writeMovie(audio.filePath(QStringLiteral("take.mov")), 1, false);
        // Exists and is a real movie but has no tone, unlike missing.mov, which is never written.
        writeMovie(audio.filePath(QStringLiteral("picture.mov")), 0, true);
        // Has a tone of its own, so when link.mov is left out of the plan, silence cannot be the
        // reason.
        writeMovie(root.filePath(QStringLiteral("outside/tone.mov")), 1, false);
        QFile fake(audio.filePath(QStringLiteral("fake.mov")));
        ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
        fake.write("not a movie at all");
        fake.close();
        ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("outside/tone.mov")),
                                audio.filePath(QStringLiteral("link.mov"))));
    }
    // Destroying the QTemporaryDir removes the folder from disk when the suite ends, not at static
    // destruction.
    static void TearDownTestSuite() { s_folder.reset(); }

    // Dereferences s_folder, so it may be called only between the suite's set-up and tear-down.
    static QString bundle() { return QDir(s_folder->path()).filePath(QStringLiteral("P.tavrin")); }

    static std::unique_ptr<QTemporaryDir> s_folder;
};

std::unique_ptr<QTemporaryDir> AudioPlanTest::s_folder;

} // namespace

TEST_F(AudioPlanTest, SourcesInMixingOrder)
{
    const QString silent = QStringLiteral("silent.mov");
    const QString tone = QStringLiteral("tone.mov");
    const QString two = QStringLiteral("two.mov");
    struct Case {
        const char* name;
        CaptureMetadata metadata;
        std::function<void(EditState&)> change;
        QStringList plan;
    };
    const Case cases[] = {
        {"microphone switched off", metadata(true, true), [](EditState& e) { e.audio.microphone.isRemoved = true; },
         {"capture:systemAudio#0@1"}},
        {"system audio switched off keeps the microphone on track 1", metadata(true, true),
         [](EditState& e) { e.audio.systemAudio.isRemoved = true; }, {"capture:microphone#1@1"}},
        {"microphone only is track 0", metadata(false, true), [](EditState&) {}, {"capture:microphone#0@1"}},
        {"muted channel has volume 0, the other its gain", metadata(true, true),
         [](EditState& e) {
             // The muted channel still carries a gain of 0.7, yet its entry must read "@0": muting
             // wins over the gain, and the entry stays in the plan.
             e.audio.systemAudio = {false, true, 0.7};
             e.audio.microphone.gain = 0.5;
         },
         {"capture:systemAudio#0@0", "capture:microphone#1@0.5"}},
        {"recording deleted: no channels", metadata(true, true),
         [&](EditState& e) { e.cuts.segments = {clip(0, 0.2, 1, tone)}; }, {"clips@1"}},
        {"two clips of one sounding file: one entry", metadata(true, false),
         [&](EditState& e) { e.cuts.segments = {clip(0, 0.2, 1, tone), clip(0, 5), clip(0, 0.1, 2, tone)}; },
         {"capture:systemAudio#0@1", "clips@1"}},
        {"clips without sound: no entry", metadata(true, false),
         [&](EditState& e) {
             // The inserted clips fail in two ways: silent.mov has no audio track and gone.mov is
             // not in the bundle. Neither may produce a "clips" entry.
             e.cuts.segments = {clip(0, 5), clip(0, 0.2, 1, silent), clip(0, 1, 1, QStringLiteral("gone.mov"))};
         },
         {"capture:systemAudio#0@1"}},
        {"one silent clip, one with two tracks", metadata(false, false),
         [&](EditState& e) { e.cuts.segments = {clip(0, 0.2, 1, silent), clip(0, 5), clip(0, 0.2, 1, two)}; },
         {"clips@1"}},
        {"added tracks after the channels and clips", metadata(true, false),
         [&](EditState& e) {
             e.cuts.segments = {clip(0, 12.5), clip(0, 0.2, 1, tone)}; // 12.7 s of output
             // With 12.7 s of output, the track at 12.695 is dropped and the one at 12.68 stays.
             // The latter is still listed with its full duration of 1, although only 0.02 s of
             // output remains: the plan does not shorten it.
             e.audio.added = {track(12.695, 1, QStringLiteral("take.mov")), // starts 0.005 s before the end
                              track(12.68, 1, QStringLiteral("take.mov")),  // 0.02 s before
                              track(1, 2, QStringLiteral("take.mov")),      // muted
                              track(2, 1, QStringLiteral("take.mov")),      // gain 0.7
                              track(3, 1, QStringLiteral("missing.mov")),  track(3, 1, QStringLiteral("picture.mov")),
                              track(3, 1, QStringLiteral("fake.mov")),     track(3, 1, QStringLiteral("link.mov"))};
             // These indexes count positions in `added`, including the first track, which the plan
             // drops. Inserting or reordering tracks above means adjusting them.
             e.audio.added[2].isMuted = true;
             e.audio.added[2].sourceStart = 0.5;
             e.audio.added[3].gain = 0.7;
         },
         {"capture:systemAudio#0@1", "clips@1", "file:take.mov 12.68+0/1@1", "file:take.mov 1+0.5/2@0",
          "file:take.mov 2+0/1@0.7"}},
    };
    // Every case gets a fresh project, so no edit carries over to the next. The lambdas refer to
    // the file names declared above, which outlive this loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingProject p = project(bundle(), c.metadata);
        c.change(p.edits);
        EXPECT_EQ(describe(AudioPlan::make(p).result()), c.plan);
    }
}

TEST_F(AudioPlanTest, RowsStayForTracksThatDropOutOfThePlan)
{
    // Without captured channels or inserted clips, the added track is the only possible source, so
    // the plan must be empty and exactly one row must remain.
    RecordingProject p = project(bundle(), metadata(false, false));
    p.edits.audio.added = {track(1, 1, QStringLiteral("missing.mov"))};
    EXPECT_TRUE(AudioPlan::make(p).result().empty());
    const std::vector<AudioRow> rows = p.edits.audioRows(p);
    ASSERT_EQ(rows.size(), 1u);
    // The row gives the path where the file would lie in the bundle's audio folder, even though
    // nothing exists there.
    EXPECT_EQ(rows[0].file, QDir(bundle()).filePath(QStringLiteral("audio/missing.mov")));
}
