// The shape and title-bar checks: rectangles, ellipses, arrows and drawings where their geometry says, and the
// window title bar above the recording.
#include "SelfTest/SelfTest.h"
#include "SelfTest/SelfTestChecks.h"

#include "Render/CompositionLayout.h"
#include "Render/StillRenderer.h"

#include <cmath>

namespace tavrin::SelfTest {

namespace {

using Pixel = std::array<std::uint8_t, 4>; // blue, green, red, alpha

// The placement red of shapes, as it reads back.
bool isRed(const Pixel& p)
{
    // Channels are stored blue first, so p[2] is red. The limits leave room for edge blending and
    // colour conversion, and alpha is not looked at.
    return p[0] <= 94 && p[1] <= 94 && p[2] >= 141;
}

// Takes the point as fractions of the frame, so the same numbers work at any output width. The
// cast cuts toward zero, and 1.0 would land one past the last pixel, so callers stay below it.
Pixel probe(const StillRenderer::Frame& frame, double fx, double fy)
{
    return frame.pixel(int(frame.width * fx), int(frame.height * fy));
}

QString pixelText(const Pixel& p)
{
    return QStringLiteral("(b: %1, g: %2, r: %3, a: %4)").arg(p[0]).arg(p[1]).arg(p[2]).arg(p[3]);
}

// A shape placed at 3 s (2 s to 5 s on the fixture), in output coordinates so that the zoom does not move it.
Annotation shape(const RecordingProject& project, AnnotationKind kind, QPointF from, QPointF to)
{
    // Fill is switched off here so that an outline is the starting point; the filled variants
    // below turn it on in a copy.
    Annotation annotation = Annotation::placed(kind, 3, project.outputDuration());
    annotation.from = from;
    annotation.to = to;
    annotation.filled = false;
    annotation.anchoredToContent = false;
    return annotation;
}

// The project comes by value, so replacing its annotations leaves the caller's project alone and
// exactly one annotation is in the picture. The default time is the moment the shape was placed
// at, when it is showing.
StillRenderer::Frame renderWith(RecordingProject project, const Annotation& annotation,
    const std::shared_ptr<Compositor>& compositor, double time = 3)
{
    project.edits.annotations = { annotation };
    return StillRenderer::renderNow(project, compositor, time, 1080);
}

void expectRed(const StillRenderer::Frame& frame, double fx, double fy, const char* message)
{
    if (!isRed(probe(frame, fx, fy)))
        fail(QString::fromUtf8(message));
}

void expectNotRed(const StillRenderer::Frame& frame, double fx, double fy, const char* message)
{
    if (isRed(probe(frame, fx, fy)))
        fail(QString::fromUtf8(message));
}

} // namespace

// Renders one annotation at a time and samples single pixels, pairing points that must be painted
// with points that must not, so that neither an empty frame nor a flooded one can pass.
void checkShapes(RecordingProject project, const std::shared_ptr<Compositor>& compositor)
{
    // The probes come from these corners: the middle is at x (0.3 + 0.62) / 2 = 0.46 and y (0.34 +
    // 0.6) / 2 = 0.47. Moving the box means moving the probes of the box and circle checks too.
    Annotation box = shape(project, AnnotationKind::rectangle, { 0.3, 0.34 }, { 0.62, 0.6 });
    box.size = 0.007;
    StillRenderer::Frame frame = renderWith(project, box, compositor);
    expectRed(frame, 0.3, 0.47, "no box outline on the left edge");
    expectRed(frame, 0.46, 0.34, "no box outline on the top edge");
    expectNotRed(frame, 0.46, 0.47, "an outlined box painted its interior");
    expectNotRed(frame, 0.8, 0.47, "box painted outside its own bounds");
    Annotation filledBox = box;
    filledBox.filled = true;
    expectRed(renderWith(project, filledBox, compositor), 0.46, 0.47, "a filled box left its interior empty");

    // A level arrow, so its axis stays at y 0.5 and any offset in y is a distance from the line.
    Annotation arrow = shape(project, AnnotationKind::arrow, { 0.3, 0.5 }, { 0.7, 0.5 });
    arrow.size = 0.03;
    frame = renderWith(project, arrow, compositor);
    expectRed(frame, 0.45, 0.5, "no arrow shaft at the midpoint");
    // Sampled 0.005 of the width short of the tip at 0.7, since the exact end may be blended with
    // the background.
    expectRed(frame, 0.695, 0.5, "the arrow does not reach the point it is aimed at");
    // One stroke width above the axis, 2.8 stroke widths back from the tip: inside the head only.
    const double stroke = 0.03 * frame.height;
    // On a 1920 by 1080 frame the stroke is 32.4 pixels, so this samples x 1347.84 - 90.72, cut to
    // 1257, and y 540 - 32.4, cut to 507. A shaft one stroke thick reaches just half a stroke from
    // the axis and cannot colour that point.
    const Pixel head
        = frame.pixel(int((0.7 + 0.002 - 2.8 * stroke / frame.width) * frame.width), int(0.5 * frame.height - stroke));
    if (!isRed(head))
        fail(QStringLiteral("the arrowhead is not wider than the shaft"));
    // 0.03 of the height is one stroke, the same distance from the axis as the head probe but
    // further back along the shaft. Red there and not here shows that the arrow widens.
    expectNotRed(frame, 0.45, 0.47, "the shaft is as wide as the head — the taper is not working");
    expectNotRed(frame, 0.45, 0.4, "arrow painted well away from its own line");
    expectNotRed(renderWith(project, arrow, compositor, 0.2), 0.45, 0.5, "arrow is showing before its start time");
    pass(QStringLiteral("shapes: box outlines and fills, arrow reaches its target with a wider head"));

    // Copied from the box, so the bounds and outline are the same and the touching points stay at
    // the middles of the sides.
    Annotation circle = box;
    circle.kind = AnnotationKind::ellipse;
    frame = renderWith(project, circle, compositor);
    expectRed(frame, 0.3, 0.47, "circle does not reach the left of its box");
    expectRed(frame, 0.46, 0.34, "circle does not reach the top of its box");
    // Just inside the box's corner but outside the ellipse: (0.155 / 0.16)² + (0.125 / 0.13)² is
    // about 1.86, and the curve runs where that sum is 1.
    expectNotRed(frame, 0.305, 0.345, "circle filled the corner of its box — it is drawing a rectangle");
    expectNotRed(frame, 0.46, 0.47, "an outlined circle painted its middle");
    Annotation filledCircle = circle;
    filledCircle.filled = true;
    expectRed(renderWith(project, filledCircle, compositor), 0.46, 0.47, "a filled circle left its middle empty");
    pass(QStringLiteral("circle: touches its box's sides but not its corners, outlined and filled"));

    Annotation drawing = shape(project, AnnotationKind::freehand, { 0, 0 }, { 0, 0 });
    drawing.size = 0.009;
    // The corners passed above are both zero, so the bounds have to come from these points.
    drawing.setStroke({ { 0.3, 0.3 }, { 0.4, 0.6 }, { 0.5, 0.3 } });
    const std::vector<QPointF> stroke3 = drawing.stroke();
    // The size is tested first, which keeps the index in range. The tolerance allows for rounding
    // when points are turned into relative ones and back.
    if (stroke3.size() != 3 || std::fabs(stroke3[1].x() - 0.4) >= 1e-9 || std::fabs(stroke3[1].y() - 0.6) >= 1e-9)
        fail(QStringLiteral("a stroke does not survive being stored relative to its bounds"));
    frame = renderWith(project, drawing, compositor);
    // Halfway along the first arm, from (0.3, 0.3) to (0.4, 0.6).
    expectRed(frame, 0.35, 0.45, "no line along the first stroke of the drawing");
    // A quarter of the way down the second arm from its end at (0.5, 0.3): x 0.5 - 0.025, y 0.3 +
    // 0.075.
    expectRed(frame, 0.475, 0.375, "no line along the last stroke of the drawing");
    // At y 0.36 the arms are at x 0.32 and 0.48, so this point is 0.08 of the width from both.
    expectNotRed(frame, 0.4, 0.36, "the drawing painted inside the V, away from its line");
    Annotation moved = drawing;
    // Shifts the two corners and not the points, so the line can follow only if it is held
    // relative to them. The probe at x 0.35 moves to 0.45.
    moved.from.rx() += 0.1;
    moved.to.rx() += 0.1;
    frame = renderWith(project, moved, compositor);
    expectRed(frame, 0.45, 0.45, "moving the drawing did not carry its line along");
    expectNotRed(frame, 0.35, 0.45, "the drawing left its line behind when moved");
    pass(QStringLiteral("drawing: the rendered line follows the stroke, and moves with the shape"));
}

void checkTitleBar(RecordingProject project, const std::shared_ptr<Compositor>& compositor)
{
    // Pins the default exactly, so a change to it in RenderSettings has to be made here as well.
    if (RenderSettings().padding != 0.1)
        fail(QStringLiteral("the default padding did not grow"));

    struct Style {
        TitleBarStyle style;
        const char* label;
    };
    for (const Style& style : { Style { TitleBarStyle::light, "Light" }, Style { TitleBarStyle::dark, "Dark" } }) {
        RecordingProject titled = project;
        titled.render.titleBar = style.style;
        // The layout below is computed without a time, so a zoom running at 1 s could move the bar
        // away from the probed place. Annotations are cleared so that none covers it.
        titled.render.zoom.enabled = false;
        titled.edits.annotations.clear();
        const StillRenderer::Frame frame = StillRenderer::renderNow(titled, compositor, 1, 1080);
        // Built from the same settings and the frame's real size, so its rectangles are in the
        // pixels that are sampled.
        const CompositionLayout layout
            = CompositionLayout::make(project.metadata.pixelSize, titled.render, QSizeF(frame.width, frame.height));
        const double bar = layout.titleBarHeight;
        const QRectF plate = layout.plateRect;
        if (bar <= 10)
            fail(QString::fromLatin1(style.label) + QStringLiteral(" title bar has no height"));
        // The plate holds the recording and the bar sits on top of it, so the window begins at
        // plate.top() - bar.
        if (plate.top() - bar < 0 || plate.bottom() > frame.height)
            fail(QStringLiteral("the window with its title bar does not fit the frame"));

        const int row = int(plate.top() - bar / 2);
        const Pixel middle = frame.pixel(int(plate.center().x()), row);
        if (style.style == TitleBarStyle::light && !(middle[0] >= 201 && middle[1] >= 201 && middle[2] >= 201))
            fail(QStringLiteral("light title bar is not light (") + pixelText(middle) + QLatin1Char(')'));
        if (style.style == TitleBarStyle::dark && !(middle[0] <= 79 && middle[1] <= 79 && middle[2] <= 79))
            fail(QStringLiteral("dark title bar is not dark (") + pixelText(middle) + QLatin1Char(')'));

        // The lights are placed in bar heights from the left edge. With a bar of 40 pixels they
        // are sampled 28.8, 57.4 and 86 pixels in.
        const double redX = plate.left() + 0.72 * bar;
        const Pixel red = frame.pixel(int(redX), row);
        const Pixel yellow = frame.pixel(int(redX + 0.715 * bar), row);
        const Pixel green = frame.pixel(int(redX + 1.43 * bar), row);
        // The limits also tell the lights apart: green is at most 129 in the red one but at least
        // 151 in the yellow one, and a plain light bar fails both.
        if (!(red[2] >= 201 && red[1] <= 129))
            fail(QStringLiteral("no red traffic light (") + pixelText(red) + QLatin1Char(')'));
        if (!(yellow[2] >= 201 && yellow[1] >= 151 && yellow[0] <= 109))
            fail(QStringLiteral("no yellow traffic light (") + pixelText(yellow) + QLatin1Char(')'));
        if (!(green[1] >= 161 && green[2] <= 109))
            fail(QStringLiteral("no green traffic light (") + pixelText(green) + QLatin1Char(')'));

        RecordingProject untitled = titled;
        untitled.render.titleBar = TitleBarStyle::none;
        const StillRenderer::Frame plainFrame = StillRenderer::renderNow(untitled, compositor, 1, 1080);
        const CompositionLayout plainLayout = CompositionLayout::make(
            project.metadata.pixelSize, untitled.render, QSizeF(plainFrame.width, plainFrame.height));
        // The same frame size without a bar gives the height to compare with; the plate has to
        // shrink to make room.
        if (!(plate.height() < plainLayout.plateRect.height()))
            fail(QStringLiteral("the title bar did not make room for itself — it covers the recording"));

        // Checked for the dark bar alone, because a light bar spilling downwards would be bright
        // as well. It needs a fixture whose red is above 150 three rows below the recording's top,
        // at its centre.
        if (style.style == TitleBarStyle::dark) {
            const Pixel below = frame.pixel(int(plate.center().x()), int(plate.top()) + 3);
            if (below[2] <= 150)
                fail(
                    QStringLiteral("the title bar extends over the recording (") + pixelText(below) + QLatin1Char(')'));
        }
    }
    pass(QStringLiteral("title bar: light and dark, traffic lights, sits above the recording and fits"));
}

} // namespace tavrin::SelfTest
