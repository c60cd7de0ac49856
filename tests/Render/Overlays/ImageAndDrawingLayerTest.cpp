// Freehand strokes, image files and shapes turned into layers.
#include "TestSupport/OverlayDrawing.h"

#include "Render/AnnotationRenderer.h"
#include "TestSupport/Watchdog.h"

#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>

#include <cmath>
#include <sys/stat.h>

using namespace tavrin;
using namespace tavrin::overlaytest;

namespace
{

const QSizeF k1080(1920, 1080);

// The box corners are fractions of the drawing space, the points are fractions of the box, and the
// size is the line width as a fraction of the height: 0.009 × 1080 = 9.72 px.
Annotation stroke(QPointF from, QPointF to, double size, std::vector<QPointF> points)
{
    Annotation annotation = Annotation::placed(AnnotationKind::freehand, 1, 10);
    annotation.from = from;
    annotation.to = to;
    annotation.size = size;
    annotation.points = std::move(points);
    return annotation;
}

// The asset is a file name relative to the assets folder that makeImageLayer is given.
Annotation image(const QString& asset)
{
    Annotation annotation = Annotation::placed(AnnotationKind::image, 1, 10);
    annotation.imageAsset = asset;
    annotation.from = {0.1, 0.2};
    annotation.to = {0.4, 0.6};
    return annotation;
}

} // namespace

// The expected values follow from three steps. The line width is the size times the height, at
// least 1.5 px; the margin is half of it plus 3 px; the scale is 4096 over the longer side with
// both margins, at most 2. The bitmap is the padded box times the scale, rounded up: (192 + 15.72)
// × 2 = 415.44 gives 416.
TEST(DrawingLayer, SupersamplingAndMarginFollowTheBoxAndLineWidth)
{
    struct Case {
        const char* name;
        QSizeF output;
        QPointF from, to;
        double size;
        std::optional<QSizeF> capture;
        bool anchored;
        double lineWidth, margin, scale;
        QSize bitmap;
    };
    const Case cases[] = {
        // Box 192 × 108 px: lw = 9.72, v = 7.86, k = min(4096 / 207.72, 2) = 2.
        {"small box", k1080, {0.1, 0.1}, {0.2, 0.2}, 0.009, std::nullopt, false, 9.72, 7.86, 2, {416, 248}},
        // The whole of a 2160p frame: lw = 19.44, v = 12.72, k = 4096 / (3840 + 25.44), just above 1.
        {"whole 2160p frame", {3840, 2160}, {0, 0}, {1, 1}, 0.009, std::nullopt, false, 19.44, 12.72,
            4096 / 3865.44, {4096, 2316}},
        // The line width never goes below 1.5 px.
        {"hairline", k1080, {0.1, 0.1}, {0.2, 0.2}, 0.0001, std::nullopt, false, 1.5, 3.75, 2, {399, 231}},
        // Anchored to a 4:3 capture, the drawing space is the capture fitted into the output: 1440 × 1080.
        {"anchored 4:3", k1080, {0, 0}, {0.5, 0.5}, 0.009, QSizeF(1600, 1200), true, 9.72, 7.86, 2, {1472, 1112}},
        // Not anchored, the capture size does not matter.
        {"unanchored 4:3", k1080, {0, 0}, {0.5, 0.5}, 0.009, QSizeF(1600, 1200), false, 9.72, 7.86, 2, {1952, 1112}},
    };
    for (const Case& c : cases) {
        Annotation annotation = stroke(c.from, c.to, c.size, {{0, 0}, {0.5, 1}, {1, 0}});
        // Anchoring only matters together with a capture size. The last two cases share a box and
        // differ in this flag alone: half of 1440 px gives a bitmap 1472 wide, half of 1920 px
        // gives 1952.
        annotation.anchoredToContent = c.anchored;
        const auto raster = AnnotationRenderer::rasterizeDrawing(annotation, c.output, c.capture);
        ASSERT_TRUE(raster) << c.name;
        EXPECT_NEAR(raster->lineWidth, c.lineWidth, 1e-9) << c.name;
        EXPECT_NEAR(raster->margin, c.margin, 1e-9) << c.name;
        EXPECT_NEAR(raster->scale, c.scale, 1e-9) << c.name;
        EXPECT_EQ(raster->image.size(), c.bitmap) << c.name;
        // Rounding up must not push the longer side past 4096, which the 2160p case reaches
        // exactly.
        EXPECT_LE(std::max(raster->image.width(), raster->image.height()), 4096) << c.name;
    }
}

TEST(DrawingLayer, TheStrokeIsDrawnWhereItsPointsAreAndThePadFractionCoversTheMargin)
{
    // A horizontal stroke through the middle of a 192 × 108 px box.
    Annotation annotation = stroke({0.1, 0.1}, {0.2, 0.2}, 0.009, {{0, 0.5}, {0.5, 0.5}, {1, 0.5}});
    annotation.color = OrvelColor{0, 1, 0, 1};
    const auto raster = AnnotationRenderer::rasterizeDrawing(annotation, k1080, std::nullopt);
    ASSERT_TRUE(raster);
    // The margin as a share of each side of the box, so the two values differ on a box that is not
    // square. Whoever places the bitmap needs them to keep the stroke at its true position.
    EXPECT_NEAR(raster->padFraction.width(), 7.86 / 192, 1e-12);
    EXPECT_NEAR(raster->padFraction.height(), 7.86 / 108, 1e-12);
    const double k = raster->scale;
    // Takes output pixels counted from the bitmap's corner, margin included, and applies the scale
    // to reach the bitmap's pixel.
    const auto at = [&](double x, double y) { return rgbaAt(raster->image, int(x * k), int(y * k)); };
    // On the stroke (box x 96 → bitmap 7.86 + 96): green; the soft edge just outside the line: dark; above: clear.
    EXPECT_TRUE(looksLike(raster->image, int((7.86 + 96) * k), int((7.86 + 54) * k), QColor(0, 255, 0)));
    // 4.86 is half the line width, so this is 1 px outside the line. The edge there is dark, not
    // green, with an alpha near 102, which is 0.4 × 255.
    const auto edge = at(7.86 + 96, 7.86 + 54 + 4.86 + 1);
    EXPECT_EQ(edge[1], 0);
    EXPECT_NEAR(edge[3], 102, 10);
    // 34 px above the stroke, far beyond both the line and its soft edge.
    EXPECT_EQ(at(7.86 + 96, 7.86 + 20)[3], 0);
    // The round cap reaches beyond the last point by half the line width, inside the margin.
    EXPECT_GT(at(7.86 + 192 + 3, 7.86 + 54)[3], 200);
}

TEST(DrawingLayer, TooFewPointsOrNoOutputGiveNoLayer)
{
    EXPECT_FALSE(AnnotationRenderer::rasterizeDrawing(stroke({0.1, 0.1}, {0.2, 0.2}, 0.009, {{0.5, 0.5}}), k1080, {}));
    EXPECT_FALSE(AnnotationRenderer::rasterizeDrawing(stroke({0.1, 0.1}, {0.2, 0.2}, 0.009, {}), k1080, {}));
    // This stroke has two points, which is enough for a layer, so it is the output's zero width
    // that gives none.
    EXPECT_FALSE(AnnotationRenderer::rasterizeDrawing(
        stroke({0.1, 0.1}, {0.2, 0.2}, 0.009, {{0, 0}, {1, 1}}), QSizeF(0, 1080), {}));
    // The layer builder has to pass on the missing bitmap and not return a layer without a
    // texture.
    EXPECT_FALSE(AnnotationRenderer::makeDrawingLayer(
        stroke({0.1, 0.1}, {0.2, 0.2}, 0.009, {{0.5, 0.5}}), k1080, std::nullopt, device()));
}

// A stroke of far more points than any drawn by hand is drawn through an even selection of them: the layer is made,
// and its picture still runs from the first point to the last.
TEST(DrawingLayer, AStrokeOfVeryManyPointsIsDrawnThroughFewerOfThem)
{
    // Guards against a stroke that takes far too long, which would otherwise stall the whole run
    // and not fail.
    const test::Watchdog watchdog(120);
    std::vector<QPointF> points;
    const size_t count = 200000;
    for (size_t i = 0; i < count; ++i) {
        const double f = double(i) / double(count - 1);
        // About 64 waves across the box, with y kept between 0 and 1, so the path is long and
        // bends all the way.
        points.emplace_back(f, 0.5 + 0.5 * std::sin(f * 400));
    }
    const Annotation crafted = stroke({ 0.1, 0.1 }, { 0.9, 0.9 }, 0.009, points);
    const auto raster = AnnotationRenderer::rasterizeDrawing(crafted, k1080, {});
    ASSERT_TRUE(raster);
    const auto inked = [&](QPointF unit) {
        // From a point in the box to the bitmap: the box is 0.8 of the frame on both axes, the
        // margin comes before it, and the scale applies to the sum.
        const QPointF at
            = (QPointF(raster->margin, raster->margin) + QPointF(unit.x() * 0.8 * 1920, unit.y() * 0.8 * 1080))
            * raster->scale;
        return qAlpha(raster->image.pixel(at.toPoint())) > 0;
    };
    // A selection that skips points could easily lose the last one, so both ends are checked.
    EXPECT_TRUE(inked(points.front()));
    EXPECT_TRUE(inked(points.back()));
    EXPECT_TRUE(AnnotationRenderer::makeDrawingLayer(crafted, k1080, std::nullopt, device()));
}

// A stroke at the point cap that zig-zags across the whole frame would have its pen sweep the frame hundreds of
// times at full scale: it is drawn at a scale where the sweep stays within kMaxStrokeInk, still from its first
// point to its last and across the middle of the frame its smoothed path covers. A stroke drawn by hand keeps its
// full scale.
TEST(DrawingLayer, AZigZagAcrossTheFrameIsDrawnAtABoundedCost)
{
    std::vector<QPointF> points;
    // Each step crosses the full 1920 px but moves down only 0.27 px, much less than the 10.8 px
    // line. The crossings therefore merge into a filled area.
    for (int i = 0; i < 4000; ++i)
        points.emplace_back(i % 2 ? 1.0 : 0.0, i / 3999.0);
    const Annotation zigzag = stroke({ 0, 0 }, { 1, 1 }, 0.01, points);
    const auto raster = AnnotationRenderer::rasterizeDrawing(zigzag, k1080, {});
    ASSERT_TRUE(raster);
    double length = 0;
    // The path's length in output pixels, with x and y scaled separately because the box is not
    // square. It comes to roughly 3999 × 1920, or 7.7 million px.
    for (size_t i = 1; i < points.size(); ++i)
        length += std::hypot((points[i].x() - points[i - 1].x()) * 1920, (points[i].y() - points[i - 1].y()) * 1080);
    const double k = raster->scale;
    // The ink is the length times the width of the line with its soft edge. Both grow with the
    // scale, hence its square. The factor 1.0001 only absorbs rounding.
    EXPECT_LE(length * (raster->lineWidth + 3) * k * k, AnnotationRenderer::kMaxStrokeInk * 1.0001);
    const auto inked = [&](QPointF unit) {
        const QPointF at = (QPointF(raster->margin, raster->margin) + QPointF(unit.x() * 1920, unit.y() * 1080)) * k;
        // An alpha above 200 asks for solid paint, so a stroke thinned out by the smaller scale
        // would not pass.
        return qAlpha(raster->image.pixel(at.toPoint())) > 200;
    };
    const QPointF middle[] = { QPointF(0.5, 0.5), QPointF(0.3, 0.8), QPointF(0.7, 0.1) };
    for (const QPointF unit : { points.front(), points.back(), middle[0], middle[1], middle[2] })
        EXPECT_TRUE(inked(unit)) << unit.x() << ", " << unit.y();

    std::vector<QPointF> drawn;
    // Only 300 points and about 1.6 waves: the path is short enough that the ink limit does not
    // touch it. The 4096 limit would allow a scale of about 2.1 for this box, so the largest
    // drawing scale is what applies.
    for (int i = 0; i < 300; ++i)
        drawn.emplace_back(i / 299.0, 0.5 + 0.4 * std::sin(i / 30.0));
    const auto byHand = AnnotationRenderer::rasterizeDrawing(stroke({ 0, 0 }, { 1, 1 }, 0.01, drawn), k1080, {});
    ASSERT_TRUE(byHand);
    EXPECT_EQ(byHand->scale, AnnotationRenderer::kMaxDrawingScale);
}

TEST(DrawingLayer, ALayerKeepsTheBoxColourAndAnchoring)
{
    Annotation annotation = stroke({0.2, 0.1}, {0.3, 0.3}, 0.009, {{0, 0}, {1, 1}});
    annotation.anchoredToContent = false;
    // The capture size is given, but the annotation is not anchored, so the box is still measured
    // against the output: 0.1 × 1920 = 192 px for the pad fraction below.
    const auto layer = AnnotationRenderer::makeDrawingLayer(annotation, k1080, QSizeF(1920, 1080), device());
    ASSERT_TRUE(layer && layer->texture);
    EXPECT_EQ(layer->kind, AnnotationKind::freehand);
    EXPECT_EQ(layer->from, annotation.from);
    EXPECT_EQ(layer->to, annotation.to);
    EXPECT_EQ(layer->color, annotation.color);
    EXPECT_FALSE(layer->anchoredToContent);
    // The line is already part of the bitmap, so the layer carries no width of its own; a shape
    // layer, which has no bitmap, does.
    EXPECT_EQ(layer->strokeWidth, 0);
    EXPECT_TRUE(layer->unitRect.isNull());
    EXPECT_NEAR(layer->padFraction.width(), 7.86 / 192, 1e-12);
}

class ImageLayer : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }

    // The assets sit in a subfolder so that a test can place a file beside them, inside the
    // temporary folder but outside the assets.
    QString assets() const { return m_folder.filePath(QStringLiteral("assets")); }
    QString writeImage(const QString& name, QSize size, QColor colour)
    {
        // The folder is created on demand, and calling this again for a second image does no harm.
        QDir().mkpath(assets());
        const QString path = QDir(assets()).filePath(name);
        QImageWriter writer(path);
        EXPECT_TRUE(writer.write(filledImage(size, colour))) << writer.errorString().toStdString();
        return path;
    }

    QTemporaryDir m_folder;
};

TEST_F(ImageLayer, StillsBecomeOneTextureOfAtMost2400Pixels)
{
    struct Case {
        const char* name;
        QSize size;
        QSize texture;
    };
    // The longer side is brought down to 2400 with the proportions kept: 6000 × 4000 is scaled by
    // 0.4, and 1000 × 3000 by 0.8. The small picture is not enlarged.
    const Case cases[] = {
        {"photo.jpg", {6000, 4000}, {2400, 1600}},
        {"portrait.png", {1000, 3000}, {800, 2400}},
        {"small.png", {64, 32}, {64, 32}},
    };
    for (const Case& c : cases) {
        writeImage(QString::fromLatin1(c.name), c.size, QColor(200, 30, 30));
        const auto layer = AnnotationRenderer::makeImageLayer(image(QString::fromLatin1(c.name)), device(), assets());
        ASSERT_TRUE(layer && layer->texture) << c.name;
        EXPECT_EQ(layer->texture->size(), c.texture) << c.name;
        // Empty frame lists are what tells a still from an animation, which fills both.
        EXPECT_TRUE(layer->frames.empty()) << c.name;
        EXPECT_TRUE(layer->frameEnds.empty()) << c.name;
        EXPECT_EQ(layer->kind, AnnotationKind::image);
        EXPECT_EQ(layer->from, QPointF(0.1, 0.2));
        EXPECT_EQ(layer->to, QPointF(0.4, 0.6));
        EXPECT_TRUE(layer->anchoredToContent);
    }
}

TEST_F(ImageLayer, AnAnimatedGifBecomesOneTextureAFrame)
{
    QDir().mkpath(assets());
    writeGif(QDir(assets()).filePath("wave.gif"), QSize(40, 20), {{10, 5}, {128, 10}, {250, 20}});
    const auto layer = AnnotationRenderer::makeImageLayer(image("wave.gif"), device(), assets());
    ASSERT_TRUE(layer);
    ASSERT_EQ(layer->frames.size(), 3u);
    // The layer's texture is the first frame itself and not a further copy of it.
    EXPECT_EQ(layer->texture, layer->frames.front());
    ASSERT_EQ(layer->frameEnds.size(), 3u);
    // Running sums of the stored delays of 5, 10 and 20 hundredths.
    EXPECT_NEAR(layer->frameEnds[0], 0.05, 1e-9);
    EXPECT_NEAR(layer->frameEnds[1], 0.15, 1e-9);
    EXPECT_NEAR(layer->frameEnds[2], 0.35, 1e-9);
    EXPECT_EQ(layer->frames[1]->size(), QSize(40, 20));
}

TEST_F(ImageLayer, FilesThatCannotBeReadOrLieOutsideTheAssetsGiveNoLayer)
{
    writeImage("kept.png", {16, 16}, Qt::red);
    writeImage("deleted.png", {16, 16}, Qt::red);
    // The file is written and then removed, as when an asset disappears while its annotation
    // remains.
    ASSERT_TRUE(QFile::remove(QDir(assets()).filePath("deleted.png")));
    QImageWriter(m_folder.filePath("outside.png")).write(filledImage({16, 16}, Qt::red));
    // The link's own path lies inside the assets and only its target is outside, so comparing
    // names would not be enough to refuse it.
    QFile::link(m_folder.filePath("outside.png"), QDir(assets()).filePath("link.png"));
    QFile garbage(QDir(assets()).filePath("garbage.png"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("not a picture at all");
    garbage.close();
    QDir(assets()).mkdir("folder.png");
    // Opening a named pipe for reading waits until something writes to it. The loader has to
    // notice that this is no regular file before it opens it, or the test would hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(QDir(assets()).filePath("pipe.png")).constData(), 0600), 0);

    struct Case {
        std::optional<QString> asset;
        QString folder;
    };
    const Case cases[] = {
        {QStringLiteral("deleted.png"), assets()},
        {QStringLiteral("../outside.png"), assets()},
        {QStringLiteral("link.png"), assets()},
        {QStringLiteral("garbage.png"), assets()},
        {QStringLiteral("folder.png"), assets()},
        {QStringLiteral("pipe.png"), assets()},
        {QStringLiteral(""), assets()},
        {std::nullopt, assets()},
        {QStringLiteral("kept.png"), QString()},
    };
    for (const Case& c : cases) {
        Annotation annotation = image(QString());
        // Set separately because the helper takes a string and cannot express an annotation with
        // no asset at all.
        annotation.imageAsset = c.asset;
        EXPECT_FALSE(AnnotationRenderer::makeImageLayer(annotation, device(), c.folder))
            << c.asset.value_or("(none)").toStdString() << " in " << c.folder.toStdString();
    }
    // The counterpart to the last case: the same file loads once the folder is given, so it was
    // the empty folder that was refused and not the picture.
    EXPECT_TRUE(AnnotationRenderer::makeImageLayer(image("kept.png"), device(), assets()));
}

TEST(ShapeLayer, CarriesTheGeometryWithoutTexture)
{
    for (AnnotationKind kind : {AnnotationKind::rectangle, AnnotationKind::ellipse, AnnotationKind::arrow}) {
        Annotation annotation = Annotation::placed(kind, 4, 20);
        // The arrow is left unfilled, so the comparison of the flag below sees both values.
        annotation.filled = kind != AnnotationKind::arrow;
        annotation.anchoredToContent = false;
        // Shapes need no file, so an empty assets folder does not prevent the layer, unlike for
        // images.
        const auto layer = AnnotationRenderer::makeLayer(annotation, k1080, k1080, QString(), device());
        ASSERT_TRUE(layer);
        EXPECT_EQ(layer->kind, kind);
        // Placed with 4 and 20, the annotation runs from 3 to 6, and the layer takes over these
        // times.
        EXPECT_EQ(layer->start, 3);
        EXPECT_EQ(layer->end, 6);
        EXPECT_FALSE(layer->texture);
        EXPECT_TRUE(layer->frames.empty());
        EXPECT_EQ(layer->from, annotation.from);
        EXPECT_EQ(layer->to, annotation.to);
        EXPECT_EQ(layer->color, annotation.color);
        // The size is passed on as the stored fraction and not in pixels, since no bitmap fixes
        // the resolution of a shape.
        EXPECT_EQ(layer->strokeWidth, annotation.size);
        EXPECT_EQ(layer->filled, annotation.filled);
        EXPECT_FALSE(layer->anchoredToContent);
        EXPECT_TRUE(layer->unitRect.isNull());
        // With no bitmap there is no margin to make up for, so the pad fraction stays zero.
        EXPECT_TRUE(layer->padFraction.isNull());
    }
}
