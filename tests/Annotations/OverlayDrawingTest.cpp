#include "Annotations/OverlayTestKit.h"

#include "TestSupport/Printers.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

class OverlayDrawingTest : public testing::Test {
protected:
    OverlayDrawingTest() { model.setSize(QSizeF(400, 300)); }

    CanvasSurface surface;
    PlainHost values;
    AnnotationOverlayModel model{values.host(), surface, {}};
};

// A rectangle dragged from bottom right to top left keeps its points as drawn, becomes the selection, and the
// overlay returns to selection mode; the drawing is one "Add Annotation" gesture of the surface.
TEST_F(OverlayDrawingTest, RectangleIsDrawnCornerToCorner)
{
    surface.freely = false;
    model.setDrawingTool(AnnotationKind::rectangle);
    EXPECT_EQ(model.drawingHint(), QStringLiteral("Drag from corner to corner · Esc to cancel"));
    EXPECT_TRUE(model.showsCrosshair(QPointF(10, 10)));

    model.press(QPointF(200, 150), false);
    model.move(QPointF(198.5, 149)); // under 3 points: nothing yet
    EXPECT_TRUE(values.list.empty());
    model.move(QPointF(150, 120));
    ASSERT_EQ(values.list.size(), 1u);
    EXPECT_EQ(model.drawingHint(), std::nullopt) << "no hint while drawing";
    model.move(QPointF(60, 90));
    model.release(QPointF(60, 90));

    const Annotation& drawn = values.list.front();
    EXPECT_EQ(drawn.kind, AnnotationKind::rectangle);
    // Anchored to the content: through the annotation space (0.1, 0.2, 0.5, 0.4).
    EXPECT_NEAR(drawn.from.x(), 0.8, 1e-9);
    EXPECT_NEAR(drawn.from.y(), 0.75, 1e-9);
    EXPECT_NEAR(drawn.to.x(), 0.1, 1e-9);
    EXPECT_NEAR(drawn.to.y(), 0.25, 1e-9);
    const QRectF bounds = model.bounds(drawn);
    EXPECT_NEAR(bounds.left(), 60, 1e-9);
    EXPECT_NEAR(bounds.top(), 90, 1e-9);
    EXPECT_NEAR(bounds.right(), 200, 1e-9);
    EXPECT_NEAR(bounds.bottom(), 150, 1e-9);
    EXPECT_EQ(values.selection, TimelineSelection::annotation(drawn.id));
    EXPECT_EQ(model.drawingTool(), std::nullopt);
    EXPECT_FALSE(model.showsCrosshair(QPointF(10, 10)));
    EXPECT_EQ(surface.begins, 1);
    EXPECT_EQ(surface.ends, 1);
    for (const auto& [action, key] : values.writes)
        EXPECT_EQ(std::pair(action, key), std::pair(QStringLiteral("Add Annotation"), quint64(1)));
}

// A click that moves less than 3 points draws nothing and stays in drawing mode; Esc leaves it without creating
// anything.
TEST_F(OverlayDrawingTest, ShortClickAndEscDrawNothing)
{
    model.setDrawingTool(AnnotationKind::ellipse);
    model.press(QPointF(100, 100), false);
    model.move(QPointF(102, 101));
    model.release(QPointF(102, 101));
    EXPECT_TRUE(values.list.empty());
    EXPECT_EQ(model.drawingTool(), AnnotationKind::ellipse);
    EXPECT_TRUE(model.escape());
    EXPECT_EQ(model.drawingTool(), std::nullopt);
    EXPECT_TRUE(values.list.empty());
    EXPECT_EQ(surface.begins, 0);
}

// The new annotation's three seconds around the playhead, and where the playhead goes when it would not lie
// inside them.
TEST_F(OverlayDrawingTest, NewAnnotationSpansThePlayhead)
{
    struct Case {
        double time;
        double duration;
        double start;
        double end;
        std::optional<double> seek;
    };
    const std::vector<Case> cases{
        {0.5, 10, 0, 3, std::nullopt},
        {5, 10, 4, 7, std::nullopt},
        {10, 10, 7, 10, 9.95}, // at the very end: back 0.05 s
        {0.03, 0.03, 0, 0.03, 0}, // shorter than 0.05 s: its start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        values = {};
        surface.time = c.time;
        surface.length = c.duration;
        surface.seeks.clear();
        model.setDrawingTool(AnnotationKind::arrow);
        EXPECT_EQ(model.drawingHint(),
            QStringLiteral("Drag from where the arrow starts to what it points at · Esc to cancel"));
        drag(model, QPointF(50, 50), {QPointF(150, 100)});
        ASSERT_EQ(values.list.size(), 1u);
        EXPECT_NEAR(values.list[0].start, c.start, 1e-9);
        EXPECT_NEAR(values.list[0].end, c.end, 1e-9);
        if (c.seek) {
            ASSERT_EQ(surface.seeks.size(), 1u);
            EXPECT_NEAR(surface.seeks[0], *c.seek, 1e-9);
        } else {
            EXPECT_TRUE(surface.seeks.empty());
        }
    }
}

// A new annotation goes into the list sorted by start, after those starting at the same time.
TEST_F(OverlayDrawingTest, NewAnnotationIsSortedByStart)
{
    Annotation early = shape(AnnotationKind::rectangle, {0, 0}, {0.1, 0.1});
    Annotation same = early;
    same.id = QUuid::createUuid();
    Annotation late = early;
    late.id = QUuid::createUuid();
    early.start = 0;
    same.start = 0; // the new one at time 1 of 2 starts at 0 too
    late.start = 0.5;
    values.list = {late, early, same};
    model.setDrawingTool(AnnotationKind::ellipse);
    drag(model, QPointF(50, 50), {QPointF(150, 100)});
    ASSERT_EQ(values.list.size(), 4u);
    EXPECT_EQ(values.list[0].id, early.id);
    EXPECT_EQ(values.list[1].id, same.id);
    EXPECT_EQ(values.list[2].kind, AnnotationKind::ellipse);
    EXPECT_EQ(values.list[3].id, late.id);
}

// Freehand: a stroke starts with two points, moves under 1.5 points add none, the tool stays on for the next
// stroke with its hint back between strokes, and each stroke is its own gesture.
TEST_F(OverlayDrawingTest, FreehandStrokesUntilEsc)
{
    surface.freely = false;
    surface.space = QRectF(0, 0, 1, 1);
    model.setDrawingTool(AnnotationKind::freehand);
    const QString hint = QStringLiteral("Draw on the preview — as many strokes as you like · Esc when done");
    EXPECT_EQ(model.drawingHint(), hint);

    model.press(QPointF(100, 100), false);
    model.move(QPointF(104, 100));
    ASSERT_EQ(model.stroke().size(), 2u);
    EXPECT_EQ(model.stroke()[0], QPointF(0.25, 1.0 / 3));
    EXPECT_EQ(model.stroke()[1], QPointF(0.26, 1.0 / 3));
    model.move(QPointF(105, 100.5)); // 1.1 points from the last
    EXPECT_EQ(model.stroke().size(), 2u);
    model.move(QPointF(105.6, 100)); // 1.6 points
    EXPECT_EQ(model.stroke().size(), 3u);
    model.move(QPointF(120, 130));
    model.release(QPointF(120, 130));
    ASSERT_EQ(values.list.size(), 1u);
    const std::vector<QPointF> drawn = values.list[0].stroke();
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_NEAR(drawn.back().x(), 0.3, 1e-9);
    EXPECT_NEAR(drawn.back().y(), 130.0 / 300, 1e-9);
    EXPECT_EQ(model.drawingTool(), AnnotationKind::freehand);
    EXPECT_EQ(model.drawingHint(), hint);
    EXPECT_TRUE(model.stroke().empty());

    drag(model, QPointF(200, 200), {QPointF(210, 210), QPointF(220, 200)});
    ASSERT_EQ(values.list.size(), 2u);
    EXPECT_EQ(values.selection, TimelineSelection::annotation(values.list[1].id)) << "the newest stroke";
    EXPECT_NE(values.writes.front().second, values.writes.back().second);
    EXPECT_TRUE(model.escape());
    EXPECT_EQ(values.list.size(), 2u);
    EXPECT_EQ(surface.begins, 2);
    EXPECT_EQ(surface.ends, 2);
}

// Esc in the middle of a drawing finishes it: the surface's interaction ends once, nothing of the drawing is left
// in the overlay's state, and a further move draws nothing.
TEST_F(OverlayDrawingTest, EscMidDrawingFinishesIt)
{
    model.setDrawingTool(AnnotationKind::freehand);
    model.press(QPointF(100, 100), false);
    model.move(QPointF(110, 100));
    model.move(QPointF(120, 100));
    ASSERT_TRUE(model.drawingID());
    ASSERT_TRUE(model.escape());
    EXPECT_EQ(model.drawingID(), std::nullopt);
    EXPECT_TRUE(model.stroke().empty());
    EXPECT_EQ(surface.ends, 1);
    model.move(QPointF(150, 100));
    model.release(QPointF(150, 100));
    EXPECT_EQ(values.list.size(), 1u);
    EXPECT_EQ(values.list[0].stroke().size(), 3u);
    EXPECT_EQ(surface.begins, 1);
    EXPECT_EQ(surface.ends, 1);
}

} // namespace
