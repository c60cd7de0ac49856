#include "Annotations/OverlayTestKit.h"

#include "TestSupport/Printers.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

using Kind = OverlayTarget::Kind;

// The overlay over a 400 × 300 canvas-like surface, on plain values.
class OverlayGesturesTest : public testing::Test {
protected:
    OverlayGesturesTest() { model.setSize(QSizeF(400, 300)); }

    const Annotation& at(size_t index) const { return values.list.at(index); }
    std::optional<OverlayTarget> targetOf(Kind kind, const QUuid& id) const
    {
        for (const OverlayTarget& target : model.targets()) {
            if (target.kind == kind && target.id == id)
                return target;
        }
        return std::nullopt;
    }

    CanvasSurface surface;
    PlainHost values;
    AnnotationOverlayModel model{values.host(), surface, {}};
};

// A horizontal line drawn as a rectangle still has a 24-point-high select target and, once selected, a
// 22-point-high move region around its centre line.
TEST_F(OverlayGesturesTest, FlatRectangleKeepsItsTargetsTall)
{
    values.list = {shape(AnnotationKind::rectangle, {0.2, 0.5}, {0.6, 0.5})};
    const QUuid id = at(0).id;
    const std::optional<OverlayTarget> select = targetOf(Kind::select, id);
    ASSERT_TRUE(select);
    EXPECT_EQ(select->rect, QRectF(80, 138, 160, 24));
    EXPECT_FALSE(model.press(QPointF(100, 162.5), false)) << "below the target the pointer passes through";
    click(model, QPointF(100, 161.5));
    EXPECT_EQ(values.selection, TimelineSelection::annotation(id));

    const std::optional<OverlayTarget> region = targetOf(Kind::moveRegion, id);
    ASSERT_TRUE(region);
    EXPECT_EQ(region->rect, QRectF(80, 139, 160, 22));
    EXPECT_EQ(model.hitTest(QPointF(120, 160.5))->kind, Kind::moveRegion);
    EXPECT_EQ(model.hitTest(QPointF(120, 161.5)), std::nullopt);
}

// Every change of a move starts again from where the drag began: past the right edge the far end stays at x = 1
// and the shape narrows; dragged back before release it has its width again; released there it stays narrow.
TEST_F(OverlayGesturesTest, ShapePushedPastTheEdgeNarrowsUntilReleased)
{
    values.list = {shape(AnnotationKind::rectangle, {0.5, 0.4}, {0.8, 0.6})};
    values.selection = TimelineSelection::annotation(at(0).id);
    const QPointF centre(260, 150);

    drag(model, centre, {centre + QPointF(5, 0), centre + QPointF(120, 0)}, false);
    EXPECT_NEAR(at(0).from.x(), 0.8, 1e-9);
    EXPECT_EQ(at(0).to.x(), 1);
    model.move(centre + QPointF(4, 0));
    EXPECT_NEAR(at(0).from.x(), 0.51, 1e-9);
    EXPECT_NEAR(at(0).to.x(), 0.81, 1e-9);
    model.move(centre);
    EXPECT_NEAR(at(0).from.x(), 0.5, 1e-9);
    EXPECT_NEAR(at(0).to.x(), 0.8, 1e-9) << "dragged back before release: the width comes back";
    model.move(centre + QPointF(120, 0));
    model.release(centre + QPointF(120, 0));
    EXPECT_EQ(model.dragOrigin(), std::nullopt);

    EXPECT_NEAR(at(0).from.x(), 0.8, 1e-9);
    EXPECT_EQ(at(0).to.x(), 1) << "released past the edge, it stays narrow";
    EXPECT_EQ(surface.begins, 1);
    EXPECT_EQ(surface.ends, 1);
    for (const auto& [action, key] : values.writes)
        EXPECT_EQ(std::pair(action, key), std::pair(QStringLiteral("Move Annotation"), quint64(1)));
}

// Clicks and Shift-clicks on shapes and captions, from a given selection.
TEST_F(OverlayGesturesTest, ClicksAndShiftClicksSelect)
{
    Annotation a = shape(AnnotationKind::rectangle, {0.1, 0.1}, {0.3, 0.3});
    Annotation b = shape(AnnotationKind::ellipse, {0.6, 0.6}, {0.8, 0.8});
    Annotation text = caption(QStringLiteral("Hello"));
    surface.drawnCaptions[text.id] = QRectF(0.4, 0.05, 0.2, 0.1);
    values.list = {a, b, text};
    const QUuid clip = QUuid::createUuid();
    const QPointF onA(80, 60), onB(280, 210), onText(200, 30);

    struct Case {
        const char* name;
        TimelineSelection before;
        QPointF at;
        bool shift;
        TimelineSelection after;
    };
    const std::vector<Case> cases{
        {"a click selects the shape alone", TimelineSelection::annotations({b.id, text.id}), onA, false,
            TimelineSelection::annotation(a.id)},
        {"Shift adds an unselected shape", TimelineSelection::annotation(a.id), onB, true,
            TimelineSelection::annotations({a.id, b.id})},
        {"Shift on a shape while a clip is selected: the shape alone", TimelineSelection::clip(clip), onA, true,
            TimelineSelection::annotation(a.id)},
        {"Shift on a selected caption takes it out", TimelineSelection::annotations({a.id, text.id}), onText, true,
            TimelineSelection::annotation(a.id)},
        {"taking out the last one leaves none", TimelineSelection::annotation(text.id), onText, true,
            TimelineSelection::none()},
        {"a click on a selected shape changes nothing", TimelineSelection::annotations({a.id, b.id}), onA, false,
            TimelineSelection::annotations({a.id, b.id})},
        {"nor does a Shift-click on it", TimelineSelection::annotations({a.id, b.id}), onB, true,
            TimelineSelection::annotations({a.id, b.id})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        values.selection = c.before;
        click(model, c.at, c.shift);
        EXPECT_EQ(values.selection, c.after);
    }
    EXPECT_TRUE(values.writes.empty()) << "clicks change no annotation";
}

// Only visible shapes take part; of two selected shapes only the visible one shows its handles; the arrow's
// handles say which end they hold.
TEST_F(OverlayGesturesTest, HandlesOnlyForTheOneVisibleSelectedShape)
{
    Annotation arrow = shape(AnnotationKind::arrow, {0.1, 0.2}, {0.5, 0.6});
    Annotation later = shape(AnnotationKind::rectangle, {0.6, 0.6}, {0.8, 0.8});
    later.start = 1.5;
    values.list = {arrow, later};
    values.selection = TimelineSelection::annotations({arrow.id, later.id});

    const std::optional<OverlayTarget> tail = targetOf(Kind::tailHandle, arrow.id);
    const std::optional<OverlayTarget> head = targetOf(Kind::headHandle, arrow.id);
    ASSERT_TRUE(tail && head);
    EXPECT_EQ(tail->rect, QRectF(26, 46, 28, 28));
    EXPECT_EQ(head->rect.center(), QPointF(200, 180));
    EXPECT_EQ(tail->help, QStringLiteral("Arrow tail"));
    EXPECT_EQ(head->help, QStringLiteral("Arrow head"));
    EXPECT_FALSE(targetOf(Kind::moveRegion, later.id)) << "not visible at time 1";
    EXPECT_TRUE(head->contains(QPointF(213.5, 180)));
    EXPECT_FALSE(head->contains(QPointF(212, 192))) << "the hit area is the inscribed circle";

    surface.time = 2;
    values.selection = TimelineSelection::annotation(later.id);
    EXPECT_EQ(targetOf(Kind::headHandle, later.id)->help, QStringLiteral("Corner"));
}

// An image's corner keeps its aspect in overlay points, the larger excursion winning; an aspect of at most
// 0.001 resizes freely.
TEST_F(OverlayGesturesTest, ImageCornerKeepsItsAspect)
{
    model.setSize(QSizeF(400, 400));
    struct Case {
        double aspect;
        QPointF pointer; // moved from the head at (120, 120)
        QPointF to; // in overlay points
    };
    const std::vector<Case> cases{
        {2, {200, 100}, {200, 120}}, // from the tail at (40, 40): dx 160 wins over 2 × dy 120
        {2, {130, 200}, {360, 200}}, // 2 × dy 320 wins over dx 90
        {0.5, {0, 60}, {0, 120}}, // left of the tail: |dx| 40 wins, the height 80 downward
        {1, {40, 200}, {200, 200}}, // dx 0 counts as positive
        {0.0005, {200, 130}, {200, 130}}, // free
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aspect);
        Annotation image = shape(AnnotationKind::image, {0.1, 0.1}, {0.3, 0.3});
        image.imageAspect = c.aspect;
        values.list = {image};
        values.selection = TimelineSelection::annotation(image.id);
        drag(model, QPointF(120, 120), {c.pointer});
        EXPECT_NEAR(at(0).to.x() * 400, c.to.x(), 1e-9);
        EXPECT_NEAR(at(0).to.y() * 400, c.to.y(), 1e-9);
        EXPECT_EQ(at(0).from, QPointF(0.1, 0.1));
        EXPECT_EQ(values.writes.back().first, QStringLiteral("Resize Annotation"));
    }
}

// On the canvas a caption drag moves from and to together through the content conversion and leaves placedFreely
// alone; every drag is one begin/end pair and one gesture, and selects the caption unless it is in the selection.
TEST_F(OverlayGesturesTest, CanvasCaptionDragMovesItsPoint)
{
    Annotation text = caption(QStringLiteral("Hello"), {0.5, 0.5});
    Annotation other = shape(AnnotationKind::rectangle, {0.1, 0.1}, {0.2, 0.2});
    text.anchoredToContent = true;
    values.list = {text, other};
    // Output point of content (0.5, 0.5): (0.35, 0.4), (140, 120) in points.
    surface.drawnCaptions[text.id] = QRectF(0.3, 0.35, 0.1, 0.1);
    ASSERT_EQ(model.freeCentre(text), QPointF(140, 120));

    drag(model, QPointF(140, 120), {QPointF(150, 125), QPointF(160, 135)});
    EXPECT_NEAR(at(0).from.x(), (0.4 - 0.1) / 0.5, 1e-9);
    EXPECT_NEAR(at(0).from.y(), (0.45 - 0.2) / 0.4, 1e-9);
    EXPECT_EQ(at(0).to, at(0).from);
    EXPECT_FALSE(at(0).placedFreely);
    EXPECT_EQ(values.selection, TimelineSelection::annotation(text.id));
    EXPECT_EQ(surface.begins, 1);
    EXPECT_EQ(surface.ends, 1);

    // Far out of the annotation space: clamped to the content.
    values.selection = TimelineSelection::annotations({text.id, other.id});
    surface.drawnCaptions[text.id] = QRectF(0.35, 0.4, 0.1, 0.1);
    drag(model, QPointF(160, 135), {QPointF(399, 299)});
    EXPECT_EQ(at(0).from, QPointF(1, 1));
    EXPECT_EQ(values.selection, TimelineSelection::annotations({text.id, other.id})) << "its larger selection stays";
    EXPECT_EQ(surface.begins, 2);
    EXPECT_EQ(surface.ends, 2);
    EXPECT_EQ(values.writes.front().second, 1u);
    EXPECT_EQ(values.writes.back(), std::pair(QStringLiteral("Move Caption"), quint64(2)));
}

// A subtitle does not drag; a double click edits it. A double click with Shift acts as the double click alone:
// the caption is selected alone and no toggle of the second release is left behind.
TEST_F(OverlayGesturesTest, DoubleClickEditsAndLeavesNoToggle)
{
    Annotation subtitle = caption(QStringLiteral("Spoken words"), {0.5, 0.9}, true);
    Annotation text = caption(QStringLiteral("Hello"));
    Annotation rect = shape(AnnotationKind::rectangle, {0.1, 0.1}, {0.2, 0.2});
    values.list = {subtitle, text, rect};
    surface.drawnCaptions[subtitle.id] = QRectF(0.3, 0.85, 0.4, 0.1);
    surface.drawnCaptions[text.id] = QRectF(0.4, 0.45, 0.2, 0.1);
    EXPECT_EQ(targetOf(Kind::caption, subtitle.id)->help, QStringLiteral("Double-click to edit the text"));
    EXPECT_EQ(targetOf(Kind::caption, text.id)->help, QStringLiteral("Drag to move · double-click to edit the text"));

    drag(model, QPointF(200, 270), {QPointF(220, 270), QPointF(250, 200)});
    EXPECT_EQ(at(0), subtitle) << "a subtitle does not move";
    EXPECT_EQ(surface.begins, 0);

    values.selection = TimelineSelection::annotation(rect.id);
    const QPointF onText(200, 150);
    model.press(onText, true);
    model.release(onText);
    ASSERT_TRUE(model.doubleClick(onText, true));
    model.release(onText);
    EXPECT_EQ(values.selection, TimelineSelection::annotation(text.id));
    EXPECT_EQ(model.editingCaption(), text.id);
    EXPECT_FALSE(targetOf(Kind::caption, text.id)) << "the edited caption has no target";
    EXPECT_EQ(model.hitTest(onText)->kind, Kind::editorBackdrop);

    click(model, QPointF(10, 290));
    EXPECT_EQ(model.editingCaption(), std::nullopt) << "a click beside the editor ends editing";
    ASSERT_TRUE(model.doubleClick(QPointF(200, 270), false));
    EXPECT_EQ(model.editingCaption(), subtitle.id) << "a subtitle edits on double click";
}

// A caption the surface did not draw has no target; one that left the list closes the editor.
TEST_F(OverlayGesturesTest, EditorClosesWhenItsCaptionGoes)
{
    Annotation text = caption(QStringLiteral("Hello"));
    Annotation undrawn = caption(QString());
    values.list = {text, undrawn};
    surface.drawnCaptions[text.id] = QRectF(0.4, 0.45, 0.2, 0.1);
    EXPECT_FALSE(targetOf(Kind::caption, undrawn.id));

    model.beginEditing(text.id);
    ASSERT_NE(model.editedCaption(), nullptr);
    values.list = {undrawn};
    model.surfaceChanged();
    EXPECT_EQ(model.editingCaption(), std::nullopt);
}

// A drag cut short without its release (the overlay went away) still ends the surface's interaction once and
// clears the drag's state; the next drag starts afresh.
TEST_F(OverlayGesturesTest, CancelledDragEndsItsInteraction)
{
    values.list = {shape(AnnotationKind::rectangle, {0.5, 0.4}, {0.8, 0.6})};
    values.selection = TimelineSelection::annotation(at(0).id);
    drag(model, QPointF(260, 150), {QPointF(270, 150)}, false);
    ASSERT_TRUE(model.dragOrigin());
    model.cancelDrag();
    EXPECT_EQ(model.dragOrigin(), std::nullopt);
    EXPECT_EQ(surface.ends, 1);
    model.cancelDrag();
    EXPECT_EQ(surface.ends, 1) << "once";

    drag(model, QPointF(270, 150), {QPointF(280, 150)});
    EXPECT_NEAR(at(0).from.x(), 0.55, 1e-9);
    EXPECT_EQ(surface.begins, 2);
    EXPECT_EQ(surface.ends, 2);
}

} // namespace
