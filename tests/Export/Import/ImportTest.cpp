/*
 * Runs the clip, sound and movie importers on small files made on the spot, then decodes what
 * landed in the project bundle. The fixture gives each test its own temporary folder for the
 * sources and the bundles. Most pictures are red on one half and blue on the other, so a few
 * pixels of the result tell how it was turned and fitted. Tests of refused or cancelled imports
 * list the folders afterwards, since a half-made file must not stay. Two plain tests cover rates,
 * sizes and names without the fixture.
 */
#include "Export/AudioImport.h"
#include "Export/ClipImport.h"
#include "Export/VideoImport.h"
#include "Platform/Media/MediaInput.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/Media/SyntheticMovie.h"
#include "Support/Error.h"
#include "TestSupport/ContainerMovies.h"
#include "TestSupport/DecodedMedia.h"
#include "TestSupport/Printers.h"
#include "TestSupport/ProjectBundles.h"
#include "TestSupport/StillFiles.h"
#include "TestSupport/TestFiles.h"
#include "TestSupport/Tones.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace tavrin {
namespace {

using namespace test;

constexpr QRgb kRed = 0xffff0000;
constexpr QRgb kBlue = 0xff0000ff;

// A half-second movie whose stored picture is red on the left half and blue on the right, shown turned by
// `rotation` degrees clockwise, with a 440 Hz tone when asked.
void writeSplitMovie(const QString& path, QSize size, double rotation, bool withSound)
{
    SyntheticMovie movie;
    movie.size = size;
    // Fifteen frames are half a second at 30 fps, the rate and length that the project test reads
    // back from such a movie.
    movie.frameCount = 15;
    movie.rotation = rotation;
    // The frame number is ignored: all frames are alike, so checking the first decoded one is
    // enough. The size is captured by value because the painter is stored in the movie.
    movie.paintFrame = [size](int) { return splitFrame(size, Qt::red, Qt::blue); };
    if (withSound)
        movie.tones.push_back({ 440, 0.5 });
    movie.write(path);
}

// Hidden files are included because the importers' working files start with `.import-`, and a
// listing without them would miss every leftover. A folder that does not exist gives an empty
// list.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Wide limits, as lossy coding shifts the colours a little. Black is neither red nor blue here, so
// a sample that falls on a bar fails both checks.
bool isRed(QRgb pixel)
{
    return qRed(pixel) > 150 && qBlue(pixel) < 100;
}
bool isBlue(QRgb pixel)
{
    return qBlue(pixel) > 150 && qRed(pixel) < 100;
}

// GoogleTest makes a new fixture object for every test, so the folder starts empty, the project
// count starts at 0, and the files go when the test ends.
class ImportTest : public ::testing::Test {
protected:
    // Only builds the path; nothing is created.
    QString file(const QString& name) const { return QDir(m_dir.path()).filePath(name); }
    // A project over a 160 × 90 capture at 30 fps (no movie: the imports read only its size and rate).
    RecordingProject project(QSize size = QSize(160, 90), int frameRate = 30)
    {
        // The running number gives each call a bundle of its own, so what one case leaves cannot
        // be taken for the result of the next.
        return makeProject(file(QStringLiteral("Project %1.tavrin").arg(++m_projects)), 2, false, false, size, frameRate);
    }

    QTemporaryDir m_dir;
    int m_projects = 0;
};

// Clips from movies: turned upright, fitted on black at the capture's size, with or without their sound.
TEST_F(ImportTest, MoviesBecomeUprightClipsFittedOnBlack)
{
    struct Case {
        const char* name;
        double rotation;
        bool withSound;
        bool stacked; // the halves end up above each other (a quarter turn) rather than side by side
    };
    const Case cases[] = {
        { "Landscape.mov", 0, true, false },
        { "Phone.mp4", 90, true, true },
        { "Silent phone.mov", 270, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = file(QLatin1String(c.name));
        writeSplitMovie(source, QSize(128, 64), c.rotation, c.withSound);
        const RecordingProject target = project();

        // The optional is empty when a progress callback stops the work. None is passed here, so
        // it can be dereferenced at once; a failure throws instead.
        const ClipSegment clip = *ClipImport::makeClipNow(source, target);
        EXPECT_EQ(clip.label, QLatin1String(c.name));
        EXPECT_EQ(clip.start, 0);
        // The sound may run on by the AAC encoder's padding of its last frame (under 1024 samples).
        EXPECT_NEAR(clip.end, 0.5, 0.05);
        // The stored movie is a .mov whatever the source was, the .mp4 case included. The
        // assertion also guards the dereference of `clip.source` below.
        ASSERT_TRUE(clip.source && clip.source->endsWith(QLatin1String(".mov")));
        const QString movie = target.videoURL(clip);
        EXPECT_EQ(filesIn(target.path(RecordingProject::clipsFolder)), QStringList { *clip.source });
        EXPECT_EQ(filesIn(target.url).filter(QStringLiteral(".import-")), QStringList());

        const MediaProbe probe = MediaProbe::of(movie);
        ASSERT_TRUE(probe.firstVideo());
        EXPECT_EQ(probe.firstVideo()->codecName, QStringLiteral("h264"));
        // The turn has to be in the pixels themselves; a rotation left in the file would turn the
        // picture a second time on playing.
        EXPECT_EQ(probe.firstVideo()->rotation, 0);
        EXPECT_NEAR(probe.firstVideo()->duration, 0.5, 1e-6) << "every picture kept";
        EXPECT_EQ(probe.firstVideo()->frameCount, 15);
        EXPECT_EQ(probe.audioTrackCount(), c.withSound ? 1 : 0);
        const DecodedVideo video = decodeVideo(movie);
        ASSERT_EQ(video.first.size(), QSize(160, 90));
        const QImage& frame = video.first;
        if (c.stacked) {
            // 64 × 128 as shown, fitted to 45 × 90: black bars left and right.
            EXPECT_TRUE(colourNear(frame.pixel(4, 45), Qt::black, 12));
            // The picture covers about x = 57 to 102, so x = 80 is its middle, and rows 22 and 67
            // lie near the middle of each half.
            const QRgb top = frame.pixel(80, 22), bottom = frame.pixel(80, 67);
            // Either order passes, because turns of 90 and 270 degrees put red at opposite ends.
            EXPECT_TRUE((isRed(top) && isBlue(bottom)) || (isBlue(top) && isRed(bottom)));
        } else {
            // 128 × 64 fitted to 160 × 80: bars above and below, red left.
            EXPECT_TRUE(colourNear(frame.pixel(80, 2), Qt::black, 12));
            // The bars are 5 rows high, so row 2 lies in the upper one. Columns 40 and 120 are the
            // middles of the two halves, far from the blurred edge between them.
            EXPECT_TRUE(isRed(frame.pixel(40, 45)));
            EXPECT_TRUE(isBlue(frame.pixel(120, 45)));
        }
        if (c.withSound) {
            EXPECT_NEAR(decodeTone(movie, 0).frequency, 440, 10);
        }
    }
}

// Pictures, HEIC included, become 3-second clips of the capture's even size.
TEST_F(ImportTest, StillsBecomeThreeSecondClips)
{
    const QImage picture = splitFrame(QSize(64, 32), Qt::red, Qt::blue);
    const QString png = file(QStringLiteral("clip-still.png"));
    ASSERT_TRUE(picture.save(png));
    // The suffix is in capitals, as cameras write it, so the kind must be found regardless of
    // case.
    const QString heic = file(QStringLiteral("IMG_0001.HEIC"));
    writeHeic(picture, heic);

    for (const QString& source : { png, heic }) {
        SCOPED_TRACE(source.toStdString());
        EXPECT_EQ(ClipImport::kindOf(source), ClipImport::Kind::image);
        // An odd capture size on purpose: 161 × 91 has to come out as 160 × 90.
        const RecordingProject target = project(QSize(161, 91), 30);
        const ClipSegment clip = *ClipImport::makeClipNow(source, target);
        EXPECT_EQ(clip.end, 3);
        EXPECT_EQ(clip.label, QFileInfo(source).fileName());
        const QString movie = target.videoURL(clip);
        EXPECT_NEAR(MediaProbe::of(movie).duration, 3, 1e-6);
        const DecodedVideo video = decodeVideo(movie);
        // Two pictures are enough to hold a still for three seconds, so the movie need not repeat
        // it at the capture's 30 fps.
        EXPECT_EQ(video.frameCount, 2);
        ASSERT_EQ(video.first.size(), QSize(160, 90));
        EXPECT_TRUE(isRed(video.first.pixel(40, 45)));
        EXPECT_TRUE(isBlue(video.first.pixel(120, 45)));
        EXPECT_TRUE(colourNear(video.first.pixel(80, 2), Qt::black, 12));

        const ClipImport::Summary summary = ClipImport::summaryNow(source);
        // The summary describes the source file, so it gives the picture's own size and not that
        // of the clip.
        EXPECT_EQ(summary.pixelSize, QSizeF(64, 32));
        EXPECT_EQ(summary.detail(), QStringLiteral("Image · 64 × 32"));
    }
}

// Files that cannot become clips fail with the sentence and leave nothing in the bundle.
TEST_F(ImportTest, UnreadableFilesLeaveNothingBehind)
{
    // Three ways to fail with one sentence: a movie suffix over plain text, a suffix that is
    // neither movie nor picture, and a picture suffix over bytes that do not decode.
    const QString text = file(QStringLiteral("notes.mp4"));
    writeFile(text, "These are my notes, not a movie.\n");
    const QString unknown = file(QStringLiteral("notes.txt"));
    writeFile(unknown, "plain text\n");
    const QString brokenPicture = file(QStringLiteral("broken.png"));
    writeFile(brokenPicture, "not a picture");
    for (const QString& source : { text, unknown, brokenPicture }) {
        SCOPED_TRACE(source.toStdString());
        const RecordingProject target = project();
        try {
            ClipImport::makeClipNow(source, target);
            ADD_FAILURE() << "imported";
        } catch (const ClipImportError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("The file is damaged or uses a codec we can't read."));
        }
        EXPECT_EQ(filesIn(target.path(RecordingProject::clipsFolder)), QStringList());
        EXPECT_EQ(filesIn(target.url).filter(QStringLiteral(".import-")), QStringList());
    }
}

// A cancelled conversion leaves no file, whenever the cancel arrives: the clips folder keeps a movie only when the
// import delivered its clip. A picture is cancelled while its movie is being written, after the import began.
TEST_F(ImportTest, CancelledClipLeavesNoFile)
{
    const QString movie = file(QStringLiteral("Phone.mov"));
    writeSplitMovie(movie, QSize(128, 64), 90, true);
    const QString picture = file(QStringLiteral("still.png"));
    ASSERT_TRUE(splitFrame(QSize(64, 32), Qt::red, Qt::blue).save(picture));
    // A callback that returns false stops the conversion, which gives an empty result and no
    // exception.
    EXPECT_EQ(ClipImport::makeClipNow(movie, project(), [](double) { return false; }), std::nullopt);

    for (const QString& source : { movie, picture }) {
        SCOPED_TRACE(source.toStdString());
        // Writing 4K at 60 fps takes long enough for the cancel to arrive while the work is still
        // going on.
        const RecordingProject target = project(QSize(3840, 2160), 60);
        QFuture<ClipSegment> future = ClipImport::makeClip(source, target);
        if (source == picture) {
            // The working file in the bundle is the sign that writing has begun. The second
            // condition ends the wait if the import finishes first, which would otherwise loop for
            // ever once that file is gone.
            while (filesIn(target.url).filter(QStringLiteral(".import-")).isEmpty() && !future.isFinished())
                QThread::msleep(1);
            // Without this the test could pass although the cancel had come too late to prove
            // anything.
            ASSERT_FALSE(future.isFinished()) << "the picture's movie was written before the cancel";
        }
        future.cancel();
        future.waitForFinished();
        EXPECT_EQ(filesIn(target.url).filter(QStringLiteral(".import-")), QStringList());
        const QStringList clips = filesIn(target.path(RecordingProject::clipsFolder));
        // The cancel may lose the race, so both endings are allowed: one result with one movie, or
        // no result with an empty folder. A movie without a result would be an orphan in the
        // bundle.
        EXPECT_EQ(clips.size(), future.resultCount()) << clips.join(' ').toStdString();
    }
}

TEST_F(ImportTest, SummaryOfARotatedVideo)
{
    const QString source = file(QStringLiteral("Phone.mov"));
    writeSplitMovie(source, QSize(128, 64), 90, false);
    const ClipImport::Summary summary = ClipImport::summaryNow(source);
    EXPECT_EQ(summary.name, QStringLiteral("Phone.mov"));
    EXPECT_EQ(summary.kind, ClipImport::Kind::video);
    // Stored as 128 × 64 and turned by 90 degrees, so the sides are swapped to the size a viewer
    // sees.
    EXPECT_EQ(summary.pixelSize, QSizeF(64, 128));
    EXPECT_NEAR(summary.duration, 0.5, 0.05);
    EXPECT_EQ(summary.thumbnail.size(), QSize(64, 128));
    // Half a second rounds up to 0:01; at 0.49 s the clock would still say 0:00.
    EXPECT_EQ(summary.detail(), QStringLiteral("Video · 0:01 · 64 × 128"));
}

TEST(ClipImportNumbers, FrameRatesSizesClocksAndNames)
{
    struct Rate {
        int capture;
        double nominal;
        int clip;
    };
    // The clip takes the lower of the two rates, the movie's rounded first: 29.97 under a 60 fps
    // capture gives 30. An unknown rate of 0 falls back to the capture's, and the result is at
    // least 1, even with a capture rate of 0.
    for (const Rate& r : { Rate { 30, 60, 30 }, Rate { 30, 24, 24 }, Rate { 60, 29.97, 30 }, Rate { 30, 0, 30 },
             Rate { 0, 24, 1 }, Rate { 0, 0, 1 } })
        EXPECT_EQ(ClipImport::conversionFrameRate(r.capture, r.nominal), r.clip) << r.capture << " " << r.nominal;
    // A project's own rate is rounded and held between 1 and 120, with 30 standing in for an
    // unknown 0: 240 becomes 120 and 0.2 becomes 1.
    for (const auto& [nominal, rate] :
        std::vector<std::pair<double, int>> { { 29.97, 30 }, { 240, 120 }, { 0, 30 }, { 0.2, 1 }, { 59.94, 60 } })
        EXPECT_EQ(VideoImport::metadataFrameRate(nominal), rate) << nominal;

    EXPECT_EQ(ClipImport::evenSize(QSizeF(1441, 901)), QSize(1440, 900));
    // Rounding comes before the step down to an even number: 2879.5 becomes 2880 and stays, 1799.4
    // becomes 1799 and then 1798. Cutting off the fraction first would give 2878 for the width.
    EXPECT_EQ(ClipImport::evenSize(QSizeF(2879.5, 1799.4)), QSize(2880, 1798));

    // Seconds are rounded before they are split, so 59.5 reads 1:00 and never 0:60. There is no
    // hours field: 3600 s are 60 minutes.
    for (const auto& [seconds, text] : std::vector<std::pair<double, const char*>> {
             { 0, "0:00" }, { 59.5, "1:00" }, { 125, "2:05" }, { 3600, "60:00" }, { 0.49, "0:00" } })
        EXPECT_EQ(ClipImport::shortClock(seconds), QLatin1String(text)) << seconds;

    const ClipImport::Summary video { QStringLiteral("a.mp4"), ClipImport::Kind::video, 65.2, QSizeF(1920, 1080), {} };
    EXPECT_EQ(video.detail(), QStringLiteral("Video · 1:05 · 1920 × 1080"));

    const QMimeDatabase types;
    EXPECT_EQ(ClipImport::typeName(types.mimeTypeForName(QStringLiteral("video/mp4"))), QStringLiteral("MP4"));
    EXPECT_EQ(ClipImport::typeName(std::nullopt), QStringLiteral("These"));
    EXPECT_EQ(ClipImport::kindOf(types.mimeTypeForName(QStringLiteral("video/quicktime"))), ClipImport::Kind::video);
    EXPECT_EQ(ClipImport::kindOf(types.mimeTypeForName(QStringLiteral("video/webm"))), ClipImport::Kind::video);
    EXPECT_EQ(ClipImport::kindOf(types.mimeTypeForName(QStringLiteral("image/webp"))), ClipImport::Kind::image);
    // Sound is no clip kind, so the answer is empty rather than a third kind.
    EXPECT_EQ(ClipImport::kindOf(types.mimeTypeForName(QStringLiteral("audio/mpeg"))), std::nullopt);
}

// Sound files: which count as sound, where the copy goes and what the track says.
TEST_F(ImportTest, SoundFilesBecomeTracks)
{
    const QString wav = file(QStringLiteral("tone.wav"));
    writeMonoWav(wav, { { 440, 1 } }, 0.5, 48000);
    const QString mp3 = file(QStringLiteral("Voice Memo.MP3"));
    ASSERT_EQ(runFfmpeg({ QStringLiteral("-i"), wav }, mp3), 0);
    // The same sound under a name without a suffix, so its type cannot be read from the name.
    const QString bare = file(QStringLiteral("take"));
    ASSERT_TRUE(QFile::copy(wav, bare));
    const QString movie = file(QStringLiteral("movie.mov"));
    writeSplitMovie(movie, QSize(64, 32), 0, true);
    const QString silentMovie = file(QStringLiteral("silent.mp4"));
    writeSplitMovie(silentMovie, QSize(64, 32), 0, false);
    const QString fakeWav = file(QStringLiteral("notes.wav"));
    writeFile(fakeWav, "text, not sound");

    EXPECT_TRUE(AudioImport::isAudio(mp3));
    EXPECT_TRUE(AudioImport::isAudio(wav));
    // A movie with sound is not a sound file by this check, yet `addNow` accepts it below: the
    // check and the import answer different questions.
    EXPECT_FALSE(AudioImport::isAudio(movie));
    EXPECT_FALSE(AudioImport::isAudio(silentMovie));
    EXPECT_FALSE(AudioImport::isAudio(file(QStringLiteral("nothing.unknownextension"))));

    const RecordingProject target = project();
    const QString audio = target.path(RecordingProject::audioFolder);
    struct Case {
        QString source;
        double start;
        QString suffix;
        QString label;
        double expectedStart;
    };
    // The bare file shows two rules at once: a name without a suffix gets .m4a, and a start of -3
    // is raised to 0. The others keep their suffix, capitals included, and their start.
    const Case cases[] = {
        { mp3, 12.5, QStringLiteral(".MP3"), QStringLiteral("Voice Memo"), 12.5 },
        { bare, -3, QStringLiteral(".m4a"), QStringLiteral("take"), 0 },
        { movie, 1, QStringLiteral(".mov"), QStringLiteral("movie"), 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        const AudioTrack track = *AudioImport::addNow(c.source, target, c.start);
        EXPECT_TRUE(track.source.endsWith(c.suffix));
        // An unreadable name would parse to a null id, so this proves the copy is named by a fresh
        // id and not after the source, where two files of one name would collide.
        EXPECT_FALSE(QUuid(QFileInfo(track.source).completeBaseName()).isNull());
        EXPECT_NE(QUuid(QFileInfo(track.source).completeBaseName()), track.id);
        // The sound is copied byte for byte and not converted, even when the copy gets another
        // suffix.
        EXPECT_EQ(fileBytes(QDir(audio).filePath(track.source)), fileBytes(c.source));
        EXPECT_EQ(track.label, c.label);
        EXPECT_EQ(track.start, c.expectedStart);
        EXPECT_EQ(track.origin, AudioOrigin::imported);
        EXPECT_EQ(track.sourceStart, 0);
        EXPECT_EQ(track.gain, 1);
        EXPECT_FALSE(track.isMuted);
        // Only a lower limit, since compressed sound may run on by its padding.
        EXPECT_GT(track.duration, 0.4);
        EXPECT_TRUE(QFileInfo::exists(c.source));
    }
    // Counted after the three good imports, so that the refusals and the cancelled copy below can
    // be shown to add nothing.
    const int copies = int(filesIn(audio).size());
    // One file is a real movie without a sound track, the other only carries a sound suffix. Both
    // must be refused before a copy stays in the bundle.
    for (const QString& soundless : { silentMovie, fakeWav }) {
        try {
            AudioImport::addNow(soundless, target, 0);
            ADD_FAILURE() << "imported " << soundless.toStdString();
        } catch (const AudioImportError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("That file has no sound we can read."));
        }
    }
    EXPECT_EQ(filesIn(audio).size(), copies);
    // A cancelled copy leaves nothing either.
    EXPECT_EQ(AudioImport::addNow(wav, target, 0, [] { return false; }), std::nullopt);
    EXPECT_EQ(filesIn(audio).size(), copies);
}

TEST(AudioImportNames, NarrationLabelsAndFiles)
{
    const auto take = [](const char* label, AudioOrigin origin) {
        AudioTrack track;
        track.label = QLatin1String(label);
        track.origin = origin;
        return track;
    };
    AudioState audio;
    EXPECT_EQ(AudioImport::narrationLabel(audio), QStringLiteral("Narration 1"));
    // The label takes the lowest free number, and only narrations use numbers up: 1 and 3 are
    // taken, while the imported track that happens to be called Narration 2 does not count, so 2
    // is free.
    audio.added = { take("Narration 1", AudioOrigin::narration), take("Narration 3", AudioOrigin::narration),
        take("Narration 2", AudioOrigin::imported) };
    EXPECT_EQ(AudioImport::narrationLabel(audio), QStringLiteral("Narration 2"));

    RecordingProject project;
    project.url = QStringLiteral("/tmp/x.tavrin");
    const QString url = AudioImport::narrationURL(project);
    EXPECT_TRUE(url.startsWith(QStringLiteral("/tmp/x.tavrin/audio/narration-")));
    EXPECT_TRUE(url.endsWith(QStringLiteral(".m4a")));
    // Two calls for one project give different paths, so a second take does not overwrite the
    // first.
    EXPECT_NE(url, AudioImport::narrationURL(project));
}

// Movies become projects named after them; rotated ones are stored upright, the others copied as they are.
TEST_F(ImportTest, VideosBecomeProjects)
{
    // The folder is not made here; the first import has to create it.
    const QString folder = file(QStringLiteral("imports"));
    const QString flat = file(QStringLiteral("Demo.mp4"));
    writeSplitMovie(flat, QSize(128, 64), 0, true);
    const QString phone = file(QStringLiteral("Phone.mov"));
    writeSplitMovie(phone, QSize(128, 64), 90, false);

    const RecordingProject first = *VideoImport::makeProjectNow(flat, folder, RenderSettings());
    // The same movie again must not touch the first project, so the second bundle gets a number in
    // its name.
    const RecordingProject second = *VideoImport::makeProjectNow(flat, folder, RenderSettings());
    EXPECT_EQ(QFileInfo(first.url).fileName(), QStringLiteral("Demo.tavrin"));
    EXPECT_EQ(QFileInfo(second.url).fileName(), QStringLiteral("Demo (2).tavrin"));
    EXPECT_EQ(first.metadata.pixelSize, QSizeF(128, 64));
    EXPECT_EQ(first.metadata.frameRate, 30);
    EXPECT_NEAR(first.metadata.duration, 0.5, 0.05);
    // The sound of an imported movie is filed as system audio; there is no microphone track.
    EXPECT_TRUE(first.metadata.hasSystemAudio);
    EXPECT_FALSE(first.metadata.hasMicrophone);
    EXPECT_EQ(first.metadata.importedFrom, QFileInfo(flat).absoluteFilePath());
    EXPECT_TRUE(first.timeline.events.empty());
    ASSERT_EQ(first.edits.cuts.segments.size(), 1u);
    // The single segment spans the whole movie. Exact equality holds because its end and the
    // duration must be the same number, not two measurements.
    EXPECT_EQ(first.edits.cuts.segments[0].end, first.metadata.duration);
    // Read back from disk, to show that the metadata was saved and is not only in the returned
    // object.
    const RecordingProject loaded = RecordingProject::load(first.url);
    EXPECT_EQ(loaded.metadata.importedFrom, first.metadata.importedFrom);
    // Copied: the same coded frames as the source.
    EXPECT_EQ(streamList(first.path(RecordingProject::captureFile)), streamList(flat));
    EXPECT_EQ(decodeVideo(first.path(RecordingProject::captureFile)).frameCount, 15);

    const RecordingProject turned = *VideoImport::makeProjectNow(phone, folder, RenderSettings());
    EXPECT_EQ(turned.metadata.pixelSize, QSizeF(64, 128));
    EXPECT_FALSE(turned.metadata.hasSystemAudio);
    const QString capture = turned.path(RecordingProject::captureFile);
    EXPECT_EQ(MediaProbe::of(capture).firstVideo()->rotation, 0);
    const QImage stored = decodeVideo(capture).first;
    ASSERT_EQ(stored.size(), QSize(64, 128));
    // The middle column, at the centre of the upper and of the lower half of 128 rows. The check
    // asks that the halves lie above each other, not which one is on top.
    const QRgb top = stored.pixel(32, 32), bottom = stored.pixel(32, 96);
    EXPECT_TRUE((isRed(top) && isBlue(bottom)) || (isBlue(top) && isRed(bottom)));
}

// Movies in the other containers Linux users meet, at an odd height, become projects that play: the picture as shown
// in the metadata, the movie stored at an even size when it is converted.
TEST_F(ImportTest, MoviesInTheCommonContainersBecomeProjects)
{
    const QString folder = file(QStringLiteral("imports"));
    for (const ContainerMovie& movie : containerMovies()) {
        SCOPED_TRACE(movie.fileName);
        const QString source = file(QString::fromLatin1(movie.fileName));
        ASSERT_TRUE(writeContainerMovie(source, movie, QSize(720, 405)));
        const RecordingProject project = *VideoImport::makeProjectNow(source, folder, RenderSettings());
        // The metadata keeps the odd height of 405 even where the stored movie cannot.
        EXPECT_EQ(project.metadata.pixelSize, QSizeF(720, 405));
        EXPECT_NEAR(project.metadata.duration, 1, 0.1);
        EXPECT_TRUE(project.metadata.hasSystemAudio);
        const DecodedVideo stored = decodeVideo(project.path(RecordingProject::captureFile));
        // A loose limit for about one second of pictures, so that containers may differ a little
        // in how many they hold.
        EXPECT_GE(stored.frameCount, 20);
        EXPECT_EQ(stored.first.width(), 720);
        // A converted movie has the even height 404, a copied one keeps 405, and both pass.
        EXPECT_GE(stored.first.height(), 404);
    }
}

// Movies stamped from well after 0, as recorders, camcorders and broadcast captures write them, become projects of
// the movie's own length: the first picture at 0 and the sound where it was against it, whether the movie is copied
// (H.264 or MPEG-4 with AAC or MP3) or converted (MPEG-2). Each is four seconds made by ffmpeg: a red first frame,
// blue ones after, and a 440 Hz beep from 0.5 s to 1 s.
TEST_F(ImportTest, MoviesStampedFromLaterThanZeroKeepTheirLength)
{
    struct Case {
        const char* fileName;
        QStringList codecs;
        double firstPicture; // where the source's first picture is stamped
    };
    // FFmpeg's MPEG-TS writer starts its clock at 1.4 s by default, and the offset is added to
    // that: 1.4 + 0.045 = 1.445 and 1.4 + 600 = 601.4. The AVI starts at 0 and shows that an
    // ordinary movie is not shifted.
    const Case cases[] = {
        { "recorder.ts", { "-c:v", "libx264", "-bf", "0", "-c:a", "aac", "-output_ts_offset", "0.045", "-f", "mpegts" },
            1.445 },
        { "broadcast.ts", { "-c:v", "libx264", "-c:a", "aac", "-output_ts_offset", "600", "-f", "mpegts" }, 601.4 },
        { "camcorder.mpg", { "-c:v", "mpeg2video", "-c:a", "mp2", "-f", "mpeg" }, 0.54 },
        { "clip.avi", { "-c:v", "mpeg4", "-c:a", "libmp3lame", "-f", "avi" }, 0 },
    };
    constexpr double kLength = 4, kBeep = 0.5;
    constexpr double kFrame = 1.0 / 25 + 1e-3; // a frame, with room for rounding
    const QString folder = file(QStringLiteral("imports"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        const QString source = file(QString::fromLatin1(c.fileName));
        // Both sources are endless, so `-t` sets the length. The box is drawn only while the frame
        // number n is below 1, which makes exactly one red frame, and the tone is silent outside
        // its half second.
        QStringList arguments { "-v", "error", "-f", "lavfi", "-i",
            "color=c=blue:size=160x90:rate=25,drawbox=c=red:t=fill:enable='lt(n,1)'", "-f", "lavfi", "-i",
            "aevalsrc='if(between(t,0.5,1),0.5*sin(2*PI*440*t),0)':s=48000", "-t", QString::number(kLength) };
        ASSERT_EQ(runFfmpeg(arguments << c.codecs, source), 0);
        // Checks the source itself: were it stamped from 0, the rest would pass without testing
        // anything.
        ASSERT_NEAR(MediaProbe::of(source).firstVideo()->start, c.firstPicture, 0.001);

        const RecordingProject project = *VideoImport::makeProjectNow(source, folder, RenderSettings());
        EXPECT_NEAR(project.metadata.duration, kLength, kFrame);
        ASSERT_EQ(project.edits.cuts.segments.size(), 1u);
        EXPECT_EQ(project.edits.cuts.segments[0].end, project.metadata.duration);
        const QString capture = project.path(RecordingProject::captureFile);
        const MediaProbe stored = MediaProbe::of(capture);
        EXPECT_NEAR(stored.firstVideo()->start, 0, 0.001);
        EXPECT_NEAR(stored.duration, kLength, kFrame);
        const MovieVideo pictures = decodeMovieVideo(capture, true);
        ASSERT_GE(pictures.images.size(), 2u);
        // The one red frame marks the start. Were it dropped, the first picture would be blue;
        // were it doubled, the second would be red.
        EXPECT_TRUE(isRed(pictures.images[0].pixel(80, 45))) << "the first picture is the source's first";
        EXPECT_TRUE(isBlue(pictures.images[1].pixel(80, 45)));
        // The beep starts half a second after the first picture, within the encoders' delay.
        const MovieSound sound = decodeMovieSound(capture, 0);
        // One AAC frame of 1024 samples at 48 kHz is 21 ms, so 30 ms leaves room for such a delay
        // but not for a shift by the source's time stamps.
        EXPECT_NEAR(sound.onset(0.1f), kBeep, 0.03);
    }
}

TEST_F(ImportTest, FailedVideoImportsLeaveNoBundle)
{
    const QString folder = file(QStringLiteral("imports"));
    const QString text = file(QStringLiteral("notes.mp4"));
    writeFile(text, "These are my notes, not a movie.\n");
    const QString sound = file(QStringLiteral("song.wav"));
    writeMonoWav(sound, { { 440, 0.5 } }, 0.5, 48000);
    const QString movie = file(QStringLiteral("Phone.mov"));
    writeSplitMovie(movie, QSize(128, 64), 90, true);

    // Text fails on opening, with the media reader's own error. The sound file opens well and is
    // refused only for having no video, hence the other error type below.
    EXPECT_THROW(VideoImport::makeProjectNow(text, folder, RenderSettings()), MediaInputError);
    try {
        VideoImport::makeProjectNow(sound, folder, RenderSettings());
        ADD_FAILURE() << "imported a sound file";
    } catch (const VideoImportError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("That file has no video in it."));
    }
    EXPECT_EQ(VideoImport::makeProjectNow(movie, folder, RenderSettings(), [](double) { return false; }),
        std::nullopt);
    // Covers all three attempts at once: neither the two failures nor the cancelled import may
    // leave a bundle.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// A bundle whose assets, audio or clips folder is a link to a folder elsewhere (as a hand-made bundle may have it): a
// picture, a sound file and a clip added to it are refused with the link named, the link stays, the folder
// elsewhere stays empty and no half-made file is left in the bundle.
TEST_F(ImportTest, NothingIsAddedThroughAFolderOfTheBundleThatIsALink)
{
    // A second temporary folder, so that the links really lead out of the bundle and its parent.
    QTemporaryDir outside;
    const QString wav = file(QStringLiteral("tone.wav"));
    writeMonoWav(wav, { { 440, 1 } }, 0.5, 48000);
    const QString png = file(QStringLiteral("still.png"));
    ASSERT_TRUE(splitFrame(QSize(64, 32), Qt::red, Qt::blue).save(png));
    const QString movie = file(QStringLiteral("movie.mov"));
    writeSplitMovie(movie, QSize(64, 32), 0, false);
    struct Case {
        const char* name;
        const char* folder;
        std::function<void(const RecordingProject&)> add;
    };
    const Case cases[] = {
        { "a picture", RecordingProject::assetsFolder,
            [&](const RecordingProject& p) { p.importImage(readFile(png), QStringLiteral("png")); } },
        { "a sound file", RecordingProject::audioFolder,
            [&](const RecordingProject& p) { AudioImport::addNow(wav, p, 0); } },
        { "a still clip", RecordingProject::clipsFolder,
            [&](const RecordingProject& p) { ClipImport::makeClipNow(png, p); } },
        { "a movie clip", RecordingProject::clipsFolder,
            [&](const RecordingProject& p) { ClipImport::makeClipNow(movie, p); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordingProject target = project();
        const QString elsewhere = QDir(outside.path()).filePath(QLatin1String(c.name));
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        const QString folder = target.path(c.folder);
        // The real folder has to go first, as a link cannot be made where an entry of that name
        // exists.
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QFile::link(elsewhere, folder));
        try {
            c.add(target);
            ADD_FAILURE() << "added through the link";
        } catch (const FileError& error) {
            // Another exception type would escape and fail the test, so the refusal has to come
            // from the link check and not from a later step that happens to fail.
            EXPECT_TRUE(error.message().endsWith(QStringLiteral(": it is a symbolic link.")))
                << error.message().toStdString();
        }
        EXPECT_EQ(folderEntries(elsewhere), QStringList());
        // The link still points to the same place, so the import did not replace it with a folder
        // of its own to get its file in.
        EXPECT_EQ(QFileInfo(folder).symLinkTarget(), elsewhere);
        EXPECT_EQ(filesIn(target.url).filter(QStringLiteral(".import-")), QStringList());
    }
}

} // namespace
} // namespace tavrin
