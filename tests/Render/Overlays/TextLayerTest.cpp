// Text annotations rasterised for an output size: font size, padding, wrapping, line height, placement. The
// geometry is checked, not the glyphs (metrics differ between fonts and platforms); the font is pinned.
#include "TestSupport/OverlayDrawing.h"

#include "Render/AnnotationRenderer.h"
#include "TestSupport/Watchdog.h"

#include <cmath>

using namespace tavrin;
using namespace tavrin::overlaytest;

namespace
{

// Captions are turned into bitmaps and layers, and the results are measured. The fixture pins the
// font before each test and builds annotations that last from 0 to 5 s. Most tests call
// rasterizeText, which yields the image, the text's size without padding, the font size used and
// the unit rectangle on the output; one feeds a made-up size straight to unitRect, and others
// follow the result into makeTextLayer. Expected sizes are derived from the font size or the
// measured text, so they don't depend on the width of particular glyphs.
const QSizeF k1080(1920, 1080);

class TextLayer : public ::testing::Test
{
protected:
    void SetUp() override { pinTestFont(); }

    // Passing std::nullopt as the backdrop selects the other look, a soft shadow with narrower
    // padding; leaving it out gives a translucent black box.
    static Annotation text(const QString& words, std::optional<OrvelColor> backdrop = OrvelColor{0, 0, 0, 0.62})
    {
        Annotation annotation;
        annotation.text = words;
        annotation.backdrop = backdrop;
        annotation.start = 0;
        annotation.end = 5;
        return annotation;
    }
};

} // namespace

TEST_F(TextLayer, FontSizeFollowsTheOutputHeightWithAFloorOfEight)
{
    struct Case {
        double size;
        double height;
        double fontSize;
    };
    // The font size is the annotation's size times the output height: 0.055 × 1080 = 59.4. The
    // second and fourth rows come to 1.08 and 2 px, and are raised to 8.
    const Case cases[] = {{0.055, 1080, 59.4}, {0.001, 1080, 8}, {0.055, 720, 39.6}, {0.02, 100, 8}};
    for (const Case& c : cases) {
        Annotation annotation = text("Hello");
        annotation.size = c.size;
        const auto raster = AnnotationRenderer::rasterizeText(annotation, QSizeF(c.height * 16 / 9, c.height));
        ASSERT_TRUE(raster) << c.size;
        EXPECT_NEAR(raster->fontSize, c.fontSize, 1e-9) << c.size << " at " << c.height;
        // The text really is set at that size: a line is somewhat taller than the font size.
        EXPECT_GT(raster->textSize.height(), c.fontSize) << c.size;
        EXPECT_LT(raster->textSize.height(), c.fontSize * 1.6) << c.size;
    }
}

// Texts no real annotation holds: a font above the output's height is set at that height, and a text too long,
// or whose lines would stand far taller than the frame, gives no layer, without setting every line first.
TEST_F(TextLayer, CraftedTextsAreBounded)
{
    // Held until the test returns, so it covers all the cases below.
    const test::Watchdog watchdog(120);
    const QString sentence
        = QStringLiteral("Every file read from a bundle must be a regular file within a size limit "
                         "fitting its kind, or it is refused with the loader's sentence: a FIFO, "
                         "a device or a link to one never blocks or exhausts the memory at all, not once, "
                         "not ever, not today");
    // The cases rely on this length: repeated 20 times the sentence has 4860 characters, more than
    // the 4000 that are still accepted further down.
    ASSERT_EQ(sentence.size(), 243);
    struct Case {
        QString words;
        double size;
        std::optional<double> fontSize; // absent: no layer
    };
    // The sentence is fine at 59.4 px but refused at size 2, where its wrapped lines would be far
    // too tall together. The rows of x separate the limit on length from the one on height: at 8
    // px even 6000 letters fill only a few hundred pixels, so only their number can refuse them.
    const Case cases[] = {
        { QStringLiteral("Hi"), 2, 1080 },
        { QStringLiteral("Hi"), 1e6, 1080 },
        { sentence, 2, std::nullopt },
        { sentence, 0.055, 59.4 },
        { sentence.repeated(20), 0.055, std::nullopt },
        { QString(4000, QLatin1Char('x')), 0.001, 8 },
        { QString(6000, QLatin1Char('x')), 0.001, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.size());
        SCOPED_TRACE(c.size);
        Annotation annotation = text(c.words, std::nullopt);
        annotation.size = c.size;
        const auto raster = AnnotationRenderer::rasterizeText(annotation, k1080);
        // Stops the test on a mismatch, so the expected font size can be read below whenever there
        // is a raster.
        ASSERT_EQ(raster.has_value(), c.fontSize.has_value());
        if (raster) {
            EXPECT_NEAR(raster->fontSize, *c.fontSize, 1e-9);
            // This bounds the whole bitmap, padding included, at twice the output height.
            EXPECT_LE(raster->image.height(), 2 * 1080);
        }
    }
}

TEST_F(TextLayer, NothingToDrawGivesNoLayer)
{
    // Words made only of spaces, tabs and line breaks count as empty, because the text is trimmed
    // before it is set.
    EXPECT_FALSE(AnnotationRenderer::rasterizeText(text("   \n\t  "), k1080));
    EXPECT_FALSE(AnnotationRenderer::rasterizeText(text(""), k1080));
    EXPECT_FALSE(AnnotationRenderer::rasterizeText(text("Hi"), QSizeF(1920, 0)));
    // makeTextLayer passes the missing raster on as a missing layer, so callers must check its
    // result before use.
    EXPECT_FALSE(AnnotationRenderer::makeTextLayer(text("  "), k1080, device()));
}

TEST_F(TextLayer, PaddingDependsOnTheBackdrop)
{
    const auto boxed = AnnotationRenderer::rasterizeText(text("  Padding  "), k1080);
    const auto shadowed = AnnotationRenderer::rasterizeText(text("Padding", std::nullopt), k1080);
    ASSERT_TRUE(boxed && shadowed);
    const double fs = 59.4;
    EXPECT_EQ(boxed->textSize, shadowed->textSize); // trimmed: the same words either way
    // Padding is a share of the font size on each side, and rounding up happens once, after text
    // and padding are added. For the box that adds 2 × 0.58 × 59.4 = 68.9 px to the width, for the
    // shadow below 2 × 0.22 × 59.4 = 26.1 px.
    EXPECT_EQ(boxed->image.width(), int(std::ceil(boxed->textSize.width() + 2 * 0.58 * fs)));
    EXPECT_EQ(boxed->image.height(), int(std::ceil(boxed->textSize.height() + 2 * 0.34 * fs)));
    EXPECT_EQ(shadowed->image.width(), int(std::ceil(shadowed->textSize.width() + 2 * 0.22 * fs)));
    EXPECT_EQ(shadowed->image.height(), int(std::ceil(shadowed->textSize.height() + 2 * 0.18 * fs)));
    EXPECT_GT(boxed->image.width(), shadowed->image.width());
    EXPECT_GT(boxed->image.height(), shadowed->image.height());
}

TEST_F(TextLayer, LongTextWrapsWithinEightyTwoPercentOfTheWidth)
{
    const auto one = AnnotationRenderer::rasterizeText(text("Word"), k1080);
    const auto two = AnnotationRenderer::rasterizeText(text("Word\nWord"), k1080);
    const QString sentence = QStringLiteral("This caption is long enough that it has to wrap onto more lines than one "
                                            "at this size, which is what happens to spoken sentences");
    const auto wrapped = AnnotationRenderer::rasterizeText(text(sentence), k1080);
    const auto unbroken = AnnotationRenderer::rasterizeText(text(QString(120, QLatin1Char('W'))), k1080);
    ASSERT_TRUE(one && two && wrapped && unbroken);

    // Lines are 1.08 times the font's natural height: n lines are n times one line.
    EXPECT_NEAR(two->textSize.height(), 2 * one->textSize.height(), 0.01);
    // The limit is 1920 × 0.82 = 1574.4 px. The lower bound on the next line makes sure that lines
    // are filled before they break, not cut short.
    EXPECT_LE(wrapped->textSize.width(), 1920 * 0.82);
    EXPECT_GT(wrapped->textSize.width(), 1920 * 0.5);
    // Just under 3, to leave room for rounding: the sentence must take at least three lines.
    EXPECT_GE(wrapped->textSize.height(), 2.9 * one->textSize.height());
    // A word longer than the line breaks inside the word rather than overflowing.
    EXPECT_LE(unbroken->textSize.width(), 1920 * 0.82);
    EXPECT_GT(unbroken->textSize.height(), 1.9 * one->textSize.height());
}

TEST_F(TextLayer, AnchoredPlacementKeepsAMarginOfFivePercentOfTheHeight)
{
    struct Case {
        TextAnchor anchor;
        QRectF expected; // pixels, for a 400 × 100 text on 1920 × 1080
    };
    // The margin is 0.05 × 1080 = 54 px on both axes, taken from the height even for the sides. So
    // trailing gives x = 1920 − 54 − 400 = 1466, a bottom anchor y = 1080 − 54 − 100 = 926, and
    // the middle row y = (1080 − 100) / 2 = 490.
    const Case cases[] = {
        {TextAnchor::topLeading, {54, 54, 400, 100}},
        {TextAnchor::top, {760, 54, 400, 100}},
        {TextAnchor::trailing, {1466, 490, 400, 100}},
        {TextAnchor::center, {760, 490, 400, 100}},
        {TextAnchor::bottom, {760, 926, 400, 100}},
        {TextAnchor::bottomTrailing, {1466, 926, 400, 100}},
    };
    for (const Case& c : cases) {
        const QRectF unit = AnnotationRenderer::unitRect(QSizeF(400, 100), c.anchor, k1080);
        EXPECT_NEAR(unit.x() * 1920, c.expected.x(), 1e-9) << toString(c.anchor).toStdString();
        EXPECT_NEAR(unit.y() * 1080, c.expected.y(), 1e-9) << toString(c.anchor).toStdString();
        EXPECT_NEAR(unit.width() * 1920, 400, 1e-9);
        EXPECT_NEAR(unit.height() * 1080, 100, 1e-9);
    }
    // Wider than the safe area: not clamped, it reaches past the margin equally on both sides.
    const QRectF wide = AnnotationRenderer::unitRect(QSizeF(1900, 100), TextAnchor::top, k1080);
    // The safe area is 1920 − 2 × 54 = 1812 px wide; the 1900 px text stays centred instead, (1920
    // − 1900) / 2 = 10.
    EXPECT_NEAR(wide.x() * 1920, 10, 1e-9);
}

TEST_F(TextLayer, ACaptionAtTheBottomIsCentredWithItsBottomEdge54PixelsUp)
{
    Annotation caption = text("A caption at the bottom");
    caption.anchor = TextAnchor::bottom;
    const auto raster = AnnotationRenderer::rasterizeText(caption, k1080);
    ASSERT_TRUE(raster);
    const QRectF& unit = raster->unitRect;
    EXPECT_NEAR(unit.center().x() * 1920, 960, 1e-6);
    EXPECT_NEAR(unit.bottom() * 1080, 1080 - 54, 1e-6);
    // The rectangle is measured from the finished bitmap, padding and rounding included, so each
    // bitmap pixel covers one output pixel. Measuring from the bare text would scale the image.
    EXPECT_NEAR(unit.width() * 1920, raster->image.width(), 1e-6);
    EXPECT_NEAR(unit.height() * 1080, raster->image.height(), 1e-6);
}

TEST_F(TextLayer, FreelyPlacedTextIsCentredOnItsPointAndKeptInsideTheFrame)
{
    struct Case {
        QPointF from;
        const char* where;
    };
    const Case cases[] = {{{0, 0}, "top-left corner"}, {{1, 1}, "bottom-right corner"}, {{0.5, 0.4}, "inside"}};
    for (const Case& c : cases) {
        Annotation free = text("Placed by hand");
        free.placedFreely = true;
        free.from = c.from;
        const auto raster = AnnotationRenderer::rasterizeText(free, k1080);
        ASSERT_TRUE(raster);
        const QRectF& unit = raster->unitRect;
        const double w = raster->image.width() / 1920.0;
        const double h = raster->image.height() / 1080.0;
        // The point is the text's centre, so half the size is taken off before clamping. At (0, 0)
        // that gives −w / 2, raised to 0; at (1, 1) it gives 1 − w / 2, lowered to 1 − w. The
        // words must be narrower than the frame, since std::clamp needs its lower bound not to
        // exceed the upper one.
        const QPointF expected(std::clamp(c.from.x() - w / 2, 0.0, 1 - w), std::clamp(c.from.y() - h / 2, 0.0, 1 - h));
        EXPECT_NEAR(unit.x(), expected.x(), 1e-12) << c.where;
        EXPECT_NEAR(unit.y(), expected.y(), 1e-12) << c.where;
    }
    Annotation corner = text("Corner");
    corner.placedFreely = true;
    corner.from = QPointF(0, 0);
    EXPECT_EQ(AnnotationRenderer::rasterizeText(corner, k1080)->unitRect.topLeft(), QPointF(0, 0));
}

TEST_F(TextLayer, TheBitmapShowsTheBackdropBoxOrTheShadow)
{
    // Pure blue and pure red share no channel, so box and letters can be told apart pixel by
    // pixel.
    Annotation boxed = text("Box", OrvelColor{0, 0, 1, 1});
    boxed.color = OrvelColor{1, 0, 0, 1};
    const auto box = AnnotationRenderer::rasterizeText(boxed, k1080);
    ASSERT_TRUE(box);
    const QImage& image = box->image;
    // The box fills the middle of the left padding; its rounded corners leave the very corner clear.
    EXPECT_TRUE(looksLike(image, 10, image.height() / 2, QColor(0, 0, 255)));
    EXPECT_EQ(rgbaAt(image, 0, 0)[3], 0);
    // Some pixels are the text's red, on top of the box.
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            red += rgbaAt(image, x, y)[0] > 240 && rgbaAt(image, x, y)[2] < 15;
    EXPECT_GT(red, 100);

    Annotation plain = text("Shadow", std::nullopt);
    const auto shadowed = AnnotationRenderer::rasterizeText(plain, k1080);
    ASSERT_TRUE(shadowed);
    // Below the white letters, the soft shadow: dark, partly transparent pixels.
    int soft = 0;
    for (int y = 0; y < shadowed->image.height(); ++y) {
        for (int x = 0; x < shadowed->image.width(); ++x) {
            const auto p = rgbaAt(shadowed->image, x, y);
            // The alpha range skips nearly clear and nearly solid pixels, and the low red value
            // skips the white letters themselves.
            soft += p[3] > 10 && p[3] < 200 && p[0] < 20;
        }
    }
    EXPECT_GT(soft, 200);
}

TEST_F(TextLayer, ALayerCarriesTheTextureAndThePlacement)
{
    Annotation caption = text("Layer");
    caption.anchor = TextAnchor::bottom;
    caption.color = OrvelColor{1, 0, 0, 1};
    caption.start = 2;
    caption.end = 4;
    const auto layer = AnnotationRenderer::makeTextLayer(caption, k1080, device());
    // Rasterised a second time from the same caption, to give the layer's texture size and
    // placement something to be compared with.
    const auto raster = AnnotationRenderer::rasterizeText(caption, k1080);
    ASSERT_TRUE(layer && raster && layer->texture);
    EXPECT_EQ(layer->id, caption.id);
    EXPECT_EQ(layer->kind, AnnotationKind::text);
    EXPECT_EQ(layer->start, 2);
    EXPECT_EQ(layer->end, 4);
    EXPECT_EQ(layer->appearance, caption.appearance());
    EXPECT_EQ(layer->texture->size(), raster->image.size());
    EXPECT_EQ(layer->unitRect, raster->unitRect);
    // The caption's red is already in the bitmap, so the layer's own colour is plain white and not
    // the caption's.
    EXPECT_EQ(layer->color, (OrvelColor{1, 1, 1, 1}));
    // Unanchored, the caption is placed on the output rather than the capture, so the zoom and the
    // plate's edge leave it alone.
    EXPECT_FALSE(layer->anchoredToContent);
    EXPECT_TRUE(layer->frames.empty());
}
