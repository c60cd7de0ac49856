// The overlay steps drawn through the compositor's frame pass: annotations in order, with fades, animation
// frames, the zoom and the plate's clipping; the watermark and the logo.
#include "TestSupport/OverlayDrawing.h"

#include "Render/AnnotationRenderer.h"

using namespace tavrin;
using namespace tavrin::overlaytest;

namespace
{

// Each test builds a small compositor frame, sets annotation layers or branding on it, renders the
// whole frame and probes single pixels. The helpers below supply a plate with clear space around
// it and layers of one flat colour, so a probe tells which layer reached that pixel, or that the
// capture or nothing did. Probes sit away from quad edges, and their expected places follow from
// unit coordinates times the output size, or for anchored layers from the plate's position and
// size.
const QColor kVideo(40, 90, 200);
const QColor kClear(0, 0, 0, 0);

// 400 × 200 output; the 400 × 200 capture sits on a plate of 200 × 100 at (100, 50); no background.
CompositorFrame smallFrame()
{
    // The plate shows the capture at half size, so an anchored unit point (u, v) lands at (100 +
    // 200u, 50 + 100v), while an unanchored one lands at (400u, 200v).
    CompositorFrame frame = plainFrame(QSize(400, 200), QRectF(100, 50, 200, 100), QSizeF(400, 200));
    frame.settings.background = BackgroundStyle::None{};
    frame.time = 1;
    return frame;
}

AnnotationLayer filledBox(QPointF from, QPointF to, OrvelColor colour, bool anchored)
{
    AnnotationLayer layer;
    layer.kind = AnnotationKind::rectangle;
    layer.from = from;
    layer.to = to;
    layer.color = colour;
    layer.filled = true;
    // Line width is a share of the output height: 0.01 × 200 gives 2 px, just above the 1.5 px
    // floor.
    layer.strokeWidth = 0.01;
    layer.anchoredToContent = anchored;
    layer.end = 10;
    return layer;
}

AnnotationLayer picture(QPointF from, QPointF to, QColor colour, bool anchored)
{
    AnnotationLayer layer;
    layer.kind = AnnotationKind::image;
    layer.from = from;
    layer.to = to;
    layer.texture = textureOf(filledImage({8, 8}, colour));
    layer.anchoredToContent = anchored;
    layer.end = 10;
    return layer;
}

} // namespace

TEST(OverlayPass, LaterAnnotationsCoverEarlierOnes)
{
    CompositorFrame frame = smallFrame();
    // In pixels the red box covers x 40 … 200, y 20 … 100 and the green one x 120 … 280, y 60 …
    // 140. The first and last probes each lie in one box only, the middle one in both.
    frame.annotations = {filledBox({0.1, 0.1}, {0.5, 0.5}, {1, 0, 0, 1}, false),
        filledBox({0.3, 0.3}, {0.7, 0.7}, {0, 1, 0, 1}, false)};
    const QImage image = render(frame);
    EXPECT_TRUE(looksLike(image, 80, 40, Qt::red));
    EXPECT_TRUE(looksLike(image, 160, 80, Qt::green)); // the overlap
    EXPECT_TRUE(looksLike(image, 260, 130, Qt::green));
    // Swapping the same two boxes must turn the overlap red, which shows that list order decides
    // and not colour or position.
    std::swap(frame.annotations[0], frame.annotations[1]);
    EXPECT_TRUE(looksLike(render(frame), 160, 80, Qt::red));
}

TEST(OverlayPass, AnchoredPicturesAreClippedToThePlateAndOthersAreNot)
{
    struct Case {
        bool anchored;
        QPointF from, to; // unit points of the capture (anchored) or the output
        QPoint inside, outside; // pixels inside the plate and outside it, both within the picture's quad
        QColor outsideColour;
    };
    // Both rows put the picture at output x 260 … 340 with probes on either side of the plate's
    // edge at 300, so only the anchoring can explain a different result.
    const Case cases[] = {
        // Capture x 0.8 … 1.2 maps to output x 260 … 340; the plate ends at 300.
        {true, {0.8, 0.4}, {1.2, 0.6}, {280, 100}, {320, 100}, kClear},
        {false, {0.65, 0.4}, {0.85, 0.6}, {280, 100}, {320, 100}, Qt::yellow},
    };
    for (const Case& c : cases) {
        CompositorFrame frame = smallFrame();
        frame.annotations = {picture(c.from, c.to, Qt::yellow, c.anchored)};
        const QImage image = render(frame);
        EXPECT_TRUE(looksLike(image, c.inside.x(), c.inside.y(), Qt::yellow)) << c.anchored;
        EXPECT_TRUE(looksLike(image, c.outside.x(), c.outside.y(), c.outsideColour)) << c.anchored;
    }
    // The clip ends with the draw: a later unanchored picture outside the plate still shows.
    CompositorFrame frame = smallFrame();
    frame.annotations
        = {picture({0.8, 0.4}, {1.2, 0.6}, Qt::yellow, true), picture({0.05, 0.05}, {0.15, 0.15}, Qt::magenta, false)};
    EXPECT_TRUE(looksLike(render(frame), 40, 20, Qt::magenta));
}

TEST(OverlayPass, AnchoredShapesAreCutAtThePlateEdge)
{
    CompositorFrame frame = smallFrame();
    // The box maps to x 260 … 340 and y 90 … 110. The second probe is only 2 px past the plate's
    // edge, so the line's margin must not spill over it either.
    frame.annotations = {filledBox({0.8, 0.4}, {1.2, 0.6}, {1, 0, 0, 1}, true)};
    const QImage image = render(frame);
    EXPECT_TRUE(looksLike(image, 290, 100, Qt::red));
    EXPECT_TRUE(looksLike(image, 302, 100, kClear));
}

TEST(OverlayPass, TheZoomMovesAnchoredLayersButNotText)
{
    CompositorFrame frame = smallFrame();
    AnnotationLayer text;
    text.kind = AnnotationKind::text;
    text.texture = textureOf(filledImage({8, 8}, Qt::white));
    text.unitRect = QRectF(0.05, 0.05, 0.1, 0.1); // 20 … 60, 10 … 30
    text.end = 10;
    // Capture (0.45 … 0.55, 0.45 … 0.55): output 190 … 210, 95 … 105 unzoomed; 180 … 220, 90 … 110 at zoom 2.
    frame.annotations = {text, picture({0.45, 0.45}, {0.55, 0.55}, Qt::yellow, true)};
    frame.settings.zoom.enabled = true;
    // The zoom scales about the plate's centre: the picture's left edge at 190 moves to 200 + 2 ×
    // (190 − 200) = 180. The probe at (183, 93) is therefore inside the picture only while zoomed.
    frame.zoom = {2, QPointF(200, 100)};
    const QImage zoomed = render(frame);
    EXPECT_TRUE(looksLike(zoomed, 30, 20, Qt::white));
    EXPECT_TRUE(looksLike(zoomed, 183, 93, Qt::yellow));
    // The zoom factor of 2 stays in the frame, so this also checks that the setting alone switches
    // it off.
    frame.settings.zoom.enabled = false;
    const QImage plain = render(frame);
    EXPECT_TRUE(looksLike(plain, 30, 20, Qt::white));
    EXPECT_TRUE(looksLike(plain, 183, 93, kVideo));
    EXPECT_TRUE(looksLike(plain, 193, 98, Qt::yellow));
}

TEST(OverlayPass, FadesAndAnimationFramesFollowTheFrameTime)
{
    CompositorFrame frame = smallFrame();
    // The box and the animation both lie above the plate, which begins at y 50. Nothing is drawn
    // behind them, so the alpha read back is the layer's own opacity.
    AnnotationLayer box = filledBox({0.05, 0.05}, {0.2, 0.2}, {1, 1, 1, 1}, false);
    box.start = 1;
    box.end = 3;
    AnnotationLayer animation = picture({0.7, 0.05}, {0.9, 0.2}, Qt::white, false);
    animation.start = 1;
    animation.end = 30;
    const QColor colours[3] = {Qt::red, Qt::green, Qt::blue};
    for (const QColor& colour : colours)
        animation.frames.push_back(textureOf(filledImage({4, 4}, colour)));
    animation.texture = animation.frames.front();
    // Ends are cumulative seconds since the layer's start; the last one, 0.3, is also the length
    // of the loop.
    animation.frameEnds = {0.1, 0.2, 0.3};
    frame.annotations = {box, animation};

    struct Case {
        double time;
        int boxAlpha;
        QColor animationColour; // premultiplied
    };
    // Fades last 0.18 s, so 1.09 is half way in (0.09 / 0.18) and 2.91 half way out for the box,
    // which ends at 3. The animation runs on to 30 and loops: at 2.91 it is 1.91 s old, 1.91 − 6 ×
    // 0.3 = 0.11, the second frame, green.
    const Case cases[] = {
        {1.0, 0, kClear}, {1.09, 128, QColor(128, 0, 0, 128)}, {1.25, 255, Qt::blue}, {1.31, 255, Qt::red},
        {2.91, 128, Qt::green}, {3.05, 0, Qt::blue}};
    for (const Case& c : cases) {
        frame.time = c.time;
        const QImage image = render(frame);
        EXPECT_NEAR(rgbaAt(image, 40, 20)[3], c.boxAlpha, 3) << c.time;
        EXPECT_TRUE(looksLike(image, 320, 20, c.animationColour)) << c.time;
    }
}

TEST(OverlayPass, WatermarkAndLogoUseTheLogoImage)
{
    CompositorFrame frame = smallFrame();
    frame.logo = textureOf(filledImage({40, 20}, Qt::white), true);
    frame.settings.branding.logo.enabled = true;
    frame.settings.branding.logo.opacity = 1;
    frame.settings.branding.logo.size = 0.1; // 20 px high, 40 wide, at the bottom right within 7 px
    // The watermark would tint the plate's centre, where the second probe expects untouched video.
    frame.settings.branding.watermark.enabled = false;
    QImage image = render(frame);
    EXPECT_TRUE(looksLike(image, 370, 185, Qt::white));
    EXPECT_TRUE(looksLike(image, 200, 100, kVideo));

    // Watermark on, logo off: one centred mark over the plate, no logo in the corner.
    frame.settings.branding.logo.enabled = false;
    frame.settings.branding.watermark.enabled = true;
    frame.settings.branding.watermark.pattern = WatermarkPattern::centre;
    frame.settings.branding.watermark.opacity = 0.5;
    image = render(frame);
    EXPECT_TRUE(looksLike(image, 370, 185, kClear));
    // White at opacity 0.5 over the video colour is the mean of the two, (147, 172, 227) in whole
    // numbers.
    const QColor tinted((40 + 255) / 2, (90 + 255) / 2, (200 + 255) / 2);
    EXPECT_TRUE(looksLike(image, 200, 100, tinted));
    // At most 0.6 × 200 = 120 px wide, the mark stays within x 140 … 260, so a probe near the
    // plate's corner would only be tinted by a tiled pattern.
    EXPECT_TRUE(looksLike(image, 105, 55, kVideo)); // the centred mark is 60 % of the plate wide at most
}

TEST(OverlayPass, TextLayersFromAnnotationsLandAtTheirAnchor)
{
    pinTestFont();
    CompositorFrame frame = plainFrame(QSize(640, 360), QRectF(0, 0, 640, 360), QSizeF(640, 360));
    frame.settings.background = BackgroundStyle::None{};
    Annotation caption;
    caption.text = QStringLiteral("Bottom");
    caption.anchor = TextAnchor::bottom;
    caption.backdrop = OrvelColor{1, 0, 1, 1};
    caption.end = 5;
    const auto layer = AnnotationRenderer::makeTextLayer(caption, frame.outputSize, device());
    ASSERT_TRUE(layer);
    frame.annotations = {*layer};
    frame.time = 2;
    const QImage image = render(frame);
    const QRectF quad(layer->unitRect.x() * 640, layer->unitRect.y() * 360, layer->unitRect.width() * 640,
        layer->unitRect.height() * 360);
    // The bottom margin is 5 % of the output height, 0.05 × 360 = 18 px.
    EXPECT_NEAR(quad.bottom(), 360 - 18, 1e-9);
    // The magenta box fills the quad's left padding, and ends at its bottom edge.
    EXPECT_TRUE(looksLike(image, int(quad.left()) + 3, int(quad.center().y()), Qt::magenta));
    EXPECT_TRUE(looksLike(image, int(quad.center().x()), int(quad.bottom()) - 2, Qt::magenta));
    EXPECT_TRUE(looksLike(image, int(quad.center().x()), int(quad.bottom()) + 2, kVideo));
}
