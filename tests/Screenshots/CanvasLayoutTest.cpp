// The geometry of a screenshot canvas as a whole: what it must show (pictures and what its annotations cover),
// the rectangle it is drawn in, the size of an export and the fit of that rectangle into an output. A caption's
// reach is checked against the bitmap the annotation renderer really draws for it, in a pinned font.
#include "Screenshots/CanvasLayout.h"
#include "Render/AnnotationRenderer.h"
#include "Screenshots/ScreenshotCanvas.h"
#include "TestSupport/OverlayDrawing.h"
#include "TestSupport/Printers.h"
#include "TestSupport/Watchdog.h"

#include <QFontInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

using namespace tavrin;

namespace {

::testing::AssertionResult sameRect(const QRectF& actual, const QRectF& expected, double tolerance = 0)
{
    const bool close = std::abs(actual.x() - expected.x()) <= tolerance
        && std::abs(actual.y() - expected.y()) <= tolerance && std::abs(actual.width() - expected.width()) <= tolerance
        && std::abs(actual.height() - expected.height()) <= tolerance;
    if (close)
        return ::testing::AssertionSuccess();
    std::ostringstream text;
    text << "got ";
    PrintTo(actual, &text);
    text << ", expected ";
    PrintTo(expected, &text);
    return ::testing::AssertionFailure() << text.str();
}

::testing::AssertionResult inside(const QRectF& inner, const QRectF& outer)
{
    if (inner.left() >= outer.left() && inner.top() >= outer.top() && inner.right() <= outer.right()
        && inner.bottom() <= outer.bottom())
        return ::testing::AssertionSuccess();
    std::ostringstream text;
    PrintTo(inner, &text);
    text << " reaches out of ";
    PrintTo(outer, &text);
    return ::testing::AssertionFailure() << text.str();
}

CanvasImage picture(QRectF frame, QSizeF pixels = {})
{
    CanvasImage image;
    image.pixelSize = pixels.isEmpty() ? frame.size() : pixels;
    image.frame = frame;
    return image;
}

// A canvas of pictures placed as given (not arranged), with no padding unless a case sets one.
ScreenshotCanvas canvasOf(std::vector<QRectF> frames)
{
    ScreenshotCanvas canvas;
    canvas.render.padding = 0;
    for (const QRectF& frame : frames)
        canvas.images.push_back(picture(frame));
    return canvas;
}

Annotation shape(AnnotationKind kind, QPointF from, QPointF to, double size)
{
    Annotation annotation;
    annotation.kind = kind;
    annotation.from = from;
    annotation.to = to;
    annotation.size = size;
    annotation.end = 5;
    return annotation;
}

Annotation caption(const QString& text, QPointF at, std::optional<OrvelColor> backdrop, double size = 0.05)
{
    Annotation annotation = shape(AnnotationKind::text, at, at, size);
    annotation.text = text;
    annotation.backdrop = backdrop;
    return annotation;
}

const QRectF kEmptyPlane(0, 0, 1600, 1000);

} // namespace

// What a canvas must show, and the rectangle it is drawn in: padding, size presets and whole-numbered edges.
TEST(CanvasRect, FollowsExtentPaddingAndPreset)
{
    ScreenshotCanvas empty;
    EXPECT_FALSE(empty.extent());
    EXPECT_TRUE(sameRect(CanvasLayout::canvasRect(empty), { -96, -96, 1792, 1192 })); // new-canvas padding 0.08

    struct Case {
        const char* name;
        QRectF frame;
        double padding;
        CanvasSizePreset preset;
        QRectF expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        { "no padding", { 0, 0, 1000, 500 }, 0, CanvasSizePreset::fit, { 0, 0, 1000, 500 } },
        // Margins of p of the result's shorter side: 500 × 0.3 / 0.4 = 375.
        { "padding 0.3", { 0, 0, 1000, 500 }, 0.3, CanvasSizePreset::fit, { -375, -375, 1750, 1250 } },
        { "padding 0.5 acts as 0.3", { 0, 0, 1000, 500 }, 0.5, CanvasSizePreset::fit, { -375, -375, 1750, 1250 } },
        { "negative padding acts as 0", { 0, 0, 1000, 500 }, -0.2, CanvasSizePreset::fit, { 0, 0, 1000, 500 } },
        { "padding not a number acts as 0", { 0, 0, 1000, 500 }, nan, CanvasSizePreset::fit, { 0, 0, 1000, 500 } },
        { "fractional edges round outwards", { 0.5, 0.25, 99, 49.5 }, 0, CanvasSizePreset::fit, { 0, 0, 100, 50 } },
        { "square heightens about the centre", { 0, 0, 1000, 500 }, 0, CanvasSizePreset::square,
            { 0, -250, 1000, 1000 } },
        // 1000 / 0.5625 = 1777.78 high around y = 250: -638.89 … 1138.89.
        { "vertical heightens, then rounds outwards", { 0, 0, 1000, 500 }, 0, CanvasSizePreset::vertical,
            { 0, -639, 1000, 1778 } },
        { "wide widens a tall picture", { 0, 0, 500, 1000 }, 0, CanvasSizePreset::wide, { -639, 0, 1778, 1000 } },
        { "classic widens a square", { 100, 100, 300, 300 }, 0, CanvasSizePreset::classic, { 50, 100, 400, 300 } },
        { "portrait heightens a square", { 0, 0, 400, 400 }, 0, CanvasSizePreset::portrait, { 0, -50, 400, 500 } },
        // A flat picture: the shape is judged by its width alone, so it is heightened, not left flat.
        { "flat picture", { 0, 0, 100, 0 }, 0, CanvasSizePreset::square, { 0, -50, 100, 100 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenshotCanvas canvas = canvasOf({ c.frame });
        canvas.render.padding = c.padding;
        canvas.sizePreset = c.preset;
        EXPECT_TRUE(sameRect(CanvasLayout::canvasRect(canvas), c.expected));
    }
}

TEST(CanvasExtent, CountsWhatTheCanvasShows)
{
    // Only annotations: measured together with the 1600 × 1000 plane. In the default annotation space
    // (-1600, -1000, 4800, 3000) a unit is 960 pixels; a line of 0.01 is 9.6, its margin 15.6.
    ScreenshotCanvas drawn;
    drawn.annotations = { shape(AnnotationKind::rectangle, { 0.5, 0.5 }, { 0.9, 0.6 }, 0.01) };
    EXPECT_TRUE(sameRect(*drawn.extent(), { 0, 0, 2720 + 15.6, 1000 }, 1e-9));
    drawn.render.padding = 0;
    EXPECT_TRUE(sameRect(CanvasLayout::canvasRect(drawn), { 0, 0, 2736, 1000 }));

    // A blur region never extends the canvas; the same shape drawn does.
    ScreenshotCanvas blurred = canvasOf({ { 0, 0, 400, 300 } });
    blurred.annotationSpace = { 0, 0, 1000, 1000 };
    blurred.annotations = { shape(AnnotationKind::rectangle, { 0.8, 0.8 }, { 0.9, 0.9 }, 0.01) };
    blurred.blurRegions.insert(blurred.annotations.front().id);
    EXPECT_TRUE(sameRect(*blurred.extent(), { 0, 0, 400, 300 }));
    blurred.blurRegions.clear();
    EXPECT_TRUE(sameRect(*blurred.extent(), { 0, 0, 900 + 8, 900 + 8 }, 1e-9));

    // Hidden pictures count for nothing; with every picture hidden and no annotation there is no extent.
    ScreenshotCanvas hidden = canvasOf({ { 0, 0, 400, 300 }, { 1000, 1000, 10, 10 } });
    hidden.images[1].isHidden = true;
    EXPECT_TRUE(sameRect(*hidden.extent(), { 0, 0, 400, 300 }));
    hidden.images[0].isHidden = true;
    EXPECT_FALSE(hidden.extent());
    EXPECT_TRUE(sameRect(CanvasLayout::canvasRect(hidden), kEmptyPlane));
}

// The picture being cropped counts whole; the others, and the same picture otherwise, by their visible part.
TEST(CanvasExtent, APictureBeingCroppedCountsWhole)
{
    ScreenshotCanvas canvas = canvasOf({ { 2000, 0, 100, 100 } });
    CanvasImage cropped = picture({ 0, 0, 1000, 500 });
    cropped.setCrop({ 0.5, 0.2, 0.5, 0.6 });
    ASSERT_TRUE(sameRect(cropped.frame, { 500, 100, 500, 300 }, 1e-9));
    canvas.images.push_back(cropped);

    EXPECT_TRUE(sameRect(*canvas.extent(), { 500, 0, 1600, 400 }, 1e-9));
    EXPECT_TRUE(sameRect(*canvas.extent(cropped.id), { 0, 0, 2100, 500 }, 1e-9));
    EXPECT_TRUE(sameRect(*canvas.extent(QUuid::createUuid()), { 500, 0, 1600, 400 }, 1e-9));
    EXPECT_TRUE(sameRect(CanvasLayout::canvasRect(canvas, cropped.id), { 0, 0, 2100, 500 }));
}

// The arrangement decides the extent: a grid of n has ceil(sqrt(n)) columns.
TEST(CanvasExtent, GridsFillRowsOfTheSquareRootRoundedUp)
{
    struct Case {
        int pictures;
        QSizeF extent; // 100 × 100 pictures, 4 pixels apart
    };
    const Case cases[] = { { 1, { 100, 100 } }, { 2, { 204, 100 } }, { 4, { 204, 204 } }, { 5, { 308, 204 } },
        { 9, { 308, 308 } }, { 10, { 412, 308 } } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pictures);
        ScreenshotCanvas canvas = canvasOf(std::vector<QRectF>(size_t(c.pictures), QRectF(50, 70, 100, 100)));
        canvas.arrangement = CanvasArrangement::grid;
        canvas.applyArrangement();
        EXPECT_TRUE(sameRect(*canvas.extent(), { QPointF(50, 70), c.extent }, 1e-9));
    }
}

// How far a drawn shape reaches past the box of its end points, in canvas pixels: its line width for outlines
// and strokes, 3.6 line widths for arrow heads, nothing for pictures (numbered steps), and 6 more for every kind.
TEST(AnnotationReach, ShapesReachTheirMarginPastTheirBox)
{
    ScreenshotCanvas canvas;
    canvas.annotationSpace = { -100, 200, 500, 1000 }; // a unit of 100 pixels
    struct Case {
        AnnotationKind kind;
        double margin; // with a line of 0.1 units: 10 pixels
    };
    const Case cases[] = { { AnnotationKind::rectangle, 16 }, { AnnotationKind::ellipse, 16 },
        { AnnotationKind::freehand, 16 }, { AnnotationKind::arrow, 42 }, { AnnotationKind::image, 6 } };
    // From (0.4, 0.15) to (0.3, 0.1), any corner order: the box (50, 300, 50, 50).
    for (const Case& c : cases) {
        SCOPED_TRACE(toString(c.kind).toStdString());
        const Annotation a = shape(c.kind, { 0.4, 0.15 }, { 0.3, 0.1 }, 0.1);
        const double m = c.margin;
        EXPECT_TRUE(sameRect(canvas.reach(a), { 50 - m, 300 - m, 50 + 2 * m, 50 + 2 * m }, 1e-9));
    }
    // A numbered step badge on a canvas: a picture annotation, 6 pixels past its box whatever its size says.
    const Annotation badge = shape(AnnotationKind::image, { 0.2, 0.2 }, { 0.3, 0.25 }, 5);
    EXPECT_TRUE(sameRect(canvas.reach(badge), { 0 - 6, 400 - 6, 50 + 12, 50 + 12 }, 1e-9));
}

class CaptionReach : public ::testing::Test {
protected:
    void SetUp() override
    {
        overlaytest::pinTestFont();
        ASSERT_EQ(QFontInfo(AnnotationRenderer::textFont(36)).family(), QStringLiteral("DejaVu Sans"));
    }
};

// The text box: measured lines plus the renderer's padding, centred on the caption's point, grown by 0.4 of the
// font size; the font is a fifth of the annotation space's width times the size, at least 4 pixels.
TEST_F(CaptionReach, IsTheRenderersBoxAroundTheCaptionsPoint)
{
    ScreenshotCanvas canvas = canvasOf({ { 0, 0, 1000, 600 } });
    canvas.annotationSpace = { 0, 0, 1000, 1000 }; // a unit of 200 pixels
    const QPointF at(0.5, 0.25); // (500, 250)

    struct Case {
        const char* name;
        QString text;
        bool backdrop;
        double size;
        double fontSize;
    };
    const Case cases[] = {
        { "boxed", QStringLiteral("Boxed"), true, 0.1, 20 },
        { "shadowed", QStringLiteral("Boxed"), false, 0.1, 20 },
        { "tiny text is measured at 4 pixels", QStringLiteral("Tiny"), true, 0.001, 4 },
        { "empty text is measured as a blank", QString(), true, 0.1, 20 },
        { "two lines", QStringLiteral("First line\nsecond"), false, 0.1, 20 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Annotation a
            = caption(c.text, at, c.backdrop ? std::optional(OrvelColor { 0, 0, 0, 1 }) : std::nullopt, c.size);
        const double f = c.fontSize;
        const QSizeF lines = AnnotationRenderer::measureText(c.text.isEmpty() ? QStringLiteral(" ") : c.text, f, 820);
        ASSERT_GT(lines.width(), 0);
        ASSERT_GT(lines.height(), f);
        const QSizeF pad = c.backdrop ? QSizeF(0.58 * f, 0.34 * f) : QSizeF(0.22 * f, 0.18 * f);
        const double w = lines.width() + 2 * pad.width() + 0.8 * f;
        const double h = lines.height() + 2 * pad.height() + 0.8 * f;
        EXPECT_TRUE(sameRect(canvas.reach(a), { 500 - w / 2, 250 - h / 2, w, h }, 1e-9));
    }
}

// Long captions wrap within 0.82 of the pictures' width (of 1600 without a visible picture), but never narrower
// than four times the font size.
TEST_F(CaptionReach, WrapsWithinTheContentWidth)
{
    const QString sentence = QStringLiteral("A caption long enough that it has to wrap onto several lines on every "
                                            "canvas of this test, whatever its pictures are");
    struct Case {
        const char* name;
        std::vector<QRectF> frames;
        double wrapWidth;
    };
    const Case cases[] = {
        { "two pictures", { { 0, 0, 500, 300 }, { 700, 0, 300, 300 } }, 820 },
        { "no visible picture", {}, 1312 },
        { "a narrow picture", { { 0, 0, 100, 900 } }, 4 * 40 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenshotCanvas canvas = canvasOf(c.frames);
        canvas.annotationSpace = { 0, 0, 2000, 2000 }; // a unit of 400 pixels: 0.1 is a font of 40
        const Annotation a = caption(sentence, { 0.5, 0.5 }, std::nullopt, 0.1);
        const QSizeF lines = AnnotationRenderer::measureText(sentence, 40, c.wrapWidth);
        ASSERT_LE(lines.width(), c.wrapWidth);
        ASSERT_GT(lines.height(), 2 * 40); // it did wrap
        const QRectF reach = canvas.reach(a);
        EXPECT_NEAR(reach.width(), lines.width() + 2 * 0.22 * 40 + 0.8 * 40, 1e-9);
        EXPECT_NEAR(reach.height(), lines.height() + 2 * 0.18 * 40 + 0.8 * 40, 1e-9);
    }
}

// The measure stands for the drawing: a caption's reach, mapped into an export of its canvas, holds the whole
// bitmap the annotation renderer makes for it, placed as the canvas draws captions (centred on their point).
TEST_F(CaptionReach, HoldsTheBitmapTheRendererDraws)
{
    const std::optional<OrvelColor> box = OrvelColor { 0.1, 0.1, 0.1, 0.8 };
    const QString paragraph = QStringLiteral("Click Settings, then Privacy, and turn on the permission that the "
                                             "recorder asks for before it can see the screen at all");
    struct Case {
        const char* name;
        QString text;
        std::optional<OrvelColor> backdrop;
        QPointF at; // unit coordinates of the annotation space
        double padding;
    };
    const Case cases[] = {
        { "a word on a box", QStringLiteral("Here"), box, { 0.5, 0.5 }, 0.08 },
        { "a shadowed word", QStringLiteral("Here"), std::nullopt, { 0.5, 0.5 }, 0.08 },
        { "lines broken by hand", QStringLiteral("First\nthe second, longer line\nthird"), box, { 0.45, 0.55 }, 0.08 },
        { "a wrapped paragraph", paragraph, box, { 0.5, 0.5 }, 0 },
        { "a shadowed paragraph", paragraph, std::nullopt, { 0.5, 0.45 }, 0 },
        { "a word beside the picture, widening the canvas", QStringLiteral("Outside"), box, { 0.2, 0.3 }, 0 },
        { "descenders on the last line", QStringLiteral("jumpy\nqueuing gyp"), std::nullopt, { 0.6, 0.62 }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenshotCanvas canvas;
        canvas.render.padding = c.padding;
        canvas.add(picture({ 0, 0, 1200, 800 })); // the annotation space becomes 3600 square: a unit of 720
        const Annotation a = caption(c.text, c.at, c.backdrop, 0.05); // a font of 36 pixels
        canvas.annotations.push_back(a);

        const QRectF rect = CanvasLayout::canvasRect(canvas);
        const CanvasLayout layout(rect, QSizeF(CanvasLayout::exportSize(rect, 1, 8192)));
        const QSizeF out = layout.outputSize();

        // The caption as the canvas hands it to the renderer: its size a fraction of the output height, centred on
        // its point.
        const QRectF& space = canvas.annotationSpace;
        Annotation drawn = a;
        drawn.size = layout.scale() * a.size * space.width() / 5 / out.height();
        drawn.anchor = TextAnchor::center;
        drawn.placedFreely = false;
        drawn.from = drawn.to = QPointF(0, 0);
        const auto raster = AnnotationRenderer::rasterizeText(drawn, out);
        ASSERT_TRUE(raster);
        EXPECT_NEAR(raster->fontSize, 36, 1e-9);
        const QPointF centre = layout.toOutput(
            QPointF(space.left() + a.from.x() * space.width(), space.top() + a.from.y() * space.height()));
        const QSizeF size(raster->unitRect.width() * out.width(), raster->unitRect.height() * out.height());
        const QRectF bitmap(centre - QPointF(size.width() / 2, size.height() / 2), size);

        // What was drawn: the pixels the bitmap covers.
        const QImage& image = raster->image;
        int left = image.width();
        int top = image.height();
        int right = -1;
        int bottom = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qAlpha(image.pixel(x, y)) == 0)
                    continue;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        ASSERT_GE(right, 0) << "nothing drawn";
        const QRectF ink(bitmap.left() + left, bitmap.top() + top, right - left + 1, bottom - top + 1);

        const QRectF reach = layout.toOutput(canvas.reach(a));
        EXPECT_TRUE(inside(ink, reach));
        EXPECT_TRUE(inside(bitmap, reach));
        // Close, not loose: the reach is the bitmap grown by 0.4 of the font size, give or take the bitmap's
        // whole-pixel rounding.
        EXPECT_NEAR(reach.width(), bitmap.width() + 0.8 * 36, 1.01) << "drawn " << bitmap.width();
        EXPECT_NEAR(reach.height(), bitmap.height() + 0.8 * 36, 1.01) << "drawn " << bitmap.height();
        // And the canvas shows all of it.
        EXPECT_TRUE(inside(bitmap, QRectF(QPointF(0, 0), out)));
    }
}

// Captions no real canvas holds, as a crafted canvas file may: a gigantic font is measured as it is, and a text
// the renderer would not draw (longer than it takes) reaches only as far as an empty caption, without being set.
TEST_F(CaptionReach, CraftedCaptionsStayBounded)
{
    const test::Watchdog watchdog(120);
    ScreenshotCanvas canvas = canvasOf({ { 0, 0, 1000, 600 } });
    canvas.annotationSpace = { 0, 0, 1000, 1000 }; // a unit of 200 pixels
    const QRectF blank = canvas.reach(caption(QString(), { 0.5, 0.5 }, std::nullopt));
    const int longest = AnnotationRenderer::kMaxTextLength;
    struct Case {
        const char* name;
        QString text;
        double size;
        bool likeBlank;
    };
    const Case cases[] = {
        { "a font of 2e11 pixels", QStringLiteral("Hi"), 1e9, false },
        { "the longest text drawn", QString(longest, QLatin1Char('x')), 0.05, false },
        { "one character more", QString(longest + 1, QLatin1Char('x')), 0.05, true },
        { "a megabyte of words", QStringLiteral("word ").repeated(200'000), 0.05, true },
        { "blanks around the longest text", QString(longest, QLatin1Char('x')) + QString(100, QLatin1Char(' ')), 0.05,
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRectF reach = canvas.reach(caption(c.text, { 0.5, 0.5 }, std::nullopt, c.size));
        ASSERT_TRUE(std::isfinite(reach.width()) && std::isfinite(reach.height()));
        if (c.likeBlank)
            EXPECT_TRUE(sameRect(reach, blank));
        else
            EXPECT_GT(reach.height(), 2 * blank.height());
    }
}

TEST(CanvasExportSize, ScalesRoundsAndKeepsTwoPixels)
{
    struct Case {
        QRectF rect;
        double scale;
        int maxDimension;
        QSize expected;
    };
    const Case cases[] = {
        { { 0, 0, 10000, 5000 }, 1, 8192, { 8192, 4096 } },
        { { -96, -96, 1792, 1192 }, 1, 8192, { 1792, 1192 } },
        { { 0, 0, 1792, 1192 }, 1, 720, { 720, 479 } }, // 478.93
        { { 0, 0, 1, 1 }, 1, 8192, { 2, 2 } },
        { { 0, 0, 100.5, 40.49 }, 1, 8192, { 101, 40 } }, // halves away from zero
        { { 0, 0, 100, 50 }, 2.5, 8192, { 250, 125 } },
        { { 0, 0, 0, 0 }, 1, 8192, { 2, 2 } },
        { { 0, 0, 100, 100 }, std::numeric_limits<double>::quiet_NaN(), 8192, { 2, 2 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.rect) + " at " + std::to_string(c.scale));
        EXPECT_EQ(CanvasLayout::exportSize(c.rect, c.scale, c.maxDimension), c.expected);
    }
}

TEST(CanvasLayoutFit, CentresTheRectangleKeepingItsShape)
{
    struct Case {
        const char* name;
        QRectF rect;
        QSizeF output;
        double scale;
        QPointF offset;
    };
    const Case cases[] = {
        { "same shape", { -96, -96, 1792, 1192 }, { 896, 596 }, 0.5, { 48, 48 } },
        { "wider output shows more across", { -96, -96, 1792, 1192 }, { 1000, 596 }, 0.5, { 100, 48 } },
        { "taller output shows more down", { 0, 0, 200, 100 }, { 400, 400 }, 2, { 0, 100 } },
        // A side of at most 1 counts as 1: no division by zero, no infinite scale.
        { "no width", { 10, 20, 0, 100 }, { 200, 100 }, 1, { 90, -20 } },
        { "a point", { 5, 5, 0, 0 }, { 100, 50 }, 50, { -200, -225 } },
        { "no output", { 0, 0, 200, 100 }, { 0, 0 }, 0, { 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CanvasLayout layout(c.rect, c.output);
        EXPECT_EQ(layout.scale(), c.scale);
        EXPECT_EQ(layout.offset(), c.offset);
        EXPECT_TRUE(std::isfinite(layout.toCanvas({ 10, 10 }).x()));
        if (c.scale > 0) {
            const QPointF p(123.25, -7.5);
            EXPECT_EQ(layout.toCanvas(layout.toOutput(p)), p);
            EXPECT_TRUE(sameRect(layout.toOutput(c.rect),
                { c.rect.left() * c.scale + c.offset.x(), c.rect.top() * c.scale + c.offset.y(),
                    c.rect.width() * c.scale, c.rect.height() * c.scale }));
        }
    }
    // The fitted rectangle of a same-shape output fills it.
    const CanvasLayout fitted({ -96, -96, 1792, 1192 }, { 896, 596 });
    EXPECT_TRUE(sameRect(fitted.toOutput(fitted.canvasRect()), { 0, 0, 896, 596 }));
}

TEST(CanvasLayoutFit, EqualityIsExact)
{
    const CanvasLayout a({ 100, 0, 200, 100 }, { 400, 200 });
    EXPECT_EQ(a, CanvasLayout({ 100, 0, 200, 100 }, { 400, 200 }));
    // Differences Qt's fuzzy comparisons of rectangles and sizes do not see.
    EXPECT_FALSE(a == CanvasLayout({ 100, 0, 200, 100 }, { 400 + 1e-10, 200 }));
    EXPECT_FALSE(a == CanvasLayout({ 100 + 1e-11, 0, 200, 100 }, { 400, 200 }));
}
