#include "EditorTestKit.h"

#include "Platform/Gpu/RenderTarget.h"
#include "Playback/PreviewController.h"
#include "Playback/PreviewReader.h"
#include "Render/Compositor.h"
#include "TestSupport/Waiting.h"
#include "Timeline/TimelineModel.h"

#include <QSemaphore>
#include <QThreadPool>
#include <QUndoStack>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace tavrin;
using namespace tavrin::test;

namespace {

std::vector<QUuid> overlayIds(const PreviewController& controller)
{
    std::vector<QUuid> ids;
    for (const Annotation& a : controller.scene().overlays)
        ids.push_back(a.id);
    return ids;
}

// Holds every thread of the global pool until it goes: jobs started meanwhile wait behind it.
class PoolHold {
public:
    PoolHold()
        : m_threads(QThreadPool::globalInstance()->maxThreadCount())
    {
        // A job still queued when the hold goes keeps the semaphore alive.
        for (int i = 0; i < m_threads; ++i)
            QThreadPool::globalInstance()->start([release = m_release] { release->acquire(); });
    }
    ~PoolHold() { m_release->release(m_threads); }
    PoolHold(const PoolHold&) = delete;
    PoolHold& operator=(const PoolHold&) = delete;

private:
    int m_threads;
    std::shared_ptr<QSemaphore> m_release = std::make_shared<QSemaphore>();
};

} // namespace

// What the preparation draws ahead to have the pipelines ready leaves the preview's first frame as a compositor
// that never drew before draws it.
TEST(EditorSync, ThePreviewsFirstFrameIsTheOneAFreshCompositorDraws)
{
    EditorWorld world;
    world.model->prepare();
    ASSERT_TRUE(world.prepared());
    PreviewController& preview = *world.model->controller();
    ASSERT_TRUE(waitTurningEvents([&] { return preview.videoFrame().has_value(); }));
    const QSize size(320, 180);
    preview.relayOut(QSizeF(size));
    const PreviewController::VideoFrame video = *preview.videoFrame();
    const CompositorFrame frame = preview.scene().frame(video.time, video.texture, preview.cameraTexture());
    const auto draw = [&](const Compositor& compositor) {
        const std::shared_ptr<RenderTarget> target = RenderTarget::create(compositor.device(), size);
        compositor.render(frame, *target);
        return target->readBack();
    };
    const QImage shown = draw(*preview.compositor());
    const Compositor fresh(preview.compositor()->sharedDevice());
    EXPECT_EQ(shown, draw(fresh));
}

// The preparation reads the first picture ahead on the pool; the preview starts on it and reads on from where
// that left the movie, also when the first clip starts later in the recording.
TEST(EditorSync, ThePreviewStartsOnTheFirstPictureReadAheadAndReadsOnFromIt)
{
    struct Case {
        const char* name;
        std::vector<ClipSegment> clips;
        int firstIndex;
    };
    const std::vector<Case> cases {
        { "the whole recording", {}, 0 },
        { "a first clip 3 s in", { clip(3, 8), clip(0, 2) }, 30 },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EditorWorld world([&](RecordingProject& p) {
            if (!row.clips.empty())
                p.edits.cuts.segments = row.clips;
        });
        world.model->prepare();
        ASSERT_TRUE(world.prepared());
        ASSERT_TRUE(world.model->controller()) << world.model->loadError().value_or(QString()).toStdString();
        PreviewController& preview = *world.model->controller();
        EXPECT_EQ(indexAtPlayhead(preview), row.firstIndex);
        for (const int frames : { 1, 3, 12 }) {
            preview.seek(frames / 10.0);
            EXPECT_EQ(indexAtPlayhead(preview), row.firstIndex + frames) << frames << " frames on";
        }
    }
}

// Gain and mute only mix again; moving a track in time rebuilds the composition.
TEST(EditorSync, AGainChangeKeepsTheCompositionAndAMovedTrackRebuildsIt)
{
    EditorWorld world([](RecordingProject& p) { p.edits.audio.added = { track(1, 3, QStringLiteral("take.wav")) }; });
    world.model->prepare();
    ASSERT_TRUE(world.prepared());
    ASSERT_TRUE(world.model->controller()) << world.model->loadError().value_or(QString()).toStdString();

    world.document->changeEdits(QStringLiteral("Gain"), [](EditState& e) { e.audio.added[0].gain = 0.25; });
    world.document->changeEdits(QStringLiteral("Mute"), [](EditState& e) { e.audio.added[0].isMuted = true; });
    EXPECT_EQ(world.model->reloadsStarted(), 0) << "a gain or mute change rebuilt the composition";

    world.document->changeEdits(QStringLiteral("Move"), [](EditState& e) { e.audio.added[0].start = 4; });
    EXPECT_EQ(world.model->reloadsStarted(), 1);
    EXPECT_TRUE(world.reloadsSettled(1));
}

// A pending seek lands once its reload has played the new cut list, and a later cut change keeps the playhead.
TEST(EditorSync, APendingSeekAppliesOnlyAfterItsReload)
{
    EditorWorld world;
    world.model->prepare();
    ASSERT_TRUE(world.prepared());
    PreviewController& preview = *world.model->controller();

    world.model->setPendingSeek(7);
    {
        // The pool is held until the edit has been made: on a busy machine the reload's job could otherwise end
        // before the model waits for it, and the seek would rightly land at once.
        PoolHold hold;
        world.document->changeEdits(QStringLiteral("Add Clip"),
            [](EditState& e) { e.cuts.segments.push_back(clip(0, 6, 1, QStringLiteral("b.mov"))); });
        EXPECT_EQ(preview.currentTime(), 0) << "the seek ran before the new composition";
        ASSERT_TRUE(world.model->pendingSeek());
    }
    ASSERT_TRUE(world.reloadsSettled(1));
    EXPECT_DOUBLE_EQ(preview.duration(), 18);
    EXPECT_DOUBLE_EQ(preview.currentTime(), 7);
    EXPECT_FALSE(world.model->pendingSeek());

    world.document->changeEdits(QStringLiteral("Delete Clip"), [](EditState& e) { e.cuts.segments.pop_back(); });
    ASSERT_TRUE(world.reloadsSettled(2));
    EXPECT_DOUBLE_EQ(preview.duration(), 12);
    EXPECT_DOUBLE_EQ(preview.currentTime(), 7);
}

// Two reloads in flight, the first the slower (it opens a second movie): the preview ends on the latest cuts,
// and the seek pending from the first is consumed once, by the newest.
TEST(EditorSync, OverlappingReloadsEndOnTheLatestCutList)
{
    EditorWorld world;
    world.model->prepare();
    ASSERT_TRUE(world.prepared());
    PreviewController& preview = *world.model->controller();

    world.model->setPendingSeek(3);
    world.document->changeEdits(QStringLiteral("Add Clip"),
        [](EditState& e) { e.cuts.segments.insert(e.cuts.segments.begin(), clip(0, 6, 1, QStringLiteral("b.mov"))); });
    world.document->changeEdits(QStringLiteral("Delete Clip"), [](EditState& e) { e.cuts.segments = { clip(2, 7) }; });
    EXPECT_EQ(world.model->reloadsStarted(), 2);
    ASSERT_TRUE(world.reloadsSettled(2));
    EXPECT_DOUBLE_EQ(preview.duration(), 5);
    EXPECT_DOUBLE_EQ(preview.currentTime(), 3);
    EXPECT_FALSE(world.model->pendingSeek());
    preview.seek(1);
    ASSERT_TRUE(waitTurningEvents([&] { return indexAtPlayhead(preview) >= 0; }));
    EXPECT_EQ(indexAtPlayhead(preview), 30) << "1 s into a clip that starts 2 s into the recording";
}

// What changes while the preview is prepared shows once it is ready; the look becomes the preferences' default.
TEST(EditorSync, EditsMadeWhilePreparingShowOnceReady)
{
    EditorWorld world;
    const Annotation note = annotation(1, 3);
    world.model->prepare();
    ASSERT_FALSE(world.model->controller());
    world.document->changeEdits(QStringLiteral("Delete Clip"), [&](EditState& e) {
        e.cuts.segments = { clip(0, 4) };
        e.annotations = { note };
    });
    RenderSettings look = world.document->project().render;
    look.padding = 0.2;
    world.document->setRender(look);
    EXPECT_TRUE(world.model->segments().empty());
    EXPECT_TRUE(waitTurningEvents([&] { return world.preferences->render() == look; }));

    ASSERT_TRUE(world.prepared());
    PreviewController& preview = *world.model->controller();
    ASSERT_TRUE(world.reloadsSettled(world.model->reloadsStarted()));
    EXPECT_DOUBLE_EQ(preview.duration(), 4);
    EXPECT_EQ(overlayIds(preview), std::vector<QUuid> { note.id });
    EXPECT_EQ(preview.scene().settings.padding, 0.2);
}

// A caption left empty when its editing ends is removed, as its own undo step, and leaves the selection; selecting
// anything else ends the editing.
TEST(EditorSync, AnEmptiedCaptionIsDeletedAndLeavesTheSelection)
{
    Annotation spaces = annotation(1, 3);
    spaces.text = QStringLiteral("  \n\t ");
    Annotation kept = annotation(4, 5);
    kept.text = QStringLiteral("Hello");
    EditorWorld world([&](RecordingProject& p) { p.edits.annotations = { spaces, kept }; });
    world.model->prepare();
    ASSERT_TRUE(world.prepared());
    EditorModel& model = *world.model;
    const int steps = world.document->undoStack()->count();

    model.setSelection(TimelineSelection::annotations({ spaces.id, kept.id }));
    model.setEditingCaption(spaces.id);
    EXPECT_FALSE(model.shortcutsActive());
    EXPECT_EQ(overlayIds(*model.controller()), std::vector<QUuid> { kept.id }) << "the edited caption is not drawn";
    model.setEditingCaption(std::nullopt);
    ASSERT_EQ(world.edits().annotations.size(), 1u);
    EXPECT_EQ(world.edits().annotations[0].id, kept.id);
    EXPECT_EQ(model.selection(), TimelineSelection::annotation(kept.id));
    EXPECT_EQ(world.document->undoStack()->count(), steps + 1);
    EXPECT_EQ(world.document->undoStack()->undoText(), QStringLiteral("Delete Annotation"));
    EXPECT_TRUE(model.shortcutsActive());
    world.document->undoStack()->undo();
    EXPECT_EQ(world.edits().annotations.size(), 2u) << "undo brings the emptied caption back";
    world.document->undoStack()->redo();

    // Selecting the edited caption alone keeps the editing; a clip ends it, and a caption with words stays.
    model.setSelection(TimelineSelection::annotation(kept.id));
    model.setEditingCaption(kept.id);
    model.setSelection(TimelineSelection::annotation(kept.id));
    EXPECT_EQ(model.editingCaption(), kept.id);
    model.setSelection(TimelineSelection::clip(world.edits().cuts.segments[0].id));
    EXPECT_FALSE(model.editingCaption());
    EXPECT_EQ(world.edits().annotations.size(), 1u);
    EXPECT_EQ(model.timeline()->selection(), model.selection()) << "the timeline shows the editor's selection";
}

// Deleting the recording: the confirmation counts, the step, the notice and its Undo.
TEST(EditorDeletion, DeletesTheRecordingAsOneStepAndUndoesFromTheNotice)
{
    Annotation over = annotation(2, 4);
    Annotation caption = annotation(5, 6, true);
    EditorWorld world([&](RecordingProject& p) { p.edits.annotations = { over, caption }; });
    world.model->prepare();
    ASSERT_TRUE(world.prepared());
    EditorModel& model = *world.model;
    const EditState before = world.edits();
    const QUuid recording = before.cuts.segments[0].id;

    model.askToDelete(QUuid::createUuid());
    EXPECT_FALSE(model.deletion());
    model.askToDelete(recording);
    ASSERT_TRUE(model.deletion());
    EXPECT_EQ(*model.deletion(), (RecordingDeletion { recording, 0, 1, 1 }));
    model.cancelDeletion();
    EXPECT_EQ(world.edits(), before);
    EXPECT_EQ(world.document->undoStack()->count(), 0);

    model.setSelection(TimelineSelection::clip(recording));
    model.askToDelete(recording);
    model.deleteRecording(*model.deletion());
    EXPECT_FALSE(model.deletion());
    EXPECT_TRUE(world.edits().cuts.segments.empty());
    EXPECT_TRUE(world.edits().annotations.empty());
    EXPECT_TRUE(model.selection().isNone());
    EXPECT_EQ(world.document->undoStack()->undoText(), "Delete Recording");
    ASSERT_TRUE(model.notices().notice());
    EXPECT_EQ(model.notices().notice()->title, "Recording deleted, with 1 annotation and subtitles");
    EXPECT_TRUE(model.notices().offersUndo());

    model.notices().undo();
    EXPECT_EQ(world.edits(), before);
    EXPECT_FALSE(model.notices().notice());
    world.clock->advanceTo(10);
    EXPECT_FALSE(model.notices().notice());

    // After a later step the notice's Undo is gone and does nothing.
    world.document->changeEdits(
        QStringLiteral("Delete Recording"), [&](EditState& e) { e.deleteRecording(recording); });
    model.askToDelete(recording);
    EXPECT_FALSE(model.deletion()) << "no clip left to delete";
    world.document->undoStack()->undo();
    model.askToDelete(recording);
    model.deleteRecording(*model.deletion());
    world.document->changeEdits(
        QStringLiteral("Add Caption"), [](EditState& e) { e.annotations.push_back(annotation(0, 1)); });
    EXPECT_FALSE(model.notices().offersUndo());
    model.notices().undo();
    EXPECT_EQ(world.edits().annotations.size(), 1u) << "the notice undid a later step";
    EXPECT_FALSE(model.notices().notice());
}

// A tour's request, as the editor view hands it over, drives the editor field by field; one with only a selection
// also disarms the tool and closes the export sheet.
TEST(EditorAutomationRequests, DriveTheOpenEditor)
{
    const Annotation note = annotation(1, 2);
    EditorWorld world([&](RecordingProject& p) {
        p.edits.cuts.segments = { clip(0, 6, 1, QStringLiteral("b.mov")), clip(0, 12) };
        p.edits.annotations = { note };
    });
    world.model->prepare();
    ASSERT_TRUE(world.prepared());
    EditorModel& model = *world.model;
    QSignalSpy dropped(&model, &EditorModel::fileDropped);

    EditorAutomation::Request first;
    first.tool = AnnotationKind::arrow;
    first.showExport = true;
    first.dropFile = QUrl::fromLocalFile(QStringLiteral("/tmp/clip.mov"));
    first.askDeleteRecording = true;
    first.seek = 2;
    model.apply(first);
    EXPECT_EQ(model.drawingTool(), AnnotationKind::arrow);
    EXPECT_TRUE(model.showingExport());
    ASSERT_EQ(dropped.count(), 1);
    EXPECT_EQ(dropped[0][1].toPointF(), QPointF(0.5, 0.5));
    ASSERT_TRUE(model.deletion()) << "the recording's clip, not the imported one before it";
    EXPECT_EQ(model.deletion()->clip, world.edits().cuts.segments[1].id);
    EXPECT_DOUBLE_EQ(model.controller()->currentTime(), 2);

    EditorAutomation::Request second;
    second.selection = TimelineSelection::annotation(note.id);
    model.apply(second);
    EXPECT_EQ(model.selection(), TimelineSelection::annotation(note.id));
    EXPECT_FALSE(model.drawingTool());
    EXPECT_FALSE(model.showingExport());
    EXPECT_TRUE(model.deletion()) << "only closeSheets closes the sheet";

    EditorAutomation::Request confirm;
    confirm.confirmDelete = true;
    model.apply(confirm);
    EXPECT_EQ(world.edits().cuts.segments.size(), 1u);
    EditorAutomation::Request undo;
    undo.undo = true;
    undo.closeSheets = true;
    model.apply(undo);
    EXPECT_EQ(world.edits().cuts.segments.size(), 2u);
    EXPECT_FALSE(model.deletion());
}

// Export… from the File menu asks for the export sheet only while the project has clips.
TEST(EditorSync, AnExportRequestNeedsClips)
{
    EditorWorld world;
    world.document->changeEdits(QStringLiteral("Delete Recording"), [](EditState& e) { e.cuts.segments.clear(); });
    world.document->requestExport();
    EXPECT_FALSE(world.model->showingExport());
    world.document->undoStack()->undo();
    world.document->requestExport();
    EXPECT_TRUE(world.model->showingExport());
}

// Removing zooms plans the zoom again off the main thread: until the plan lands, the zoom lane keeps its
// segments and the preview its frame and the zoom it draws with. The last one removed leaves none, restoring
// brings them back as the planner makes them; the recording's deletion counts the zooms over it.
TEST(EditorSync, RemovedZoomsArePlannedAgainWhileThePreviewDraws)
{
    EditorWorld world(clickedTwice);
    world.model->prepare();
    ASSERT_TRUE(world.prepared());
    EditorModel& model = *world.model;
    PreviewController& preview = *model.controller();
    ASSERT_TRUE(waitTurningEvents([&] { return preview.videoFrame().has_value(); }));
    const auto spans = [&] {
        std::vector<std::pair<double, double>> list;
        for (const ZoomSegment& s : model.segments())
            list.emplace_back(s.start, s.end);
        return list;
    };
    const std::vector<std::pair<double, double>> planned { { 0.5, 2 }, { 3.5, 5 } };
    ASSERT_EQ(spans(), planned);
    EXPECT_EQ(model.timeline()->zoomSegments().size(), 2u);
    model.askToDelete(world.edits().cuts.segments[0].id);
    ASSERT_TRUE(model.deletion());
    EXPECT_EQ(model.deletion()->zooms, 2);
    model.cancelDeletion();

    const auto remove = [&](const ZoomSegment& segment) {
        const TimeRange range = segment.sourceRange.value_or(TimeRange { segment.start, segment.end });
        world.document->changeEdits(QStringLiteral("Remove Zoom"), [&](EditState& e) {
            e.removedZooms.push_back({ range.lower, range.upper });
        });
    };
    remove(model.segments()[0]);
    // The plan is on its way: the edit returned without it, and the preview draws what it drew.
    EXPECT_EQ(spans(), planned) << "the zoom was planned on the main thread";
    EXPECT_EQ(preview.scene().zoomTrack.segments.size(), 2u);
    EXPECT_TRUE(preview.videoFrame().has_value());
    const std::vector<std::pair<double, double>> second { { 3.5, 5 } };
    ASSERT_TRUE(waitTurningEvents([&] { return spans() == second; }));
    EXPECT_EQ(preview.scene().zoomTrack.segments.size(), 1u) << "the preview draws the new plan";
    EXPECT_EQ(model.timeline()->zoomSegments().size(), 1u);
    remove(model.segments()[0]);
    ASSERT_TRUE(waitTurningEvents([&] { return model.segments().empty(); }));
    EXPECT_TRUE(model.timeline()->zoomSegments().empty());
    world.document->changeEdits(QStringLiteral("Restore Zooms"), [](EditState& e) { e.removedZooms.clear(); });
    EXPECT_TRUE(waitTurningEvents([&] { return spans() == planned; }));
}

// A project without clips has no zooms to show: the preview goes on playing the whole recording under the
// empty-project view, but its plan is not the project's. Undoing the deletion brings the zooms back.
TEST(EditorSync, DeletingTheRecordingEmptiesTheZoomLane)
{
    EditorWorld world(clickedTwice);
    world.model->prepare();
    ASSERT_TRUE(world.prepared());
    EditorModel& model = *world.model;
    ASSERT_EQ(model.segments().size(), 2u);

    const int reloads = model.reloadsEnded();
    model.askToDelete(world.edits().cuts.segments[0].id);
    ASSERT_TRUE(model.deletion());
    model.deleteRecording(*model.deletion());
    ASSERT_TRUE(world.reloadsSettled(reloads + 1));
    EXPECT_TRUE(model.segments().empty());
    EXPECT_TRUE(model.timeline()->zoomSegments().empty());

    world.document->undoStack()->undo();
    ASSERT_TRUE(world.reloadsSettled(reloads + 2));
    EXPECT_TRUE(waitTurningEvents([&] { return model.segments().size() == 2u; }));
    EXPECT_EQ(model.timeline()->zoomSegments().size(), 2u);
}

// Of zoom plans in flight, a reload's and a re-plan's, only the newest started reaches the scene, whichever
// ends first.
TEST(EditorSync, TheNewestZoomPlanWins)
{
    EditorWorld world(clickedTwice);
    world.model->prepare();
    ASSERT_TRUE(world.prepared());
    PreviewController& preview = *world.model->controller();
    const RecordingProject zoomed = world.document->project();
    ASSERT_EQ(preview.scene().zoomTrack.segments.size(), 2u);
    RecordingProject plain = zoomed;
    plain.edits.removedZooms = { { 0, 2 }, { 3, 5 } };
    plain.edits.cuts.split(6);

    struct Case {
        const char* name;
        std::function<QFuture<void>()> first;
        std::function<QFuture<void>()> second;
        size_t segments;
    };
    const std::vector<Case> cases {
        { "a re-plan, then a reload", [&] { return preview.replanZoom(plain); },
            [&] { return preview.reloadEdits(zoomed); }, 2 },
        { "a reload, then a re-plan", [&] { return preview.reloadEdits(zoomed); },
            [&] { return preview.replanZoom(plain); }, 0 },
        { "two re-plans", [&] { return preview.replanZoom(plain); }, [&] { return preview.replanZoom(zoomed); },
            2 },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        QFuture<void> first = row.first();
        QFuture<void> second = row.second();
        ASSERT_TRUE(waitTurningEvents([&] { return first.isFinished() && second.isFinished(); }));
        EXPECT_EQ(preview.scene().zoomTrack.segments.size(), row.segments);
        // The preview's reader reckons the picture's size with the zoom the scene has now.
        const PreviewReader::PictureNeed need = preview.screenReader().pictureNeed();
        ASSERT_TRUE(need);
        const RenderScene& scene = preview.scene();
        for (double time = 0; time < scene.duration; time += 0.25) {
            EXPECT_EQ(need(time), scene.layout.plateRect.size() * std::max(scene.zoomTrack.sample(time).scale, 1.0))
                << time;
        }
    }
}

// A split re-times the tracks and plays the new cut list but draws no annotation again: every layer, captions
// and texts alike, is the one the scene had (the same texture).
TEST(EditorSync, ASplitKeepsTheAnnotationLayers)
{
    EditorWorld world([](RecordingProject& p) {
        for (int i = 0; i < 6; ++i) {
            Annotation a = annotation(i * 2, i * 2 + 1.5, i % 2 == 0);
            a.text = QStringLiteral("Line %1").arg(i);
            p.edits.annotations.push_back(a);
        }
    });
    world.model->prepare();
    ASSERT_TRUE(world.prepared());
    EditorModel& model = *world.model;
    PreviewController& preview = *model.controller();
    const std::vector<AnnotationLayer> before = preview.scene().annotations;
    ASSERT_EQ(before.size(), 6u);
    const std::vector<ClipSegment> clips = world.edits().cuts.segments;

    preview.seek(5);
    ASSERT_TRUE(model.timeline()->split());
    ASSERT_TRUE(world.reloadsSettled(1));
    EXPECT_EQ(world.edits().cuts.segments.size(), clips.size() + 1);
    EXPECT_DOUBLE_EQ(preview.currentTime(), 5);
    const std::vector<AnnotationLayer>& after = preview.scene().annotations;
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].id, before[i].id);
        EXPECT_TRUE(after[i].texture && after[i].texture == before[i].texture) << "layer " << i << " drawn again";
    }
}
