#include "TestSupport/EditFixtures.h"
#include "TestSupport/PreviewFixtures.h"
#include "TestSupport/ProjectBundles.h"
#include "TestSupport/Waiting.h"

#include "Composition/CutComposition.h"
#include "Composition/FrameSource.h"
#include "Platform/Gpu/Texture.h"
#include "Playback/PreviewReader.h"
#include "Render/CompositionLayout.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <mutex>
#include <thread>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Previews of index-coded recordings (frame i at i / 30 s), muted, so they run on the monotonic clock.
class PreviewControllerTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }

    RecordingProject project(const MovieRecipe& recipe = {}, bool camera = false)
    {
        RecordingProject p = indexedProject(m_folder.filePath(QStringLiteral("p%1.tavrin").arg(m_count++)), recipe);
        if (camera) {
            writeMovie(p.path(RecordingProject::cameraFile), {.frameCount = recipe.frameCount, .firstIndex = 300});
            p.metadata.hasCamera = true;
        }
        return p;
    }

    QTemporaryDir m_folder;
    int m_count = 0;
};

// Where seeks and scrubs put the playhead and which frame they show, one preview taken through the steps in
// order (backwards, far ahead, past both ends).
TEST_F(PreviewControllerTest, SeeksClampToTheDurationAndShowTheFrameThere)
{
    auto preview = openPreview(project({.frameCount = 150}));
    EXPECT_DOUBLE_EQ(preview->duration(), 5);
    EXPECT_EQ(indexAtPlayhead(*preview), 0);

    struct Step {
        const char* name;
        std::function<void(PreviewController&)> act;
        double currentTime;
        int lowest; // the frame shown lies in [lowest, highest]
        int highest;
    };
    const std::vector<Step> steps{
        {"exact seek", [](PreviewController& p) { p.seek(1.5); }, 1.5, 45, 45},
        {"far ahead", [](PreviewController& p) { p.seek(4.01); }, 4.01, 120, 120},
        {"backwards", [](PreviewController& p) { p.seek(0.5); }, 0.5, 15, 15},
        {"before the start", [](PreviewController& p) { p.seek(-1); }, 0, 0, 0},
        {"past the end", [](PreviewController& p) { p.seek(9); }, 5, 149, 149},
        {"scrub: a frame within 1/30 s", [](PreviewController& p) { p.scrub(2.51); }, 2.51, 74, 76},
        {"scrub past the end", [](PreviewController& p) { p.scrub(7); }, 5, 149, 149},
        {"scrub before the start", [](PreviewController& p) { p.scrub(-0.5); }, 0, 0, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act(*preview);
        EXPECT_DOUBLE_EQ(preview->currentTime(), step.currentTime);
        const int index = indexAtPlayhead(*preview);
        EXPECT_GE(index, step.lowest);
        EXPECT_LE(index, step.highest);
        EXPECT_FALSE(preview->isPlaying());
    }
}

// A new preview shows the edit's frame at 0 and no other on its way there: for an edit from the file's start (also
// with frames stored out of order), a clip that starts at a key frame, and clips that start between key frames
// (every 30 frames), where the key frame before the clip is cut out.
TEST_F(PreviewControllerTest, OpensOnTheEditsFrameAtZero)
{
    struct Case {
        const char* name;
        MovieRecipe movie;
        double clipStart; // seconds into the recording; 0: the whole recording
        int frame;
    };
    const std::vector<Case> cases {
        { "the whole recording", { .frameCount = 90 }, 0, 0 },
        { "frames stored out of order", { .frameCount = 90, .reordered = true }, 0, 0 },
        { "a clip from a key frame", { .frameCount = 90 }, 1, 30 },
        { "a clip between key frames", { .frameCount = 90 }, 1.5, 45 },
        { "a fragmented recording's clip between key frames", { .frameCount = 90, .fragmented = true }, 1.2, 36 },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        RecordingProject recording = project(row.movie);
        if (row.clipStart > 0) {
            ClipSegment clip;
            clip.start = row.clipStart;
            clip.end = 2.9;
            recording.edits.cuts.segments = { clip };
        }
        auto preview = openPreview(recording);
        std::vector<int> shown; // every frame the preview said it holds, in order
        QObject::connect(preview.get(), &PreviewController::frameChanged, preview.get(), [&] {
            if (const std::optional<PreviewController::VideoFrame> frame = preview->videoFrame())
                shown.push_back(indexShown(frame->texture));
        });
        EXPECT_EQ(indexAtPlayhead(*preview), row.frame);
        ASSERT_FALSE(shown.empty());
        for (const int index : shown)
            EXPECT_EQ(index, row.frame);
    }
}

// A far move asked to show the nearest frame first publishes the key frame before the time (every 30 frames),
// then the frame asked for; a near one, or one not asked to, publishes only the frame asked for. The same whether a
// view says it drew each frame (the reader waits for the key frame to be drawn before it decodes on) or none does.
TEST_F(PreviewControllerTest, AFarMoveShowsTheKeyFrameFirstThenTheFrameAtTheTime)
{
    const RecordingProject recording = project({ .frameCount = 150 });
    struct Step {
        const char* name;
        double time;
        double tolerance;
        bool nearFirst;
        std::vector<double> frames;
    };
    const std::vector<Step> steps{
        {"exact, far ahead", 3.5, 0, true, {3, 3.5}},
        {"exact, decoded on", 3.9, 0, true, {3.9}},
        {"scrub, backwards", 1.55, PreviewController::kScrubTolerance, true, {1, 1.5 + 1.0 / 30}},
        {"far, not asked to", 4.2, 0, false, {4.2}},
    };
    for (const bool drawing : { false, true }) {
        SCOPED_TRACE(drawing ? "a view draws each frame" : "no view draws");
        std::mutex mutex;
        std::vector<double> published; // the frame times shown, in order
        PreviewReader* reader = nullptr;
        PreviewReader preview(
            std::make_shared<FrameSource>(CutComposition::makeNow(recording), device()), "test.reader", [&] {
                const std::optional<PreviewReader::Shown> shown = reader->shown();
                {
                    std::lock_guard lock(mutex);
                    published.push_back(shown ? shown->time : -1);
                }
                if (drawing && shown)
                    reader->drawn(shown->serial);
            });
        reader = &preview;
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            {
                std::lock_guard lock(mutex);
                published.clear();
            }
            preview.seek(step.time, step.tolerance, step.nearFirst);
            ASSERT_TRUE(waitFor([&] { return !preview.busy(); }));
            std::lock_guard lock(mutex);
            ASSERT_EQ(published.size(), step.frames.size());
            for (std::size_t i = 0; i < published.size(); ++i)
                EXPECT_NEAR(published[i], step.frames[i], 1e-3) << "frame " << i;
        }
    }
}

// A scrub's frames come reduced to the picture need (here a 20 x 15 view of a 64 x 48 recording: half size), and
// the frame showing comes again whole once the reader stands still; exact seeks and playback show whole frames.
TEST_F(PreviewControllerTest, AScrubShowsReducedFramesUntilTheReaderStandsStill)
{
    const RecordingProject recording = project({ .frameCount = 150 });
    struct Frame {
        double time;
        QSize size;
    };
    std::mutex mutex;
    std::vector<Frame> published;
    PreviewReader* reader = nullptr;
    PreviewReader preview(
        std::make_shared<FrameSource>(CutComposition::makeNow(recording), device()), "test.reader", [&] {
            const std::optional<PreviewReader::Shown> shown = reader->shown();
            std::lock_guard lock(mutex);
            published.push_back({ shown->time, shown->texture ? shown->texture->size() : QSize() });
        });
    reader = &preview;
    preview.setPictureNeed([](double) { return QSizeF(20, 15); });
    const auto framesShown = [&] {
        std::lock_guard lock(mutex);
        return published.size();
    };

    const QSize half(32, 24);
    const QSize whole(64, 48);
    struct Step {
        const char* name;
        double time;
        double tolerance;
        std::vector<Frame> frames; // all it shows, the whole frame after standing still included
    };
    const std::vector<Step> steps {
        { "scrub, far", 1.55, PreviewController::kScrubTolerance,
            { { 1, half }, { 1.5 + 1.0 / 30, half }, { 1.5 + 1.0 / 30, whole } } },
        { "exact", 2.0, 0, { { 2.0, whole } } },
        { "scrub, decoded on", 2.5, PreviewController::kScrubTolerance,
            { { 2.5 - 1.0 / 30, half }, { 2.5 - 1.0 / 30, whole } } },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        {
            std::lock_guard lock(mutex);
            published.clear();
        }
        preview.seek(step.time, step.tolerance, true);
        ASSERT_TRUE(waitFor([&] { return framesShown() >= step.frames.size(); }));
        // A while longer than the reader waits to show a scrub's frame whole: nothing more comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::lock_guard lock(mutex);
        ASSERT_EQ(published.size(), step.frames.size());
        for (std::size_t i = 0; i < published.size(); ++i) {
            EXPECT_NEAR(published[i].time, step.frames[i].time, 1e-3) << "frame " << i;
            EXPECT_EQ(published[i].size, step.frames[i].size) << "frame " << i;
        }
    }

    // Played straight after a scrub, before its frame comes whole: the played frames are whole.
    preview.seek(3.05, PreviewController::kScrubTolerance);
    ASSERT_TRUE(waitFor([&] { return !preview.busy(); }));
    {
        std::lock_guard lock(mutex);
        published.clear();
    }
    preview.play();
    ASSERT_TRUE(waitFor([&] { return framesShown() >= 5; }));
    preview.pause();
    std::lock_guard lock(mutex);
    for (const Frame& frame : published)
        EXPECT_EQ(frame.size, whole) << frame.time;
}

// What a preview asks of the screen's pictures: its plate, enlarged by the zoom where the look zooms.
TEST_F(PreviewControllerTest, ThePictureNeedIsThePlateEnlargedByTheZoom)
{
    RenderScene scene;
    scene.layout.plateRect = QRectF(10, 20, 100, 50);
    auto zoom = std::make_shared<ZoomTrack>();
    zoom->sampleRate = 1;
    zoom->samples = { { 1, QPointF(32, 24) }, { 2, QPointF(32, 24) } };
    struct Case {
        bool zooms;
        double time;
        QSizeF need;
    };
    for (const Case& row : { Case { true, 0, { 100, 50 } }, Case { true, 0.5, { 150, 75 } },
             Case { true, 1, { 200, 100 } }, Case { false, 1, { 100, 50 } } }) {
        SCOPED_TRACE(testing::Message() << (row.zooms ? "zooming, " : "not zooming, ") << row.time);
        scene.settings.zoom.enabled = row.zooms;
        EXPECT_EQ(PreviewController::pictureNeed(scene, zoom)(row.time), row.need);
    }

    // The preview's reader follows its layout.
    auto preview = openPreview(project({ .frameCount = 150 }));
    for (const QSizeF view : { QSizeF(24, 18), QSizeF(300, 200) }) {
        preview->relayOut(view);
        const PreviewReader::PictureNeed need = preview->screenReader().pictureNeed();
        ASSERT_TRUE(need);
        EXPECT_EQ(need(2), preview->scene().layout.plateRect.size());
    }
}

// Play within 0.05 s of the end (or at it) starts from 0; further from the end it plays on from the playhead.
TEST_F(PreviewControllerTest, PlayNearTheEndRestartsFromZero)
{
    struct Case {
        double playhead;
        bool restarts;
    };
    for (const Case& row : std::vector<Case>{{3, true}, {2.96, true}, {2.9, false}, {1, false}}) {
        SCOPED_TRACE(row.playhead);
        auto preview = openPreview(project());
        preview->seek(row.playhead);
        preview->togglePlayback();
        EXPECT_TRUE(preview->isPlaying());
        if (row.restarts) {
            EXPECT_EQ(preview->currentTime(), 0);
        } else {
            EXPECT_EQ(preview->currentTime(), row.playhead);
        }
        preview->togglePlayback();
        EXPECT_FALSE(preview->isPlaying());
        EXPECT_LT(preview->currentTime(), row.restarts ? 1.0 : 3.0);
    }
}

// While scrubbing, playback does not move the playhead; afterwards it follows the playback again.
TEST_F(PreviewControllerTest, ScrubbingFreezesTheTimeObserver)
{
    auto preview = openPreview(project({.frameCount = 300}));
    preview->togglePlayback();
    preview->setScrubbing(true);
    const double frozen = preview->currentTime();
    ASSERT_TRUE(waitTurningEvents([&] { return preview->screenReader().time() > frozen + 0.3; }));
    EXPECT_EQ(preview->currentTime(), frozen);
    EXPECT_TRUE(preview->isPlaying());

    preview->scrub(2);
    EXPECT_EQ(preview->currentTime(), 2);
    preview->setScrubbing(false);
    EXPECT_TRUE(waitTurningEvents([&] { return preview->currentTime() > 2.1; }));
}

// At the end a preview stops with the playhead at the end, or, looping, starts again from 0 and plays on; a
// reloaded edit ends the same way.
TEST_F(PreviewControllerTest, EndStopsOrLoops)
{
    {
        SCOPED_TRACE("not looping");
        auto preview = openPreview(project({.frameCount = 15}));
        preview->togglePlayback();
        ASSERT_TRUE(waitTurningEvents([&] { return !preview->isPlaying(); }));
        EXPECT_EQ(preview->currentTime(), preview->duration());
        EXPECT_EQ(indexAtPlayhead(*preview), 14);
    }
    {
        SCOPED_TRACE("not looping, after a reload");
        RecordingProject p = project({.frameCount = 60});
        auto preview = openPreview(p);
        p.edits.cuts.segments = {clip(0, 0.5)};
        QFuture<void> reload = preview->reloadEdits(p);
        ASSERT_TRUE(waitTurningEvents([&] { return reload.isFinished(); }));
        ASSERT_EQ(preview->duration(), 0.5);
        preview->togglePlayback();
        ASSERT_TRUE(waitTurningEvents([&] { return !preview->isPlaying(); }));
        EXPECT_EQ(preview->currentTime(), 0.5);
    }
    {
        SCOPED_TRACE("looping");
        auto preview = openPreview(project({.frameCount = 15}), {.loops = true});
        int restarts = 0;
        double last = 0;
        QObject::connect(preview.get(), &PreviewController::currentTimeChanged, [&](double time) {
            restarts += time < last ? 1 : 0;
            last = time;
        });
        int stops = 0;
        QObject::connect(preview.get(), &PreviewController::isPlayingChanged, [&](bool playing) { stops += !playing; });
        preview->togglePlayback();
        ASSERT_TRUE(waitTurningEvents([&] { return restarts >= 2; }));
        EXPECT_EQ(stops, 0);
        EXPECT_TRUE(preview->isPlaying());
        const double now = preview->currentTime();
        EXPECT_TRUE(waitTurningEvents([&] { return preview->currentTime() != now; })) << "playing on after the restart";
    }
}

// A reload that shortens the project below the playhead puts it kEndMargin before the new end (0 for a project
// shorter than that) and plays on when it was playing; one that leaves the playhead inside keeps it.
TEST_F(PreviewControllerTest, ReloadKeepsThePlayheadInsideTheNewEdit)
{
    struct Case {
        const char* name;
        std::vector<ClipSegment> cuts;
        double playhead;
        bool playing;
        double expected; // for a paused preview; a playing one starts there
    };
    const std::vector<Case> cases{
        {"shortened, paused", {clip(0, 1)}, 2.5, false, 0.95},
        {"shortened, playing", {clip(0, 1)}, 2.5, true, 0.95},
        {"shorter than the margin", {clip(0, 0.04)}, 2.5, false, 0},
        {"the playhead stays inside", {clip(0, 2.8)}, 1.5, false, 1.5},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        RecordingProject p = project();
        auto preview = openPreview(p);
        preview->seek(row.playhead);
        if (row.playing)
            preview->togglePlayback();
        p.edits.cuts.segments = row.cuts;
        QFuture<void> reload = preview->reloadEdits(p);
        ASSERT_TRUE(waitTurningEvents([&] { return reload.isFinished(); }));
        EXPECT_NEAR(preview->duration(), p.outputDuration(), 1e-9);
        if (row.playing) {
            // Playing on from the kept playhead, it reaches the new end.
            EXPECT_GE(preview->currentTime(), row.expected);
            EXPECT_TRUE(waitTurningEvents([&] { return !preview->isPlaying(); }));
            EXPECT_EQ(preview->currentTime(), preview->duration());
        } else {
            EXPECT_FALSE(preview->isPlaying());
            EXPECT_NEAR(preview->currentTime(), row.expected, 1e-9);
            EXPECT_EQ(indexAtPlayhead(*preview), int(std::floor(row.expected * 30 + 1e-6)));
        }
    }
}

// A reload of an edit of the same recording goes on with the reader's source (its textures stay the objects
// they were: no new source was opened) and shows the frame the new cut list puts at the playhead, with the
// pointer track of the new timing; one whose picture now begins with another file gets a source of its own.
TEST_F(PreviewControllerTest, AReloadOfTheSameFilesKeepsTheReadersSource)
{
    RecordingProject recording = project({.frameCount = 150});
    for (int i = 0; i <= 50; ++i) // the pointer crosses the recording in 5 s
        recording.timeline.events.push_back({.t = i * 0.1, .x = i * 10.0, .y = 100});
    const QDir clips(recording.path(RecordingProject::clipsFolder));
    ASSERT_TRUE(clips.mkpath(QStringLiteral(".")));
    writeMovie(clips.filePath(QStringLiteral("other.mov")), {.frameCount = 30, .firstIndex = 300});

    struct Case {
        const char* name;
        std::vector<ClipSegment> cuts;
        int frame; // at the playhead, 1.5 s
        bool sameSource;
    };
    const std::vector<Case> cases{
        {"split at the playhead", {clip(0, 1.5), clip(1.5, 5)}, 45, true},
        {"split before it", {clip(0, 1), clip(1, 5)}, 45, true},
        {"a trimmed start", {clip(1, 5)}, 75, true},
        {"sped up", {clip(0, 5, 2)}, 90, true},
        {"halves swapped", {clip(2.5, 5), clip(0, 2.5)}, 120, true},
        {"another file first", {clip(0, 1, 1, QStringLiteral("other.mov")), clip(0, 5)}, 15, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        RecordingProject p = recording;
        auto preview = openPreview(p);
        ASSERT_EQ(indexAtPlayhead(*preview), 0);
        const std::shared_ptr<Texture> first = preview->videoFrame()->texture;
        preview->seek(1.5);
        ASSERT_EQ(indexAtPlayhead(*preview), 45);
        const std::shared_ptr<Texture> second = preview->videoFrame()->texture;

        p.edits.cuts.segments = row.cuts;
        QFuture<void> reload = preview->reloadEdits(p);
        ASSERT_TRUE(waitTurningEvents([&] { return reload.isFinished(); }));
        EXPECT_EQ(indexAtPlayhead(*preview), row.frame);
        const std::shared_ptr<Texture> shown = preview->videoFrame()->texture;
        EXPECT_EQ(shown == first || shown == second, row.sameSource);

        const CursorTrack expected = RenderScene::pointerTrack(p, p.render.cursor);
        for (const double time : {1.5, 2.4, 4.0}) {
            SCOPED_TRACE(time);
            const std::optional<QPointF> position = preview->scene().cursorTrack.position(time);
            ASSERT_TRUE(position);
            EXPECT_NEAR(position->x(), expected.position(time)->x(), 1e-6);
        }
    }

    SCOPED_TRACE("the camera's reader");
    RecordingProject p = project({.frameCount = 150}, true);
    auto preview = openPreview(p, {.camera = true});
    ASSERT_TRUE(preview->cameraReader());
    preview->seek(1.5);
    const auto cameraIndex = [&] {
        EXPECT_TRUE(waitTurningEvents([&] { return !preview->cameraReader()->busy() && preview->cameraTexture(); }));
        return indexShown(preview->cameraTexture());
    };
    ASSERT_EQ(cameraIndex(), 345);
    const std::shared_ptr<Texture> before = preview->cameraTexture();
    p.edits.cuts.segments = {clip(1, 5)};
    QFuture<void> reload = preview->reloadEdits(p);
    ASSERT_TRUE(waitTurningEvents([&] { return reload.isFinished(); }));
    EXPECT_EQ(cameraIndex(), 375);
    const std::shared_ptr<Texture> after = preview->cameraTexture();
    EXPECT_NE(after, before); // the source's other texture, the frame having changed
    preview->seek(1.5 + 1.0 / 30);
    EXPECT_EQ(cameraIndex(), 376);
    EXPECT_EQ(preview->cameraTexture(), before);
}

// Of overlapping reloads the newest is installed, whichever finishes first; one that cannot be built changes
// nothing.
TEST_F(PreviewControllerTest, NewestReloadWinsAndAFailedOneChangesNothing)
{
    RecordingProject p = project();
    auto preview = openPreview(p);
    RecordingProject longer = p;
    longer.edits.cuts.segments = {clip(0, 2)};
    RecordingProject shorter = p;
    shorter.edits.cuts.segments = {clip(0, 1)};
    QFuture<void> first = preview->reloadEdits(longer);
    QFuture<void> second = preview->reloadEdits(shorter);
    ASSERT_TRUE(waitTurningEvents([&] { return first.isFinished() && second.isFinished(); }));
    EXPECT_EQ(preview->duration(), 1);

    RecordingProject broken = p;
    broken.edits.cuts.segments = {clip(0, 1, 1, QStringLiteral("missing.mov"))};
    preview->seek(0.5);
    QFuture<void> failed = preview->reloadEdits(broken);
    ASSERT_TRUE(waitTurningEvents([&] { return failed.isFinished(); }));
    EXPECT_EQ(preview->duration(), 1);
    EXPECT_EQ(preview->currentTime(), 0.5);
    EXPECT_EQ(indexAtPlayhead(*preview), 15);
}

// While playing, a camera more than 0.25 s off the screen is put back at the next tick; 0.2 s off is left
// alone, and nothing is corrected while paused.
TEST_F(PreviewControllerTest, CameraDriftIsCorrectedBeyondAQuarterSecond)
{
    struct Case {
        double drift;
        bool playing;
        bool corrected;
    };
    for (const Case& row : std::vector<Case>{{0.3, true, true}, {-0.3, true, true}, {0.2, true, false},
             {0.3, false, false}}) {
        SCOPED_TRACE(testing::Message() << row.drift << (row.playing ? " playing" : " paused"));
        auto preview = openPreview(project({.frameCount = 300}, true), {.camera = true});
        ASSERT_TRUE(preview->cameraReader());
        preview->seek(2);
        if (row.playing)
            preview->togglePlayback();
        PreviewReader& camera = *preview->cameraReader();
        camera.seek(preview->screenReader().time() - row.drift);
        // Two ticks of the time observer.
        int ticks = 0;
        QObject::connect(preview.get(), &PreviewController::currentTimeChanged, [&] { ++ticks; });
        if (row.playing) {
            ASSERT_TRUE(waitTurningEvents([&] { return ticks >= 2; }));
        } else {
            waitTurningEvents([] { return false; }, 0.2);
        }
        const double offset = preview->screenReader().time() - camera.time();
        if (row.corrected) {
            EXPECT_LT(std::abs(offset), 0.1);
        } else {
            EXPECT_NEAR(offset, row.drift, 0.05);
        }
    }
}

// The background texture is replaced only when the background style changes: none for styles without a picture,
// the picture's for an image; a change of the padding keeps it.
TEST_F(PreviewControllerTest, BackgroundTextureFollowsOnlyTheBackground)
{
    RecordingProject p = project();
    const QString picture = m_folder.filePath(QStringLiteral("back.png"));
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(picture));
    p.render.background = BackgroundStyle::Image{picture};
    auto preview = openPreview(p);
    const std::shared_ptr<Texture> first = preview->scene().backgroundTexture;
    ASSERT_TRUE(first);

    struct Step {
        const char* name;
        std::function<void(RenderSettings&)> change;
        enum { kept, replaced, none } texture;
    };
    const std::vector<Step> steps{
        {"padding only", [](RenderSettings& s) { s.padding = 0.2; }, Step::kept},
        {"the same picture again", [&](RenderSettings& s) { s.background = BackgroundStyle::Image{picture}; },
            Step::kept},
        {"solid", [](RenderSettings& s) { s.background = BackgroundStyle::Solid{}; }, Step::none},
        {"gradient", [](RenderSettings& s) { s.background = RenderSettings().background; }, Step::none},
        {"a picture again", [&](RenderSettings& s) { s.background = BackgroundStyle::Image{picture}; },
            Step::replaced},
    };
    RenderSettings settings = p.render;
    std::shared_ptr<Texture> before = first;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(settings);
        p.render = settings;
        preview->apply(settings, p);
        const std::shared_ptr<Texture> after = preview->scene().backgroundTexture;
        EXPECT_EQ(preview->scene().settings, settings);
        switch (step.texture) {
        case Step::kept:
            EXPECT_EQ(after, before);
            break;
        case Step::replaced:
            EXPECT_TRUE(after);
            EXPECT_NE(after, before);
            break;
        case Step::none:
            EXPECT_FALSE(after);
            break;
        }
        before = after;
    }
}

// Content and output unit coordinates map into each other through the layout (and the zoom when it is on); the
// recording's centre lands on the plate's centre without zoom.
TEST_F(PreviewControllerTest, ContentAndOutputUnitsRoundTrip)
{
    RecordingProject p = project();
    p.render.zoom.enabled = false;
    auto preview = openPreview(p);
    preview->relayOut(QSizeF(1920, 1080));
    const CompositionLayout& layout = preview->scene().layout;
    ASSERT_EQ(layout.outputSize, QSizeF(1920, 1080));
    const QPointF centre = preview->outputUnit(QPointF(0.5, 0.5), 1);
    EXPECT_NEAR(centre.x(), layout.plateRect.center().x() / 1920, 1e-9);
    EXPECT_NEAR(centre.y(), layout.plateRect.center().y() / 1080, 1e-9);

    for (const bool zoom : {false, true}) {
        RenderSettings settings = p.render;
        settings.zoom.enabled = zoom;
        preview->apply(settings, p);
        for (const QPointF point : {QPointF(0.5, 0.5), QPointF(0, 0), QPointF(0.25, 0.9), QPointF(1, 1)}) {
            SCOPED_TRACE(testing::Message() << zoom << " " << point.x() << "," << point.y());
            const QPointF back = preview->contentUnit(preview->outputUnit(point, 1.2), 1.2);
            EXPECT_NEAR(back.x(), point.x(), 1e-9);
            EXPECT_NEAR(back.y(), point.y(), 1e-9);
        }
    }
}

// The overlay's questions: a caption's rectangle only for a text layer; the fixed answers of the video preview.
TEST_F(PreviewControllerTest, AnswersTheAnnotationOverlay)
{
    auto preview = openPreview(project());
    RenderScene scene = preview->scene();
    AnnotationLayer text;
    text.id = QUuid::createUuid();
    text.kind = AnnotationKind::text;
    text.unitRect = QRectF(0.1, 0.2, 0.3, 0.1);
    AnnotationLayer shape = text;
    shape.id = QUuid::createUuid();
    shape.kind = AnnotationKind::rectangle;
    scene.annotations = {shape, text};
    preview->setScene(scene);

    const AnnotationCanvas& canvas = *preview;
    EXPECT_EQ(canvas.captionUnitRect(text.id), text.unitRect);
    EXPECT_EQ(canvas.captionUnitRect(shape.id), std::nullopt);
    EXPECT_EQ(canvas.captionUnitRect(QUuid::createUuid()), std::nullopt);
    EXPECT_FALSE(canvas.placesCaptionsFreely());
    EXPECT_EQ(canvas.annotationSizeScale(), 1);
    EXPECT_EQ(canvas.captionWrapFraction(), 0.82);
    EXPECT_EQ(canvas.subtitleStyle(), scene.settings.subtitles);
}

} // namespace
