/*
 * Checks how the timeline model turns a selection and a playhead position into edits: splitting,
 * deleting, retiming, removing zooms and dragging annotations. The tests build a TimelineWorld
 * from clips laid end to end, seek the preview or set a selection, call the model, then read the
 * edit state, the selection and the undo stack. Clip bounds are seconds of the source, while
 * playhead and annotation times are seconds of the output, so a clip's place depends on the clips
 * before it and their speeds. A refused action must leave no undo step.
 */
#include "TestSupport/TimelineWorld.h"

#include "TestSupport/Waiting.h"

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Given to clip() as the fourth argument, after the speed, this makes a clip of an imported file;
// clips built without it belong to the recording.
const QString imported = QStringLiteral("b.mov");

QList<QUuid> clipIds(const EditState& edits)
{
    QList<QUuid> ids;
    for (const ClipSegment& clip : edits.cuts.segments)
        ids << clip.id;
    return ids;
}

} // namespace

// A split replaces the clip by two with new ids, so a selection of the old id would name nothing
// and is cleared. A refused split leaves the clip, the selection and the undo stack as they were.
TEST(TimelineModel, SplitsOnlyWellInsideAClip)
{
    TimelineWorld world({ clip(0, 10) });
    const QUuid original = world.edits().cuts.segments[0].id;
    world.model->setSelection(TimelineSelection::clip(original));

    // The playhead is inside the clip but too near its end: the second part would last only 10 -
    // 9.96 = 0.04 s.
    world.preview->seek(9.96);
    EXPECT_FALSE(world.model->split()) << "0.04 s before the end";
    EXPECT_EQ(world.edits().cuts.segments.size(), 1u);
    EXPECT_EQ(world.model->selection(), TimelineSelection::clip(original));
    EXPECT_EQ(world.undo().count(), 0);

    world.preview->seek(1);
    EXPECT_TRUE(world.model->split());
    const QList<QUuid> ids = clipIds(world.edits());
    // Stops the test here on a wrong count, before ids[0] and ids[1] are read.
    ASSERT_EQ(ids.size(), 2);
    EXPECT_FALSE(ids.contains(original));
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_EQ(world.edits().cuts.segments[0].end, 1);
    EXPECT_TRUE(world.model->selection().isNone());
    EXPECT_EQ(world.undo().undoText(), QStringLiteral("Split Clip"));
}

// Each selection case deletes what it names under its own step name and selects nothing afterwards.
TEST(TimelineModel, DeletesWhatTheSelectionNamesAsOneNamedStep)
{
    // Over clips of 0 to 4 and 4 to 12, the first annotation lies in the first clip and the rest
    // in the second. Deleting the first clip drops 1 to 2 and moves 5 to 7 down to 1 to 3. The
    // dropped one also started at 1, so the count of 3 is needed to tell the two apart.
    const std::vector<Annotation> annotations { annotation(1, 2), annotation(5, 7), annotation(8, 9),
        annotation(9, 11) };
    ZoomSegment zoom;
    zoom.start = 1;
    zoom.end = 3;
    // Differs from the zoom's 1 to 3 on the timeline, so the expected record of 1.5 to 3.5 shows
    // that a removed zoom is remembered by its source time.
    zoom.sourceRange = TimeRange { 1.5, 3.5 };

    struct Case {
        const char* name;
        // A function rather than a ready selection, because clip and annotation ids are read from
        // the row's own world, which is built inside the loop.
        std::function<TimelineSelection(const TimelineWorld&)> select;
        const char* step;
        std::function<void(const EditState&)> check;
    };
    const std::vector<Case> cases {
        { "a clip", [](const TimelineWorld& w) { return TimelineSelection::clip(w.edits().cuts.segments[0].id); },
            "Delete Clip",
            [](const EditState& e) {
                ASSERT_EQ(e.cuts.segments.size(), 1u);
                ASSERT_EQ(e.annotations.size(), 3u) << "the annotation inside the clip went with it";
                EXPECT_EQ(e.annotations[0].start, 1) << "later annotations move earlier by the clip's length";
            } },
        { "one annotation",
            [](const TimelineWorld& w) { return TimelineSelection::annotation(w.edits().annotations[1].id); },
            "Delete Annotation", [](const EditState& e) { EXPECT_EQ(e.annotations.size(), 3u); } },
        { "three annotations",
            [](const TimelineWorld& w) {
                // Takes the first, second and fourth. Only 8 to 9 remains and does not move, since
                // deleting annotations closes no gap, unlike deleting a clip.
                const auto& a = w.edits().annotations;
                return TimelineSelection::annotations({ a[0].id, a[1].id, a[3].id });
            },
            "Delete Annotations",
            [](const EditState& e) {
                ASSERT_EQ(e.annotations.size(), 1u);
                EXPECT_EQ(e.annotations[0].start, 8) << "the others keep their times";
            } },
        { "a zoom", [&](const TimelineWorld&) { return TimelineSelection::zoom(zoom.id); }, "Remove Zoom",
            [](const EditState& e) {
                EXPECT_EQ(e.removedZooms, (std::vector<RemovedZoom> { { 1.5, 3.5 } }));
            } },
        { "a captured channel",
            [](const TimelineWorld&) { return TimelineSelection::audio(QStringLiteral("systemAudio")); },
            "Delete Audio", [](const EditState& e) { EXPECT_TRUE(e.audio.systemAudio.isRemoved); } },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // A new world for each row, so the step count of 1 belongs to that row's deletion. It also
        // shows that setting the project and the zooms pushes no step.
        TimelineWorld world({ clip(0, 4), clip(4, 12) }, annotations);
        RecordingProject project = world.document->project();
        project.metadata.hasSystemAudio = true;
        world.document->setProject(project);
        world.model->setZoomSegments({ zoom });
        world.model->setSelection(row.select(world));
        EXPECT_TRUE(world.model->canDelete());
        world.model->deleteSelection();
        EXPECT_EQ(world.undo().count(), 1);
        EXPECT_EQ(world.undo().undoText(), QString::fromUtf8(row.step));
        EXPECT_TRUE(world.model->selection().isNone());
        row.check(world.edits());
    }

    // With nothing selected, calling deleteSelection in spite of canDelete must still push no
    // step.
    TimelineWorld nothing({ clip(0, 4), clip(4, 12) }, annotations);
    EXPECT_FALSE(nothing.model->canDelete());
    nothing.model->deleteSelection();
    EXPECT_EQ(nothing.undo().count(), 0);
}

// The model does not delete the last recording clip itself: it passes the id to onDeleteRecording
// and leaves edits, selection and undo stack alone. An imported clip that stands alone has no such
// way out, so canDelete is false for it.
TEST(TimelineModel, TheLastRecordingClipGoesToTheEditorAndAnImportedOnlyClipCannotGo)
{
    TimelineWorld world({ clip(0, 12) }, { annotation(2, 3) });
    const QUuid only = world.edits().cuts.segments[0].id;
    QList<QUuid> asked;
    // Only notes the id and deletes nothing, so the unchanged edits below show what the model does
    // by itself.
    world.model->onDeleteRecording = [&](const QUuid& id) { asked << id; };
    world.model->setSelection(TimelineSelection::clip(only));
    const EditState before = world.edits();
    EXPECT_TRUE(world.model->canDelete());
    EXPECT_TRUE(world.model->deletesRecording());
    world.model->deleteSelection();
    EXPECT_EQ(asked, QList<QUuid> { only });
    EXPECT_EQ(world.edits(), before);
    EXPECT_EQ(world.model->selection(), TimelineSelection::clip(only));
    EXPECT_EQ(world.undo().count(), 0);

    TimelineWorld importedOnly({ clip(0, 6, 1, imported) });
    importedOnly.model->setSelection(TimelineSelection::clip(importedOnly.edits().cuts.segments[0].id));
    EXPECT_FALSE(importedOnly.model->canDelete());
    EXPECT_FALSE(importedOnly.model->deletesRecording());
}

// While the pointer rests on Delete with the only recording clip selected, the doomed record names it, its span
// and the annotations that would go with it.
TEST(TimelineModel, DoomedOnlyWhileDeleteIsHoveredOverTheRecording)
{
    // The imported clip fills 0 to 4 of the output, so the recording's 0 to 8 plays from 4 to 12.
    // Only the annotation from 5 to 6 lies wholly inside that span: 3 to 5 crosses the boundary at
    // 4, and 1 to 2 sits on the imported clip.
    TimelineWorld world(
        { clip(0, 4, 1, imported), clip(0, 8) }, { annotation(5, 6), annotation(3, 5), annotation(1, 2) });
    const QUuid recording = world.edits().cuts.segments[1].id;
    world.model->setSelection(TimelineSelection::clip(recording));
    EXPECT_EQ(world.model->doomed(), std::nullopt);
    world.model->setDeleteHovered(true);
    const std::optional<TimelineModel::Doomed> doomed = world.model->doomed();
    ASSERT_TRUE(doomed);
    EXPECT_EQ(doomed->clip, recording);
    EXPECT_EQ(doomed->range, (TimeRange { 4, 12 }));
    EXPECT_EQ(doomed->annotations, QSet<QUuid> { world.edits().annotations[0].id });
    // Delete is still hovered here. Selecting the imported clip is enough to end the doomed state,
    // so both conditions have to hold.
    world.model->setSelection(TimelineSelection::clip(world.edits().cuts.segments[0].id));
    EXPECT_EQ(world.model->doomed(), std::nullopt);
}

TEST(TimelineModel, ASpeedChangeKeepsThePlayheadOnTheSameMomentOfTheClip)
{
    // The time spent in the clip under the playhead is divided by its new rate and added to the
    // clip's new start. First row: 7 - 3 = 4 s in, 4 / 2 = 2, so 3 + 2 = 5. Second row: the
    // earlier clip grows from 3 to 6 s, so 6 + 4 = 10. Third row: 4 - 2 = 2 s in, 2 / 4 = 0.5, so
    // 2 + 0.5 = 2.5.
    const struct {
        const char* name;
        std::vector<ClipSegment> cuts;
        double playhead;
        int clipIndex;
        double rate;
        double expected;
    } cases[] = {
        { "4 s into a clip at 2×", { clip(0, 3), clip(3, 12) }, 7, 1, 2, 5 },
        { "an earlier clip slowed down", { clip(0, 3), clip(3, 12) }, 7, 0, 0.5, 10 },
        // The playhead over an imported clip keeps its moment in that clip, not in the recording.
        { "over an imported clip", { clip(0, 2), clip(1, 5, 1, imported) }, 4, 1, 4, 2.5 },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        TimelineWorld world(row.cuts);
        world.preview->seek(row.playhead);
        world.model->setSpeed(row.rate, row.clipIndex);
        EXPECT_EQ(world.edits().cuts.segments[size_t(row.clipIndex)].speed, row.rate);
        EXPECT_DOUBLE_EQ(world.preview->currentTime(), row.expected);
        EXPECT_EQ(world.undo().undoText(), QStringLiteral("Change Speed"));
    }
}

// The target is the selected clip, or else the one under the playhead, and setSpeed without an
// index retimes it. With no clip the titles fall back to 1× and setSpeed does nothing. Passing
// true to speedMenuTitle gives the short form without the word Speed.
TEST(TimelineModel, TheSpeedMenuFollowsTheTarget)
{
    TimelineWorld empty({}, {}, false);
    EXPECT_FALSE(empty.model->speedMenuEnabled());
    EXPECT_EQ(empty.model->speedMenuTitle(false), QStringLiteral("Speed 1×"));
    EXPECT_EQ(empty.model->speedMenuTitle(true), QStringLiteral("1×"));
    empty.model->setSpeed(2);
    EXPECT_EQ(empty.undo().count(), 0) << "no clip to retime";

    TimelineWorld world({ clip(0, 4, 1.5), clip(4, 12) });
    EXPECT_EQ(
        world.model->speedMenuHelp(), QStringLiteral("Speed of the selected clip, or the clip under the playhead"));
    // At 1.5× the first clip's 4 s fill about 2.67 s of output, so second 1 falls on clip 0.
    world.preview->seek(1);
    EXPECT_EQ(world.model->speedTarget(), 0);
    EXPECT_EQ(world.model->speedMenuTitle(false), QStringLiteral("Speed 1.5×"));
    world.model->setSelection(TimelineSelection::clip(world.edits().cuts.segments[1].id));
    EXPECT_EQ(world.model->speedTarget(), 1);
    world.model->setSpeed(3);
    EXPECT_EQ(world.edits().cuts.segments[1].speed, 3);
    EXPECT_EQ(world.model->speedMenuTitle(true), QStringLiteral("3×"));

    TimelineWorld single({ clip(0, 12) });
    EXPECT_EQ(single.model->speedMenuHelp(),
        QStringLiteral("Playback speed — split first to change just part of the recording"));
}

// removeZoom acts on the zoom it is given, whatever is selected, and clears the selection only
// when that names the same zoom.
TEST(TimelineModel, RemoveZoomKeepsAnotherSelection)
{
    TimelineWorld world({ clip(0, 12) }, { annotation(1, 2) });
    // No source range is set. The clip starts at 0 and plays at normal speed, so 2 to 4 is the
    // same span in source and output.
    ZoomSegment zoom;
    zoom.start = 2;
    zoom.end = 4;
    world.model->setZoomSegments({ zoom });
    const TimelineSelection other = TimelineSelection::annotation(world.edits().annotations[0].id);
    world.model->setSelection(other);
    world.model->removeZoom(zoom);
    EXPECT_EQ(world.model->selection(), other);
    EXPECT_EQ(world.edits().removedZooms, (std::vector<RemovedZoom> { { 2, 4 } }));
    // The lane still shows the zoom until a new plan lands: removing it again lets go of it, and with nothing
    // left to remove adds no step (which would drop the redo) and no second record.
    world.model->setSelection(TimelineSelection::zoom(zoom.id));
    world.model->removeZoom(zoom);
    EXPECT_TRUE(world.model->selection().isNone());
    EXPECT_EQ(world.undo().count(), 1);
    EXPECT_EQ(world.edits().removedZooms, (std::vector<RemovedZoom> { { 2, 4 } }));
}

// Every change is its own step: after deleting a clip and splitting, one Undo takes back only the split.
TEST(TimelineModel, UndoAfterDeleteAndSplitTakesBackOnlyTheSplit)
{
    // Once 0 to 4 is deleted, 4 to 12 plays from 0 to 8, so a playhead at 3 is well inside the
    // remaining clip and cuts it at source second 7.
    TimelineWorld world({ clip(0, 4), clip(4, 12) });
    world.model->setSelection(TimelineSelection::clip(world.edits().cuts.segments[0].id));
    world.model->deleteSelection();
    const EditState afterDelete = world.edits();
    world.preview->seek(3);
    ASSERT_TRUE(world.model->split());
    world.undo().undo();
    EXPECT_EQ(world.edits(), afterDelete);
    world.undo().undo();
    EXPECT_EQ(world.edits().cuts.segments.size(), 2u);
}

// A drag engages a block: a block of the selection keeps the whole selection; its changes are one step.
TEST(TimelineModel, AnAnnotationDragKeepsAMultiSelectionAndIsOneStep)
{
    TimelineWorld world({ clip(0, 12) }, { annotation(1, 2), annotation(4, 6), annotation(8, 9) });
    const auto& a = world.edits().annotations;
    const TimelineSelection both = TimelineSelection::annotations({ a[0].id, a[1].id });
    const QUuid dragged = a[1].id;
    world.model->setSelection(both);
    // The returned number marks one gesture; changes that carry it are joined into a single undo
    // step.
    const quint64 gesture = world.model->engageAnnotation(dragged);
    EXPECT_EQ(world.model->selection(), both);
    // The block keeps its length of 2 s and ends at 5.5 to 7.5. The false marks a move and true a
    // resize, which decides the step's name.
    for (const double start : { 4.5, 5.0, 5.5 })
        world.model->changeAnnotation(dragged, { start, start + 2 }, false, gesture);
    EXPECT_EQ(world.undo().count(), 1);
    EXPECT_EQ(world.undo().undoText(), QStringLiteral("Move Annotation"));
    EXPECT_EQ(world.edits().annotations[1].start, 5.5);
    EXPECT_EQ(world.edits().annotations[0].start, 1) << "only the dragged block moves";

    // The third block is outside the selection, so engaging it selects it alone. Its new number
    // keeps the resize from joining the move's step.
    const quint64 resize = world.model->engageAnnotation(world.edits().annotations[2].id);
    EXPECT_NE(resize, gesture);
    EXPECT_EQ(world.model->selection(), TimelineSelection::annotation(world.edits().annotations[2].id));
    world.model->changeAnnotation(world.edits().annotations[2].id, { 8, 10 }, true, resize);
    EXPECT_EQ(world.undo().undoText(), QStringLiteral("Resize Annotation"));
    // One undo for each gesture: the first brings the end back from 10 to 9, the second the start
    // from 5.5 straight to 4, without stopping at 4.5 or 5.
    world.undo().undo();
    world.undo().undo();
    EXPECT_EQ(world.edits().annotations[1].start, 4);
    EXPECT_EQ(world.edits().annotations[2].end, 9);
}
