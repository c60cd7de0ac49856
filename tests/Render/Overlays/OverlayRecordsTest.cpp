// The rules of the overlay steps, checked on their records: fades, animation frames, shape quads and line
// widths, scissor boxes, the watermark and the logo.
#include "TestSupport/OverlayDrawing.h"

#include "Render/OverlayRecords.h"

#include <numbers>

using namespace tavrin;
using namespace tavrin::overlaytest;

namespace
{

// A 1920 × 1080 output with the capture (1920 × 1080) on a plate of 1600 × 900 at (160, 90), without textures.
CompositorFrame geometryFrame()
{
    CompositorFrame frame;
    frame.outputSize = QSizeF(1920, 1080);
    frame.plateRect = QRectF(160, 90, 1600, 900);
    frame.captureSize = QSizeF(1920, 1080);
    frame.cornerRadius = 12;
    return frame;
}

const CompositorFrame::Zoom kUnzoomed{1, QPointF(960, 540)};

AnnotationLayer shape(AnnotationKind kind, QPointF from, QPointF to, double strokeWidth, bool anchored)
{
    AnnotationLayer layer;
    layer.kind = kind;
    layer.from = from;
    layer.to = to;
    layer.strokeWidth = strokeWidth;
    layer.anchoredToContent = anchored;
    layer.color = {1, 0, 0, 1};
    layer.end = 10;
    return layer;
}

QRectF quadOf(const ShapeUniforms& record)
{
    return QRectF(QPointF(record[0], record[1]), QPointF(record[6], record[7]));
}

} // namespace

TEST(AnnotationFade, LayersFadeInAndOutOverEighteenHundredths)
{
    struct Case {
        double start, end, time, opacity;
    };
    const Case cases[] = {
        {0, 5, 0, 1}, // from the very start: no fade in
        {0.001, 5, 0.001, 1},
        {1, 5, 1, 0}, // not drawn at exactly its start
        {1, 5, 1.09, 0.5},
        {1, 5, 1.18, 1},
        {1, 5, 3, 1},
        {1, 5, 5 - 0.09, 0.5},
        {1, 5, 5, 0}, // not drawn at its end
        {1, 5, 0.5, 0},
        {1, 1.1, 1.05, 0.05 / 0.18}, // shorter than both fades: the smaller one wins
    };
    for (const Case& c : cases) {
        AnnotationLayer layer;
        layer.start = c.start;
        layer.end = c.end;
        EXPECT_NEAR(annotationOpacity(layer, c.time), c.opacity, 1e-9)
            << c.start << "–" << c.end << " at " << c.time;
    }
}

TEST(AnimationFrames, TheFrameShownLoopsOverTheLastEnd)
{
    AnnotationLayer layer;
    layer.start = 2;
    layer.texture = textureOf(filledImage({2, 2}, Qt::white));
    for (int i = 0; i < 3; ++i)
        layer.frames.push_back(textureOf(filledImage({2, 2}, Qt::white)));
    layer.frameEnds = {0.1, 0.2, 0.3};
    struct Case {
        double sinceStart;
        size_t frame;
    };
    const Case cases[] = {{0, 0}, {0.05, 0}, {0.1, 1}, {0.15, 1}, {0.25, 2}, {0.31, 0}, {0.45, 1}, {30.05, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(layer.textureAt(2 + c.sinceStart), layer.frames[c.frame]) << c.sinceStart;

    // A still, or an animation without usable ends, shows its texture.
    AnnotationLayer still = layer;
    still.frameEnds = {0, 0, 0};
    EXPECT_EQ(still.textureAt(2.15), still.texture);
    still.frames.resize(1);
    still.frameEnds = {0.1};
    EXPECT_EQ(still.textureAt(2.15), still.texture);
}

TEST(ShapeRecord, LineWidthFollowsTheOutputHeightAndTheZoom)
{
    const CompositorFrame frame = geometryFrame();
    const CompositorFrame::Zoom zoomed{2, QPointF(960, 540)};
    struct Case {
        double strokeWidth;
        bool anchored;
        const CompositorFrame::Zoom* zoom;
        double lineWidth;
    };
    const Case cases[] = {
        {0.005, true, &zoomed, 10.8},
        {0.005, false, &zoomed, 5.4},
        {0.005, true, &kUnzoomed, 5.4},
        {0.0001, false, &kUnzoomed, 1.5},
        {0.0001, true, &zoomed, 3}, // the floor first, then the zoom
    };
    for (const Case& c : cases) {
        const AnnotationLayer layer = shape(AnnotationKind::rectangle, {0.4, 0.4}, {0.6, 0.6}, c.strokeWidth, c.anchored);
        EXPECT_NEAR(shapeLineWidth(layer, frame, *c.zoom), c.lineWidth, 1e-9);
        const auto record = shapeRecord(layer, frame, *c.zoom, 1);
        ASSERT_TRUE(record);
        EXPECT_NEAR((*record)[10], c.lineWidth, 1e-5);
    }
}

TEST(ShapeRecord, QuadsLeaveRoomForTheLineAndTheArrowHead)
{
    const CompositorFrame frame = geometryFrame();
    // 10 px lines: stroke width 10 / 1080. From (500, 300) to (700, 400) on the output.
    const double stroke = 10.0 / 1080;
    const QPointF from(500.0 / 1920, 300.0 / 1080);
    const QPointF to(700.0 / 1920, 400.0 / 1080);

    const auto arrow = shapeRecord(shape(AnnotationKind::arrow, from, to, stroke, false), frame, kUnzoomed, 0.7);
    ASSERT_TRUE(arrow);
    const double m = 10 * 3.6 + 3;
    const QRectF arrowQuad = quadOf(*arrow);
    EXPECT_NEAR(arrowQuad.left(), 500 - m, 1e-3);
    EXPECT_NEAR(arrowQuad.top(), 300 - m, 1e-3);
    EXPECT_NEAR(arrowQuad.right(), 700 + m, 1e-3);
    EXPECT_NEAR(arrowQuad.bottom(), 400 + m, 1e-3);
    // Start and end as given (not sorted), no corner radius, the opacity and colour.
    EXPECT_NEAR((*arrow)[12], 500, 1e-3);
    EXPECT_NEAR((*arrow)[13], 300, 1e-3);
    EXPECT_NEAR((*arrow)[14], 700, 1e-3);
    EXPECT_NEAR((*arrow)[15], 400, 1e-3);
    EXPECT_EQ((*arrow)[20], 0);
    EXPECT_FLOAT_EQ((*arrow)[11], 0.7f);
    EXPECT_EQ((*arrow)[16], 1);

    // A rectangle drawn from its bottom-right corner: centre and half size of the box, margin line width + 3.
    AnnotationLayer box = shape(AnnotationKind::rectangle, to, from, stroke, false);
    box.filled = true;
    const auto rectangle = shapeRecord(box, frame, kUnzoomed, 1);
    ASSERT_TRUE(rectangle);
    EXPECT_NEAR(quadOf(*rectangle).left(), 500 - 13, 1e-3);
    EXPECT_NEAR(quadOf(*rectangle).bottom(), 400 + 13, 1e-3);
    EXPECT_NEAR((*rectangle)[12], 600, 1e-3);
    EXPECT_NEAR((*rectangle)[13], 350, 1e-3);
    EXPECT_NEAR((*rectangle)[14], 100, 1e-3);
    EXPECT_NEAR((*rectangle)[15], 50, 1e-3);
    EXPECT_EQ((*rectangle)[21], 1);
}

TEST(ShapeRecord, CornerRadiusIsTheSmallerOfTheBoxAndLineRules)
{
    const CompositorFrame frame = geometryFrame();
    struct Case {
        QSizeF box;
        double lineWidth;
        double radius;
    };
    const Case cases[] = {{{100, 40}, 10, 11.2}, {{100, 100}, 10, 16}, {{300, 200}, 2, 3.2}};
    for (const Case& c : cases) {
        const QPointF from(400.0 / 1920, 400.0 / 1080);
        const QPointF to((400 + c.box.width()) / 1920, (400 + c.box.height()) / 1080);
        const auto record
            = shapeRecord(shape(AnnotationKind::ellipse, from, to, c.lineWidth / 1080, false), frame, kUnzoomed, 1);
        ASSERT_TRUE(record);
        EXPECT_NEAR((*record)[20], c.radius, 1e-4) << c.box.width() << " × " << c.box.height();
    }
}

TEST(ShapeRecord, AnchoredShapesAreCutAtThePlateAndOthersAtTheFrame)
{
    const CompositorFrame frame = geometryFrame();
    // A box reaching past the capture's right edge: anchored, it maps past the plate (x ≥ 1760) and is cut there.
    const auto anchored = shapeRecord(
        shape(AnnotationKind::rectangle, {0.9, 0.4}, {1.2, 0.6}, 0.005, true), frame, kUnzoomed, 1);
    ASSERT_TRUE(anchored);
    EXPECT_NEAR(quadOf(*anchored).right(), 1760, 1e-3);
    // Not anchored, only the frame grown by the margin cuts it.
    const auto free = shapeRecord(
        shape(AnnotationKind::rectangle, {0.9, 0.4}, {1.2, 0.6}, 0.005, false), frame, kUnzoomed, 1);
    ASSERT_TRUE(free);
    EXPECT_NEAR(quadOf(*free).right(), 1920 + 5.4 + 3, 1e-3);
    // Entirely outside the plate: nothing to draw.
    EXPECT_FALSE(shapeRecord(
        shape(AnnotationKind::ellipse, {1.1, 0.4}, {1.3, 0.6}, 0.005, true), frame, kUnzoomed, 1));
    // Under a zoom of 2 on the capture's centre, the middle half of the capture fills the plate.
    const auto zoomed = shapeRecord(shape(AnnotationKind::rectangle, {0.25, 0.25}, {0.5, 0.5}, 0.005, true), frame,
        CompositorFrame::Zoom{2, QPointF(960, 540)}, 1);
    ASSERT_TRUE(zoomed);
    EXPECT_NEAR((*zoomed)[12], 160 + 400, 1e-3); // centre x of 160 … 960
    EXPECT_NEAR((*zoomed)[14], 400, 1e-3);
}

TEST(ScissorBox, IsTheRectangleInsideTheTargetInWholePixels)
{
    struct Case {
        QRectF rect;
        QRect box;
    };
    const QSize target(1920, 1080);
    const Case cases[] = {
        {{160, 90, 1600, 900}, {160, 90, 1600, 900}},
        {{160.7, 90.2, 1600.9, 899.9}, {160, 90, 1600, 899}},
        {{-50, -20, 500, 300}, {0, 0, 450, 280}},
        {{1800, 1000, 500, 500}, {1800, 1000, 120, 80}},
        {{2000, 100, 50, 50}, {0, 0, 0, 0}},
        {{100, 100, 0, 50}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scissorBox(c.rect, target), c.box) << c.rect.x() << ", " << c.rect.y();
}

TEST(WatermarkRecord, SizesTheMarkAndLimitsACentredOneToThePlate)
{
    CompositorFrame frame = geometryFrame();
    frame.settings.branding.watermark.enabled = true;
    frame.settings.branding.watermark.size = 0.07;
    frame.settings.branding.watermark.spacing = 1.6;
    frame.settings.branding.watermark.opacity = 0.14;
    frame.logo = textureOf(filledImage({400, 100}, Qt::white)); // aspect 4

    struct Case {
        WatermarkPattern pattern;
        double height;
        double rotation;
        float diagonal, tiled;
    };
    const double h = 0.07 * 1080;
    const Case cases[] = {
        {WatermarkPattern::grid, h, 0, 0, 1},
        {WatermarkPattern::diagonal, h, -std::numbers::pi / 6, 1, 1},
        // Four times as large, but at most 60 % of the plate: 1600 × 0.6 / 4 = 240 px high, 960 px wide.
        {WatermarkPattern::centre, 240, 0, 0, 0},
    };
    for (const Case& c : cases) {
        frame.settings.branding.watermark.pattern = c.pattern;
        const auto record = watermarkRecord(frame);
        ASSERT_TRUE(record) << toString(c.pattern).toStdString();
        EXPECT_NEAR((*record)[8], 4 * c.height, 1e-3);
        EXPECT_NEAR((*record)[9], c.height, 1e-3);
        EXPECT_NEAR((*record)[10], 1.6 * c.height, 1e-3);
        EXPECT_NEAR((*record)[11], c.rotation, 1e-6);
        EXPECT_EQ((*record)[13], c.diagonal);
        EXPECT_EQ((*record)[14], c.tiled);
        EXPECT_FLOAT_EQ((*record)[12], 0.14f);
        EXPECT_EQ((*record)[2], 160);
        EXPECT_EQ((*record)[4], 1600);
        EXPECT_EQ((*record)[6], 12);
    }
    // A centred square logo: four times the set size, which stays below both limits of the plate.
    frame.logo = textureOf(filledImage({100, 100}, Qt::white));
    EXPECT_NEAR((*watermarkRecord(frame))[9], 4 * h, 1e-3);
}

TEST(WatermarkRecord, DrawsNothingWhenOffFaintTinyOrWithoutLogo)
{
    CompositorFrame frame = geometryFrame();
    frame.settings.branding.watermark.enabled = true;
    frame.logo = textureOf(filledImage({40, 10}, Qt::white));
    ASSERT_TRUE(watermarkRecord(frame));

    struct Case {
        const char* name;
        void (*change)(CompositorFrame&);
    };
    const Case cases[] = {
        {"off", [](CompositorFrame& f) { f.settings.branding.watermark.enabled = false; }},
        {"no logo", [](CompositorFrame& f) { f.logo.reset(); }},
        {"opacity 0.001", [](CompositorFrame& f) { f.settings.branding.watermark.opacity = 0.001; }},
        {"under 2 px", [](CompositorFrame& f) { f.settings.branding.watermark.size = 1.9 / 1080; }},
        {"centred on a tiny plate",
            [](CompositorFrame& f) {
                f.settings.branding.watermark.pattern = WatermarkPattern::centre;
                f.plateRect = QRectF(0, 0, 12, 3);
            }},
    };
    for (const Case& c : cases) {
        CompositorFrame changed = frame;
        c.change(changed);
        EXPECT_FALSE(watermarkRecord(changed)) << c.name;
    }
    // The logo setting does not matter: the watermark uses the logo image even when the logo is off.
    frame.settings.branding.logo.enabled = false;
    EXPECT_TRUE(watermarkRecord(frame));
    EXPECT_FALSE(logoQuad(frame));
}
