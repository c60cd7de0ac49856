#include "CompositionFixture.h"
#include "TestSupport/Watchdog.h"

#include "Composition/CameraTrack.h"
#include "Composition/CutComposition.h"
#include "Composition/FrameSource.h"
#include "Composition/VideoDecoderAhead.h"
#include "Platform/Gpu/Texture.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>

using namespace tavrin;
using namespace tavrin::comptest;

namespace {

// Frames are read back from the GPU and identified by the index painted into them.
class FrameSourceTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }

    // A project over a capture.mov written from the recipe (its frames code 0, 1, 2, ...).
    RecordingProject projectWithCapture(const MovieRecipe& recipe)
    {
        const QString folder = m_folder.filePath(QStringLiteral("p%1.tavrin").arg(m_count++));
        const double seconds = recipe.frameCount > 0 ? double(recipe.frameCount) / recipe.fps : recipe.seconds;
        RecordingProject project = makeProject(folder, seconds);
        writeMovie(project.path(RecordingProject::captureFile), recipe);
        return project;
    }

    // An 8 s capture (240 frames) cut to its first 4 s and then [start, end) at a speed.
    RecordingProject twoClips(double start, double end, double speed)
    {
        RecordingProject project = projectWithCapture({.frameCount = 240});
        ClipSegment first;
        first.start = 0;
        first.end = 4;
        ClipSegment second;
        second.start = start;
        second.end = end;
        second.speed = speed;
        project.edits.cuts.segments = {first, second};
        return project;
    }

    std::unique_ptr<FrameSource> open(const RecordingProject& project)
    {
        return std::make_unique<FrameSource>(CutComposition::makeNow(project), device());
    }

    // The source frame showing at an output time, as the cut list maps it (30 fps, frames at i / 30 s).
    static int predicted(const RecordingProject& project, double outputTime)
    {
        return int(std::floor(project.edits.cuts.sourceTime(outputTime) * 30 + 1e-6));
    }

    QTemporaryDir m_folder;
    int m_count = 0;
};

} // namespace

// The frame at output time t of an edit is the source frame its cut list puts there, across clips of
// different speeds, a cut-out stretch, and clips from the same file read on without seeking and with it.
TEST_F(FrameSourceTest, ShowsTheSourceFrameTheCutListPredicts)
{
    for (const bool fragmented : {false, true}) {
        SCOPED_TRACE(fragmented ? "fragmented capture" : "plain capture");
        RecordingProject project = projectWithCapture({.frameCount = 240, .fragmented = fragmented});
        ClipSegment first;
        first.start = 0;
        first.end = 1;
        ClipSegment fast; // 2x over 2.0 to 3.0 s of the source
        fast.start = 2;
        fast.end = 3;
        fast.speed = 2;
        ClipSegment late; // far ahead: reached by seeking
        late.start = 6.5;
        late.end = 7.5;
        project.edits.cuts.segments = {first, fast, late};

        auto source = open(project);
        for (const double t : {0.0, 0.4, 0.999, 1.0, 1.01, 1.25, 1.49, 1.5, 1.75, 2.0, 2.49}) {
            SCOPED_TRACE(t);
            EXPECT_EQ(indexShown(source->texture(t)), predicted(project, t));
        }
    }
}

// Times are measured from the first frame, with a microsecond of slack; past the end the last frame repeats.
TEST_F(FrameSourceTest, FrameShowingAtATime)
{
    struct Case {
        const char* name;
        MovieRecipe movie;
        std::vector<std::pair<double, int>> frames; // output time, frame index
    };
    const std::vector<Case> cases{
        {"frames at i/30 s",
         {.frameCount = 10},
         {{0, 0}, {0.0333, 0}, {0.05, 1}, {0.0666665, 2}, {0.3, 9}}},
        {"a first timestamp of 10 s counts as 0", {.frameCount = 10, .startTime = 10}, {{0, 0}, {1.0 / 30, 1}, {0.2, 6}}},
        {"past the end the last frame repeats", {.frameCount = 10}, {{0.1, 3}, {0.5, 9}, {7, 9}, {100, 9}}},
        {"earlier times give the frame already held", {.frameCount = 10}, {{0.2, 6}, {0.1, 6}, {0, 6}}},
        {"fragmented from 10 s", {.frameCount = 10, .startTime = 10, .fragmented = true}, {{-1, 0}, {0.05, 1}, {1, 9}}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto source = open(projectWithCapture(row.movie));
        EXPECT_EQ(source->naturalSize(), QSize(64, 48));
        for (const auto& [time, index] : row.frames) {
            SCOPED_TRACE(time);
            EXPECT_EQ(indexShown(source->texture(time)), index);
        }
    }
}

// The texture is one object whose pixels follow the frames; a time within the same frame gives it unchanged.
TEST_F(FrameSourceTest, FillsTwoTexturesInTurn)
{
    // A frame stays in its texture while the next one is uploaded into the other, so drawing one frame and
    // uploading the next never wait for each other; also when the second texture was made ahead, while the
    // first frame showed, as an idle reader has it made.
    for (const bool prepared : { false, true }) {
        SCOPED_TRACE(prepared ? "second texture made ahead" : "second texture made by the second frame");
        auto source = open(projectWithCapture({ .frameCount = 10 }));
        const std::shared_ptr<Texture> first = source->texture(0);
        ASSERT_TRUE(first);
        if (prepared) {
            source->prepareNextFrame();
            EXPECT_EQ(indexShown(first), 0);
        }
        EXPECT_EQ(source->texture(0.01), first);
        const std::shared_ptr<Texture> second = source->texture(0.2);
        ASSERT_TRUE(second);
        EXPECT_NE(second, first);
        EXPECT_EQ(indexShown(second), 6);
        EXPECT_EQ(indexShown(first), 0);
        if (prepared)
            source->prepareNextFrame(); // both made: nothing changes
        EXPECT_EQ(source->texture(0.25), first);
        EXPECT_EQ(indexShown(first), 7);
        EXPECT_EQ(indexShown(second), 6);
        source->cancelReading();
        EXPECT_EQ(indexShown(source->texture(0.3)), 7); // the frame showing stays
    }
}

// A picture need reduces a frame to a half or a quarter of its size on each side only where that keeps 0.9
// texel for each pixel it is drawn over, in both directions.
TEST_F(FrameSourceTest, ReducesAPictureOnlyAsFarAsItsNeedAllows)
{
    struct Case {
        const char* name;
        QSize picture;
        QSizeF need;
        int reduction;
    };
    const Case cases[] = {
        { "no need", { 1920, 1080 }, {}, 1 },
        { "1080p in an editor's plate", { 1920, 1080 }, { 1000, 563 }, 2 },
        { "960 texels over 1066 pixels", { 1920, 1080 }, { 1066, 600 }, 2 },
        { "960 texels over 1070 pixels", { 1920, 1080 }, { 1070, 600 }, 1 },
        { "the height decides too", { 1920, 1080 }, { 500, 700 }, 1 },
        { "4K in the same plate", { 3840, 2160 }, { 1000, 563 }, 4 },
        { "never more than a quarter", { 7680, 4320 }, { 400, 225 }, 4 },
        { "zoomed in past the picture", { 1920, 1080 }, { 2000, 1125 }, 1 },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FrameSource::reductionFor(row.picture, row.need), row.reduction);
    }
}

// A reduced frame is the whole picture at a smaller size, chosen frame by frame as the need changes with the time
// (as a zoom changes it); without a need the frame showing comes whole again.
TEST_F(FrameSourceTest, AReducedFrameIsTheWholePictureSmaller)
{
    const QString folder = m_folder.filePath(QStringLiteral("quadrants.tavrin"));
    RecordingProject project = makeProject(folder, 1);
    SyntheticMovie movie;
    movie.size = QSize(128, 96);
    movie.frameCount = 30;
    movie.paintFrame = [](int) {
        QImage image(128, 96, QImage::Format_RGB32);
        image.fill(Qt::white);
        for (int y = 0; y < 96; ++y) {
            for (int x = 0; x < 128; ++x) {
                if (x < 64 || y < 48)
                    image.setPixel(x, y, x < 64 ? (y < 48 ? qRgb(220, 30, 30) : qRgb(30, 30, 220)) : qRgb(30, 200, 30));
            }
        }
        return image;
    };
    movie.write(project.path(RecordingProject::captureFile));
    const auto quadrants = [](const std::shared_ptr<Texture>& texture) {
        const QImage picture = pictureShown(texture);
        const auto at = [&](double x, double y) {
            const QColor colour = picture.pixelColor(int(x * picture.width()), int(y * picture.height()));
            // Red, green, blue or white, by which channels are strong.
            return QString::fromLatin1(colour.red() > 128 ? (colour.green() > 128 ? "white" : "red")
                                                          : (colour.green() > 128 ? "green" : "blue"));
        };
        return QStringList { at(0.25, 0.25), at(0.75, 0.25), at(0.25, 0.75), at(0.75, 0.75) }.join(' ');
    };
    const QString whole = QStringLiteral("red green blue white");
    // The colours at the quadrants' middles; a reduced picture's are the whole one's, give or take rounding.
    const auto middles = [](const std::shared_ptr<Texture>& texture) {
        const QImage picture = pictureShown(texture);
        std::vector<QColor> colours;
        for (const QPointF at : { QPointF(0.25, 0.25), QPointF(0.75, 0.25), QPointF(0.25, 0.75), QPointF(0.75, 0.75) })
            colours.push_back(picture.pixelColor(int(at.x() * picture.width()), int(at.y() * picture.height())));
        return colours;
    };
    std::vector<std::vector<QColor>> reducedColours;

    auto source = open(project);
    source->setPictureNeed([](double time) { return time < 0.5 ? QSizeF(30, 22) : QSizeF(60, 45); });
    struct Step {
        double time;
        QSize size;
    };
    for (const Step& step : { Step { 0.1, { 32, 24 } }, Step { 0.6, { 64, 48 } } }) {
        SCOPED_TRACE(step.time);
        const std::shared_ptr<Texture> texture = source->texture(step.time);
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->size(), step.size);
        EXPECT_EQ(quadrants(texture), whole);
        reducedColours.push_back(middles(texture));
    }
    EXPECT_TRUE(source->setPictureNeed({}));
    const std::shared_ptr<Texture> texture = source->currentTexture();
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->size(), QSize(128, 96));
    EXPECT_EQ(quadrants(texture), whole);
    const std::vector<QColor> wholeColours = middles(texture);
    for (const std::vector<QColor>& colours : reducedColours) {
        for (std::size_t i = 0; i < colours.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "quadrant " << i << ": " << colours[i].name().toStdString()
                                            << " against " << wholeColours[i].name().toStdString());
            EXPECT_NEAR(colours[i].red(), wholeColours[i].red(), 3);
            EXPECT_NEAR(colours[i].green(), wholeColours[i].green(), 3);
            EXPECT_NEAR(colours[i].blue(), wholeColours[i].blue(), 3);
        }
    }
    EXPECT_EQ(source->frameTime(), 18 / 30.0);
    EXPECT_FALSE(source->setPictureNeed({})); // already whole
    EXPECT_EQ(source->currentTexture(), texture);
}

// An idle reader's preparation decodes the frame after the one a seek showed, which then comes without decoding;
// where there is no next frame (the clip's last, or nothing read yet) it changes nothing.
TEST_F(FrameSourceTest, PreparingReadsTheNextFrameAhead)
{
    struct Row {
        const char* name;
        std::optional<double> seekTo; // absent: prepared before any frame was read
        bool cancelled;
        std::optional<int> next; // the source frame read ahead, if any
    };
    const Row rows[] = {
        { "mid-clip", 3.0, false, 91 },
        { "on the last frame", 7.99, false, std::nullopt },
        { "before the first frame", std::nullopt, false, std::nullopt },
        { "after reading was cancelled", 3.0, true, std::nullopt },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto source = open(projectWithCapture({ .frameCount = 240 }));
        std::shared_ptr<Texture> shown;
        if (row.seekTo) {
            shown = source->seek(*row.seekTo);
            ASSERT_TRUE(shown);
        }
        const int showing = shown ? indexShown(shown) : -1;
        if (row.cancelled)
            source->cancelReading();
        source->prepareNextFrame();
        if (!row.next) {
            EXPECT_FALSE(source->nextFrameTime());
            if (shown) {
                EXPECT_EQ(indexShown(source->texture(*source->frameTime() + 0.05)), showing);
            }
            continue;
        }
        ASSERT_TRUE(source->nextFrameTime());
        EXPECT_EQ(std::lround(*source->nextFrameTime() * 30), *row.next);
        EXPECT_EQ(indexShown(shown), showing); // the frame showing stays as it was
        EXPECT_EQ(indexShown(source->texture(*source->nextFrameTime())), *row.next);
    }
}

// Seeks go backwards and far ahead (from the key frame before, every 30 frames here) across clips; exact seeks
// land on the frame the cut list puts at the time, and a tolerance takes the first frame that close instead; also
// where the source decoded frames ahead after each step, as a reader does while a drag's frame is drawn.
TEST_F(FrameSourceTest, SeeksToTheFrameAtATime)
{
    RecordingProject project = twoClips(5, 7, 2);

    struct Step {
        double time;
        double tolerance;
        int index; // -1: the cut list's frame
    };
    const std::vector<Step> steps{
        {3.5, 0, -1}, // far ahead
        {0.5, 0, -1}, // back, between key frames
        {1.02, 0, -1}, // a key frame's neighbour
        {4.5, 0, -1}, // into the sped-up clip
        {0.2, 0, -1}, // back into the first clip
        {2.0 + 1.0 / 60, 1.0 / 30, 60}, // a key frame within the tolerance shows
        {2.0 + 1.0 / 60 + 0.01, 1.0 / 30, 60}, // the frame held already is close enough
        {3.45, 1.0 / 30, 103}, // decoded on up to the first frame that close
        {3.9, 0.1, 114}, // decoded on from the frame held, no further than the first frame that close
        {-2, 0, 0},
        {60, 0, 209}, // past the end: the last frame
    };
    for (const bool decodingAhead : { false, true }) {
        SCOPED_TRACE(decodingAhead ? "decoding ahead" : "not decoding ahead");
        auto source = open(project);
        for (const Step& step : steps) {
            SCOPED_TRACE(testing::Message() << step.time << " within " << step.tolerance);
            const int expected = step.index >= 0 ? step.index : predicted(project, step.time);
            EXPECT_EQ(indexShown(source->seek(step.time, step.tolerance)), expected);
            ASSERT_TRUE(source->frameTime());
            if (step.tolerance > 0) {
                EXPECT_LE(std::abs(*source->frameTime() - step.time), step.tolerance + 1e-6);
            }
            if (decodingAhead)
                source->decodeAhead(nullptr);
        }
        // Reading forward goes on from a seek.
        source->seek(1, 0);
        if (decodingAhead)
            source->decodeAhead(nullptr);
        EXPECT_EQ(indexShown(source->texture(1.5)), 45);
        EXPECT_EQ(indexShown(source->texture(4.6)), predicted(project, 4.6)); // on into the second clip
    }
}

// A far move first gives the key frame before the time (every 30 frames here), and the seek after it the frame at
// the time; a time reached by decoding on gives nothing first, and neither does a key frame the edit cut out
// (the second clip starts mid-way between key frames), whose seek still lands on the frame at the time.
TEST_F(FrameSourceTest, SeekNearGivesTheKeyFrameBeforeAFarTime)
{
    RecordingProject project = twoClips(5.5, 7, 1);
    auto source = open(project);

    struct Step {
        double time;
        int near; // -1: nothing first
    };
    const std::vector<Step> steps{
        {3.5, 90}, // far ahead from the start
        {3.6, -1}, // decoded on
        {0.5, 0}, // backwards
        {4.2, -1}, // the key frame at source 5 s lies before the clip
        {1.2, 30}, // backwards again, from the other clip
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.time);
        EXPECT_EQ(indexShown(source->seekNear(step.time)), step.near);
        EXPECT_EQ(indexShown(source->seek(step.time)), predicted(project, step.time));
    }
}

// A seek's picture is, pixel for pixel, the one reading the movie straight through shows for that frame, and so
// are the frames read on after it: exact seeks and scrubs within a tolerance, far ahead and back across key
// frames (every 30 frames here), on and just after a key frame, a drag's scrubs a few frames apart, the end; in
// a fragmented movie, as recordings are written.
TEST_F(FrameSourceTest, ASeeksPictureIsTheOneReadStraightThrough)
{
    constexpr int kFrames = 150;
    RecordingProject project = projectWithCapture({.frameCount = kFrames, .fragmented = true});
    auto straight = open(project);
    std::vector<QImage> pictures;
    for (int i = 0; i < kFrames; ++i) {
        pictures.push_back(pictureShown(straight->texture(i / 30.0)));
        ASSERT_FALSE(pictures.back().isNull()) << "frame " << i;
    }

    struct Step {
        const char* name;
        double time;
        double tolerance;
        int frame; // the frame it shows
    };
    const std::vector<Step> steps{
        {"far ahead, late in a key frame's run", 3.9, 0, 117},
        {"back onto a key frame", 1, 0, 30},
        {"the frame after it, read on", 1 + 1.0 / 30, 0, 31},
        {"read on within the run", 1.7, 0, 51},
        {"across a key frame, read on", 2.05, 0, 61},
        {"a scrub, read on to the first frame that close", 2.3, 1.0 / 30, 68},
        {"a drag's next scrub", 2.4, 1.0 / 30, 71},
        {"a drag's scrub onto a key frame", 3.0 + 1.0 / 60, 1.0 / 30, 90},
        {"a far scrub back", 0.5, 1.0 / 30, 14},
        {"the last frame", (kFrames - 1) / 30.0, 0, kFrames - 1},
        {"past the end", 60, 0, kFrames - 1},
        {"back to the start", 0, 0, 0},
    };
    auto source = open(project);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const QImage picture = pictureShown(source->seek(step.time, step.tolerance));
        ASSERT_TRUE(source->frameTime());
        EXPECT_EQ(std::lround(*source->frameTime() * 30), step.frame);
        EXPECT_TRUE(picture == pictures[step.frame]);
        // Playing on from the seek: the next frames, each as it was read straight through.
        for (int next = step.frame + 1; next <= std::min(step.frame + 2, kFrames - 1); ++next)
            EXPECT_TRUE(pictureShown(source->texture(next / 30.0)) == pictures[next]) << "frame " << next;
    }
}

TEST_F(FrameSourceTest, FailsWithTheRecordingsSentence)
{
    struct Case {
        const char* name;
        std::function<RecordingProject()> project;
        QString failure;
    };
    const std::vector<Case> cases {
        { "a movie without video",
            [&] { return projectWithCapture({ .frameCount = 0, .tones = { 440 }, .seconds = 1 }); },
            "That recording has no video in it." },
        { "a missing movie", [&] { return makeProject(m_folder.filePath("missing.tavrin"), 1); },
            "Could not read the recording: That file could not be found." },
        { "a file that is no movie",
            [&] {
                RecordingProject project = makeProject(m_folder.filePath("text.tavrin"), 1);
                QFile file(project.path(RecordingProject::captureFile));
                file.open(QIODevice::WriteOnly);
                file.write("not a movie at all\n");
                return project;
            },
            "Could not read the recording: That file is not a supported movie or audio file." },
        { "a FIFO as the movie",
            [&] {
                RecordingProject project = makeProject(m_folder.filePath("fifo.tavrin"), 1);
                ::mkfifo(QFile::encodeName(project.path(RecordingProject::captureFile)).constData(), 0600);
                return project;
            },
            "Could not read the recording: That file could not be opened." },
        { "a link to /dev/zero as the movie",
            [&] {
                RecordingProject project = makeProject(m_folder.filePath("zero.tavrin"), 1);
                QFile::link(QStringLiteral("/dev/zero"), project.path(RecordingProject::captureFile));
                return project;
            },
            "Could not read the recording: That file could not be opened." },
        { "a clip that ends before it starts",
            [&] {
                RecordingProject project = projectWithCapture({ .frameCount = 30 });
                project.edits.cuts.segments.front().start = 0.8;
                project.edits.cuts.segments.front().end = 0.2;
                return project;
            },
            "A clip of this edit ends before it starts, so there is nothing to show." },
    };
    const test::Watchdog watchdog(120);
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const RecordingProject project = row.project();
        EXPECT_EQ(failureOf([&] { open(project); }), row.failure);
    }
}

// A clip whose range lies beyond the end of its file shows the file's last frame, as the end of any clip does (not
// the movie from its start, as if the one clip were the untouched recording), and reading it ends.
TEST_F(FrameSourceTest, ClipsBeyondTheirFileShowTheLastFrame)
{
    const test::Watchdog watchdog(120);
    RecordingProject project = projectWithCapture({ .frameCount = 30 });
    ClipSegment& clip = project.edits.cuts.segments.front();
    clip.start = 3600;
    clip.end = 7200;
    auto source = open(project);
    for (const double time : { 0.0, 0.5, 3599.0 }) {
        SCOPED_TRACE(time);
        EXPECT_EQ(indexShown(source->texture(time)), 29);
    }
}

// The camera shows nothing before it started and after it stopped, and its own frames in between.
TEST_F(FrameSourceTest, CameraTrackShowsNothingWhereTheCameraDidNotRecord)
{
    RecordingProject project = projectWithCapture({.frameCount = 120});
    writeMovie(project.path(RecordingProject::cameraFile), {.frameCount = 30, .firstIndex = 200, .fragmented = true});
    project.metadata.hasCamera = true;
    project.metadata.cameraOffset = 2; // 1 s of camera from capture time 2 s to 3 s

    const std::optional<CameraTrack> camera = CameraTrack::openNow(project, device());
    ASSERT_TRUE(camera);
    for (const auto& [time, index] : std::vector<std::pair<double, int>>{
             {0, -1}, {1.99, -1}, {2, 200}, {2.5, 215}, {2.99, 229}, {3.2, -1}, {3.99, -1}}) {
        SCOPED_TRACE(time);
        EXPECT_EQ(indexShown(camera->texture(time)), index);
    }

    project.metadata.hasCamera = false;
    EXPECT_FALSE(CameraTrack::openNow(project, device()));
}

// A source given another composition of its file goes on with the file it has open (the file is gone from the
// folder by then: nothing can open it again) and shows the frames the new cut list puts at each time, whether
// it reads on, moves into another clip or seeks back; a composition beginning with another file, or without
// picture, is refused and the source reads on as before.
TEST_F(FrameSourceTest, RecomposedSourceReadsTheNewCutsFromTheFileItHasOpen)
{
    const test::Watchdog watchdog(120);
    struct Case {
        const char* name;
        std::vector<ClipSegment> cuts;
        std::vector<double> times; // read in this order after a seek to the first
    };
    const auto clip = [](double start, double end, double speed = 1) {
        ClipSegment c;
        c.start = start;
        c.end = end;
        c.speed = speed;
        return c;
    };
    const std::vector<Case> cases {
        { "split where it stands", { clip(0, 2), clip(2, 8) }, { 2.0, 2.01, 2.5, 3.2 } },
        { "split ahead", { clip(0, 2.5), clip(2.5, 8) }, { 2.0, 2.49, 2.5, 2.6 } },
        { "a trimmed start", { clip(1, 8) }, { 2.0, 2.5, 0.5 } },
        { "sped up", { clip(0, 8, 2) }, { 2.0, 2.2, 3.0 } },
        { "halves swapped", { clip(4, 8), clip(0, 4) }, { 2.0, 3.99, 4.0, 5.0, 1.0 } },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        RecordingProject before = projectWithCapture({ .frameCount = 240 });
        RecordingProject after = before;
        after.edits.cuts.segments = row.cuts;
        const CutComposition recomposed = CutComposition::makeNow(after);
        auto source = open(before);
        ASSERT_EQ(indexShown(source->seek(2.0)), 60);
        ASSERT_TRUE(QFile::remove(before.path(RecordingProject::captureFile)));

        ASSERT_TRUE(source->recompose(recomposed));
        EXPECT_EQ(indexShown(source->seek(row.times.front())), predicted(after, row.times.front()));
        for (const double time : row.times) {
            SCOPED_TRACE(time);
            EXPECT_EQ(indexShown(time < *source->frameTime() ? source->seek(time) : source->texture(time)),
                predicted(after, time));
        }
    }

    SCOPED_TRACE("refused");
    RecordingProject project = projectWithCapture({ .frameCount = 240 });
    RecordingProject other = projectWithCapture({ .frameCount = 30, .firstIndex = 500 });
    RecordingProject otherFirst = project;
    ClipSegment inserted;
    inserted.start = 0;
    inserted.end = 1;
    inserted.source = QStringLiteral("other.mov");
    const QDir clips(project.path(RecordingProject::clipsFolder));
    ASSERT_TRUE(clips.mkpath(QStringLiteral(".")));
    ASSERT_TRUE(QFile::copy(other.path(RecordingProject::captureFile), clips.filePath(QStringLiteral("other.mov"))));
    otherFirst.edits.cuts.segments.insert(otherFirst.edits.cuts.segments.begin(), inserted);
    auto source = open(project);
    ASSERT_EQ(indexShown(source->seek(1.0)), 30);
    EXPECT_FALSE(source->recompose(CutComposition::makeNow(otherFirst)));
    EXPECT_FALSE(source->recompose(CutComposition {}));
    EXPECT_EQ(indexShown(source->texture(1.5)), 45);
}

// A seek told to give up stops between two decoded frames with nothing to show, and leaves the source at the last
// frame it decoded: a move ahead reads on from there, one back seeks again, and both land on their frames. A seek
// never told to give up, or that reaches its frame first, ends as any seek (key frames every 30 frames here).
TEST_F(FrameSourceTest, ASeekThatGivesUpLeavesTheSourceWhereItStopped)
{
    RecordingProject project = projectWithCapture({.frameCount = 90});
    auto source = open(project);
    ASSERT_EQ(indexShown(source->seek(0.1)), 3);

    struct Step {
        const char* name;
        double time;
        int askedBeforeGivingUp; // -1: never gives up
        int stoppedAt; // the frame the source stands at afterwards; -1: the seek ends with the frame at the time,
                       // -2: it gave up before any frame after the seek
    };
    const std::vector<Step> steps{
        {"far ahead: the key frame and two more decoded", 2.9, 3, 62},
        {"reads on from where it stopped", 2.9, -1, -1},
        {"back, told at once: nothing decoded after the seek", 0.5, 0, -2},
        {"back again, to its end", 0.5, -1, -1},
        {"a short way on, the frame reached before the answer", 0.6, 3, -1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        int asked = 0;
        const std::function<bool()> giveUp
            = [&] { return step.askedBeforeGivingUp >= 0 && asked++ >= step.askedBeforeGivingUp; };
        const std::shared_ptr<Texture> texture = source->seek(step.time, 0, giveUp);
        if (step.stoppedAt == -2) {
            EXPECT_TRUE(source->gaveUp());
            EXPECT_EQ(texture, nullptr);
            EXPECT_FALSE(source->frameTime());
        } else if (step.stoppedAt >= 0) {
            EXPECT_TRUE(source->gaveUp());
            EXPECT_EQ(texture, nullptr);
            // What texture() gives for the time it stands at is the frame it stopped on, uploaded only now.
            ASSERT_TRUE(source->frameTime());
            EXPECT_EQ(indexShown(source->texture(*source->frameTime())), step.stoppedAt);
        } else {
            EXPECT_FALSE(source->gaveUp());
            EXPECT_EQ(indexShown(texture), predicted(project, step.time));
        }
    }
}

// A movie opened ahead is handed to the source that opens it, once, and only while the file is as it was when the
// opening began: one opened for another file, a file written again since, or one that cannot be read leaves the
// source to open the file itself, and the source shows the file's frames either way.
TEST_F(FrameSourceTest, AMovieOpenedAheadIsUsedOnlyForItsUnchangedFile)
{
    struct Case {
        const char* name;
        std::function<void(const QString& movie)> ahead; // what happens before the source opens the movie
        bool handed;
        int shownAt02; // the frame showing at 0.2 s
    };
    const std::vector<Case> cases {
        { "opened ahead", [](const QString& movie) { VideoDecoderAhead::open(movie); }, true, 6 },
        { "opened ahead for another file",
            [&](const QString&) {
                VideoDecoderAhead::open(projectWithCapture({ .frameCount = 10 }).path(RecordingProject::captureFile));
            },
            false, 6 },
        { "written again at 15 fps since",
            [](const QString& movie) {
                VideoDecoderAhead::open(movie);
                writeMovie(movie, { .frameCount = 10, .fps = 15 });
            },
            false, 3 },
        { "not a movie",
            [](const QString& movie) {
                QFile file(movie);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                file.write("not a movie at all\n");
                file.close();
                VideoDecoderAhead::open(movie);
                writeMovie(movie, { .frameCount = 10 });
            },
            false, 6 },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const RecordingProject project = projectWithCapture({ .frameCount = 10 });
        const QString movie = project.path(RecordingProject::captureFile);
        row.ahead(movie);
        std::unique_ptr<VideoDecoder> opened = VideoDecoderAhead::take(movie);
        EXPECT_EQ(opened != nullptr, row.handed);
        EXPECT_FALSE(VideoDecoderAhead::take(movie)) << "handed over twice";
        FrameSource source(CutComposition::makeNow(project), device(), std::move(opened));
        EXPECT_EQ(indexShown(source.texture(0.2)), row.shownAt02);
    }
}
