#include "Annotations/OverlayTestKit.h"

#include "TestSupport/Printers.h"
#include "TestSupport/TimelineWorld.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

using Kind = OverlayTarget::Kind;

// The overlay over a real preview laid out at 640 × 360 (the default look: the recording on a plate, so content
// and output unit coordinates differ).
class OverlayPreviewTest : public testing::Test {
protected:
    OverlayPreviewTest()
    {
        world.preview->relayOut(QSizeF(640, 360));
        model.setSize(QSizeF(640, 360));
        model.follow(world.preview.get());
    }

    // Gives the preview's scene the host's annotations, as the editor does after each change.
    void drawScene()
    {
        world.preview->setScene(world.preview->scene().updatingAnnotations(values.list));
    }

    TimelineWorld world;
    PlainHost values;
    AnnotationOverlayModel model{values.host(), *world.preview, {}};
};

// point and stored are inverse over the preview's conversions, with the automatic zoom on and off; stored keeps
// every point inside the frame and an anchored one inside the recording; an overlay axis of at most 1 point is
// not divided.
TEST_F(OverlayPreviewTest, PointAndStoredRoundTrip)
{
    RecordingProject project = world.document->project();
    for (const bool zoom : {false, true}) {
        project.render.zoom.enabled = zoom;
        world.preview->apply(project.render, project);
        world.preview->seek(1.5);
        for (const bool anchored : {false, true}) {
            const Annotation a = shape(AnnotationKind::rectangle, {0, 0}, {1, 1}, anchored);
            for (const QPointF p : {QPointF(0.3, 0.6), QPointF(0, 0), QPointF(1, 1), QPointF(0.75, 0.1)}) {
                SCOPED_TRACE(testing::Message() << zoom << anchored << " " << p.x() << "," << p.y());
                const QPointF back = model.stored(model.point(p, a), a);
                EXPECT_NEAR(back.x(), p.x(), 1e-9);
                EXPECT_NEAR(back.y(), p.y(), 1e-9);
            }
            EXPECT_EQ(model.stored(QPointF(-40, 900), a), QPointF(0, 1));
            EXPECT_EQ(model.stored(QPointF(9000, -1), a), QPointF(1, 0));
        }
        const Annotation anchored = shape(AnnotationKind::rectangle, {0, 0}, {1, 1}, true);
        const QPointF corner = model.point(QPointF(0, 0), anchored);
        EXPECT_GT(corner.x(), 0) << "the recording lies inside the frame's padding";
        EXPECT_EQ(model.stored(corner - QPointF(20, 20), anchored), QPointF(0, 0)) << "clamped to the recording";
    }

    const Annotation plain = shape(AnnotationKind::rectangle, {0, 0}, {1, 1});
    model.setSize(QSizeF(1, 0.5));
    EXPECT_EQ(model.stored(QPointF(0.4, 0.3), plain), QPointF(0.4, 0.3));
    model.setSize(QSizeF(0, 200));
    EXPECT_EQ(model.stored(QPointF(0.4, 50), plain), QPointF(0.4, 0.25));
    EXPECT_EQ(model.point(QPointF(0.5, 0.5), plain), QPointF(0, 100));
}

// The preview draws text layers only for captions with text; the overlay puts caption targets there only.
TEST_F(OverlayPreviewTest, CaptionTargetsWhereThePreviewDrewText)
{
    const Annotation rect = shape(AnnotationKind::rectangle, {0.1, 0.1}, {0.3, 0.3});
    const Annotation empty = caption(QString());
    const Annotation text = caption(QStringLiteral("Hello"));
    values.list = {rect, empty, text};
    drawScene();
    const AnnotationCanvas& canvas = *world.preview;
    EXPECT_EQ(canvas.captionUnitRect(rect.id), std::nullopt);
    EXPECT_EQ(canvas.captionUnitRect(empty.id), std::nullopt);
    const std::optional<QRectF> drawn = canvas.captionUnitRect(text.id);
    ASSERT_TRUE(drawn);
    std::vector<std::pair<Kind, QUuid>> kinds;
    for (const OverlayTarget& target : model.targets())
        kinds.emplace_back(target.kind, target.id);
    EXPECT_EQ(kinds, (std::vector<std::pair<Kind, QUuid>>{{Kind::select, rect.id}, {Kind::caption, text.id}}));
    const QRectF points(drawn->x() * 640, drawn->y() * 360, drawn->width() * 640, drawn->height() * 360);
    EXPECT_EQ(model.hitTest(points.center())->id, text.id);
}

// The first drag of an anchored caption lifts it where it was drawn: from = to = drawn centre plus the drag, the
// drawn box kept inside the frame, placedFreely set; a later drag starts from that place.
TEST_F(OverlayPreviewTest, FirstCaptionDragLiftsItFromItsAnchor)
{
    Annotation text = caption(QStringLiteral("Hello"));
    text.anchor = TextAnchor::top;
    values.list = {text};
    drawScene();
    const QRectF r = *world.preview->captionUnitRect(text.id);
    const QPointF centre(r.center().x() * 640, r.center().y() * 360);

    drag(model, centre, {centre + QPointF(10, 10), centre + QPointF(32, 18)});
    const Annotation& moved = values.list.front();
    EXPECT_NEAR(moved.from.x(), r.center().x() + 32.0 / 640, 1e-9);
    EXPECT_NEAR(moved.from.y(), r.center().y() + 18.0 / 360, 1e-9);
    EXPECT_EQ(moved.to, moved.from);
    EXPECT_TRUE(moved.placedFreely);
    EXPECT_EQ(values.selection, TimelineSelection::annotation(text.id));

    drawScene();
    const QRectF lifted = *world.preview->captionUnitRect(text.id);
    const QPointF now(lifted.center().x() * 640, lifted.center().y() * 360);
    drag(model, now, {now + QPointF(-2000, 2000)});
    EXPECT_NEAR(values.list.front().from.x(), lifted.width() / 2, 1e-9);
    EXPECT_NEAR(values.list.front().from.y(), 1 - lifted.height() / 2, 1e-9);
}

// A double click while the preview plays pauses it, selects the caption alone and opens the editor; moving the
// playhead out of the caption's range closes the editor.
TEST_F(OverlayPreviewTest, EditingPausesAndEndsWithTheCaptionsRange)
{
    Annotation text = caption(QStringLiteral("Hello"));
    text.end = 2;
    Annotation other = shape(AnnotationKind::rectangle, {0.1, 0.1}, {0.3, 0.3});
    values.list = {text, other};
    values.selection = TimelineSelection::annotation(other.id);
    drawScene();
    const QRectF r = *world.preview->captionUnitRect(text.id);
    const QPointF centre(r.center().x() * 640, r.center().y() * 360);

    world.preview->togglePlayback();
    ASSERT_TRUE(world.preview->isPlaying());
    ASSERT_TRUE(model.doubleClick(centre, false));
    EXPECT_FALSE(world.preview->isPlaying());
    EXPECT_EQ(values.selection, TimelineSelection::annotation(text.id));
    EXPECT_EQ(model.editingCaption(), text.id);

    world.preview->seek(1.9);
    EXPECT_EQ(model.editingCaption(), text.id);
    world.preview->seek(2.5);
    EXPECT_EQ(model.editingCaption(), std::nullopt);
}

// Each gesture is one undo step of the document, named after it, that takes the edit back exactly: a move, a
// resize, a drawing and an editing session.
TEST(OverlayUndoTest, EachGestureUndoesAsOneStep)
{
    Annotation rect = shape(AnnotationKind::rectangle, {0.2, 0.2}, {0.4, 0.4});
    Annotation text = caption(QStringLiteral("Hi"));
    TimelineWorld world({}, {rect, text});
    world.preview->relayOut(QSizeF(640, 360));
    AnnotationOverlayModel model(AnnotationOverlayHost::forEditor(*world.document, *world.model), *world.preview, {});
    model.setSize(QSizeF(640, 360));
    world.model->setSelection(TimelineSelection::annotation(rect.id));

    struct Gesture {
        const char* name;
        std::function<void()> perform;
    };
    const std::vector<Gesture> gestures{
        {"Move Annotation", [&] { drag(model, QPointF(192, 108), {QPointF(200, 110), QPointF(260, 150)}); }},
        // The head, where the move left it.
        {"Resize Annotation", [&] { drag(model, QPointF(324, 186), {QPointF(330, 190), QPointF(360, 220)}); }},
        {"Add Annotation",
            [&] {
                model.setDrawingTool(AnnotationKind::ellipse);
                drag(model, QPointF(400, 200), {QPointF(420, 210), QPointF(500, 300)});
            }},
        {"Edit Text",
            [&] {
                model.beginEditing(text.id);
                for (const char* typed : {"Hi!", "Hi! ", "Hi! there"})
                    model.setEditedText(QString::fromUtf8(typed));
                model.commitEditing();
            }},
    };
    for (const Gesture& gesture : gestures) {
        SCOPED_TRACE(gesture.name);
        world.model->setSelection(TimelineSelection::annotation(rect.id));
        const EditState before = world.edits();
        const int steps = world.undo().count();
        gesture.perform();
        ASSERT_NE(world.edits(), before);
        EXPECT_EQ(world.undo().count(), steps + 1);
        EXPECT_EQ(world.undo().undoText(), QString::fromUtf8(gesture.name));
        const EditState after = world.edits();
        world.undo().undo();
        EXPECT_EQ(world.edits(), before);
        world.undo().redo();
        EXPECT_EQ(world.edits(), after);
    }
}

} // namespace
