// The shaders of the overlay and canvas steps, drawn straight from their records: shapes, the watermark and
// screenshot canvas pictures.
#include "RenderTestKit.h"

#include "Platform/Gpu/GpuDevice.h"
#include "Platform/Gpu/RenderPass.h"
#include "Platform/Gpu/RenderTarget.h"
#include "Render/CompositorUniforms.h"

#include <QPainter>

#include <numbers>

using namespace tavrin;
using namespace tavrin::rendertest;
using Pipeline = Compositor::Pipeline;

namespace
{

// Probes compare bytes in blue, green, red, alpha order, with colour already multiplied by alpha.
// Red at half opacity therefore reads {0, 0, 128, 128}, and not 255 with alpha 128.
const std::array<int, 4> kClear{0, 0, 0, 0};
const std::array<int, 4> kRed{0, 0, 255, 255};
const OrvelColor kRedColour{1, 0, 0, 1};

// One draw of a pipeline with a record (and optionally a texture and a second record) into a cleared target.
QImage draw(Pipeline pipeline, std::span<const float> record, QSize size, const Texture* texture = nullptr,
    std::span<const float> second = {})
{
    // The target has exactly the requested size, so a probe's coordinates are the same pixels that
    // the record's geometry is given in.
    auto target = RenderTarget::create(compositor().device(), size);
    // The pass lives inside the lambda and is destroyed when it returns, so the drawing is
    // finished with before the target is read back below.
    compositor().device().run([&] {
        RenderPass pass(*target);
        pass.setProgram(compositor().pipeline(pipeline));
        pass.setRows(record);
        // Only the canvas picture passes a second record, its blur rectangles; for the other
        // pipelines index 1 stays unset.
        if (!second.empty())
            pass.setRows(second, 1);
        // Slot 0 is bound even for shapes, which have no picture, so the one helper serves
        // pipelines with and without a texture.
        pass.setTexture(0, texture ? *texture : compositor().placeholderTexture());
        // The watermark is drawn with a triangle and the others with a quad. A pipeline added to
        // these tests has to be matched with the right call here.
        if (pipeline == Pipeline::watermark)
            pass.drawTriangle();
        else
            pass.drawQuad();
    });
    return target->readBack();
}

// What the four geometry numbers mean depends on the pipeline: centre x, centre y, half width and
// half height for rectangles and ellipses, but start x, start y, end x and end y for arrows.
QImage drawShape(Pipeline pipeline, const std::array<double, 4>& geometry, double lineWidth, bool filled,
    double opacity = 1, double radius = 0, QSize size = {100, 100})
{
    // The drawn rectangle is the whole target, so the shader itself decides where the shape ends.
    // A stray pixel far from the shape would show up instead of being cut off by a tight quad.
    const auto record = shapeUniforms(
        QRectF(QPointF(0, 0), size), QSizeF(size), lineWidth, opacity, geometry, kRedColour, radius, filled);
    return draw(pipeline, record, size);
}

} // namespace

TEST(OverlayShaders, RectanglesAndEllipsesAreOutlinedOrFilledWithASoftEdge)
{
    struct Probe {
        QPointF at;
        std::array<int, 4> bgra;
    };
    // The box spans x 20 to 80 and y 30 to 70. An outline straddles the edge, so with width 4 it
    // covers x 18 to 22 and the probe at 17 falls in the dark soft edge, alpha 102 or 0.4 × 255. A
    // filled shape ends at 20 itself, so its soft edge is probed at 19. With radius 12 the arc's
    // centre is (32, 42): the corner (20, 30) is 17 px from it and clear, while (26, 36) is 8.5 px
    // away and painted.
    struct Case {
        const char* name;
        Pipeline pipeline;
        bool filled;
        double opacity;
        double radius;
        std::vector<Probe> probes;
    };
    // Box centred at (50, 50), 60 × 40; line width 4.
    const Case cases[] = {
        {"outlined rectangle", Pipeline::rectangle, false, 1, 0,
            {{{20, 50}, kRed}, {{79, 50}, kRed}, {{50, 30}, kRed}, {{50, 50}, kClear}, {{17, 50}, {0, 0, 0, 102}},
                {{10, 50}, kClear}}},
        {"filled rectangle", Pipeline::rectangle, true, 1, 0,
            {{{50, 50}, kRed}, {{21, 31}, kRed}, {{19, 50}, {0, 0, 0, 102}}, {{10, 50}, kClear}}},
        {"filled rectangle at half opacity", Pipeline::rectangle, true, 0.5, 0, {{{50, 50}, {0, 0, 128, 128}}}},
        {"rounded corners cut the box's corner", Pipeline::rectangle, true, 1, 12,
            {{{20, 30}, kClear}, {{50, 30}, kRed}, {{26, 36}, kRed}}},
        {"outlined ellipse", Pipeline::ellipse, false, 1, 0,
            {{{20, 50}, kRed}, {{50, 30}, kRed}, {{50, 50}, kClear}, {{22, 32}, kClear}}},
        {"filled ellipse", Pipeline::ellipse, true, 1, 0, {{{50, 50}, kRed}, {{22, 50}, kRed}, {{21, 31}, kClear}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // {50, 50, 30, 20} is the centre and the half sizes, which gives the 60 × 40 box. The
        // radius is passed for ellipses too, but is 0 in those cases.
        const QImage image = drawShape(c.pipeline, {50, 50, 30, 20}, 4, c.filled, c.opacity, c.radius);
        for (const Probe& probe : c.probes)
            EXPECT_TRUE(pixelNear(image, probe.at, probe.bgra, 3));
    }
}

TEST(OverlayShaders, ArrowHasAShaftAndAHeadWithinItsMargin)
{
    struct Case {
        const char* name;
        QPointF start, end;
        double lineWidth;
    };
    // The cases differ in what can go wrong: the second has its end left of its start, and the
    // third is so short that its head is limited by the arrow's length and not by the line width.
    const Case cases[] = {
        {"left to right", {30, 60}, {170, 60}, 4},
        {"thick, right to left", {170, 60}, {40, 60}, 10},
        {"short and diagonal", {90, 50}, {110, 70}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = drawShape(
            Pipeline::arrow, {c.start.x(), c.start.y(), c.end.x(), c.end.y()}, c.lineWidth, false, 1, 0, {200, 120});
        const QPointF axis = c.end - c.start;
        const double length = std::hypot(axis.x(), axis.y());
        // A unit vector along the arrow and its perpendicular let the same probes work for each
        // slope. The division needs start and end to differ, as they do in these cases.
        const QPointF direction = axis / length;
        const QPointF normal(-direction.y(), direction.x());
        // The shaft's middle and the head just behind the tip are painted; beside the shaft is clear.
        EXPECT_TRUE(pixelNear(image, (c.start + c.end) / 2, kRed, 3));
        EXPECT_TRUE(pixelNear(image, c.end - direction * (c.lineWidth * 1.5), kRed, 3));
        // The point is half a line width plus 4 px off the axis, so 4 px beyond the shaft's side
        // and past its soft edge. That is why the tolerance can be 0. For the first case it is
        // (34, 66).
        EXPECT_TRUE(pixelNear(image, c.start + direction * c.lineWidth + normal * (c.lineWidth * 0.5 + 4), kClear, 0));
        // The head is wider than the shaft.
        const double headLength = std::min(c.lineWidth * 3.4 + 3, length * 0.6);
        // Four fifths of the head's length behind the tip, the probe sits 0.75 line widths + 0.5
        // px off the axis, where the shaft's half width no longer reaches. In the first case the
        // head is 16.6 px long and the offset is 3.5 px against a half width of 2. In the short
        // diagonal case 0.6 × 28.3 = 17 px replaces 23.4.
        const QPointF headSide = c.end - direction * (headLength * 0.8) + normal * (c.lineWidth * 0.75 + 0.5);
        EXPECT_EQ(bgraAt(image, headSide)[3], 255);
        // Nothing is drawn further than 3.6 line widths + 3 px from the segment's box.
        const double margin = c.lineWidth * 3.6 + 3;
        // The box is normalized first because an arrow running right to left gives a negative
        // width, and adjusted() would then shrink it instead of growing it. For the first case the
        // reach is x 12.6 to 187.4 and y 42.6 to 77.4.
        const QRectF reach = QRectF(c.start, c.end).normalized().adjusted(-margin, -margin, margin, margin);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (!reach.contains(QPointF(x + 0.5, y + 0.5))) {
                    // A fatal check ends the test at the first stray pixel, so a badly drawn arrow
                    // does not print thousands of failures.
                    ASSERT_EQ(bgraAt(image, x, y)[3], 0) << x << ", " << y;
                }
    }
}

TEST(OverlayShaders, WatermarkTilesTheLogoOverThePlateOnly)
{
    // Plate (20, 10, 160, 80) on a 200 × 100 frame; a red logo in 40 × 20 tiles 10 px apart, centred on (100, 50).
    const auto logo = solidTexture({8, 4}, Qt::red);
    // Opaque red at the record's opacity of 0.5, multiplied by alpha.
    const std::array<int, 4> half{0, 0, 128, 128};
    struct Probe {
        QPointF at;
        std::array<int, 4> bgra;
    };
    struct Case {
        const char* name;
        double rotation;
        bool diagonal, tiled;
        std::vector<Probe> probes;
    };
    // Tiles repeat every 50 × 30 px, so the centre logo covers x 80 to 120 and y 40 to 60, and
    // (125, 50) is in the gap. The diagonal pattern moves the row at y = 80 by half a period, 25
    // px, which puts a logo on 125 and a gap on 100. A quarter turn makes the logo 20 wide and 40
    // high, so (100, 33) is painted and (115, 50) is not. The points (10, 50) and (100, 95) lie
    // outside the plate.
    const Case cases[] = {
        {"grid", 0, false, true,
            {{{100, 50}, half}, {{125, 50}, kClear}, {{150, 50}, half}, {{100, 80}, half}, {{10, 50}, kClear},
                {{100, 95}, kClear}}},
        {"alternate rows shifted for the diagonal pattern", 0, true, true,
            {{{100, 50}, half}, {{100, 80}, kClear}, {{125, 80}, half}}},
        {"turned by the rotation", std::numbers::pi / 2, false, true, {{{100, 33}, half}, {{115, 50}, kClear}}},
        {"one mark in the centre", 0, false, false, {{{100, 50}, half}, {{150, 50}, kClear}, {{100, 80}, kClear}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto record
            = watermarkUniforms({200, 100}, {20, 10, 160, 80}, 0, {40, 20}, 10, c.rotation, 0.5, c.diagonal, c.tiled);
        const QImage image = draw(Pipeline::watermark, record, {200, 100}, logo.get());
        for (const Probe& probe : c.probes)
            EXPECT_TRUE(pixelNear(image, probe.at, probe.bgra, 2));
    }
}

TEST(OverlayShaders, CanvasPictureHasRoundedCornersCropShadowAndBlurredAreas)
{
    // A 128 × 128 picture shown at its size: left half a fine black and white check, right half blue.
    QImage picture(128, 128, QImage::Format_ARGB32);
    // Neighbouring pixels of the check are opposites, so one horizontal pair is enough to tell
    // sharp from blurred.
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            picture.setPixel(x, y, x >= 64 ? qRgb(0, 0, 255) : ((x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0)));
    const auto texture = Compositor::makeTexture(picture, compositor().device(), true);
    // Shown at its own size from (50, 50), the picture changes from check to blue at x = 50 + 64 =
    // 114.
    const QRectF rect(50, 50, 128, 128);
    // The blur rectangle is in target pixels, x and y from 60 to 100, and so lies wholly over the
    // check. The list is bound in each case; the count in the main record decides whether it is
    // used.
    const auto blurList = canvasBlurRects(std::vector<QRectF>{QRectF(60, 60, 40, 40)});

    struct Case {
        const char* name;
        QRectF crop;
        double radius;
        double shadowOpacity;
        int blurCount;
    };
    const Case cases[] = {
        {"sharp, square", {0, 0, 1, 1}, 0, 0, 0},
        {"rounded with a shadow", {0, 0, 1, 1}, 24, 0.5, 0},
        {"cropped to the right half", {0.5, 0, 0.5, 1}, 0, 0, 0},
        {"with a blurred area", {0, 0, 1, 1}, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The shadow falls outside the picture, so the drawn quad must be larger than the picture
        // or the shadow would be cut off. 20 and 8 are the shadow values passed to the record
        // below, and 2 px are spare.
        const double grow = c.shadowOpacity > 0 ? 20 + 8 + 2 : 0;
        const auto record = canvasImageUniforms(rect.adjusted(-grow, -grow, grow, grow), rect, {240, 240}, c.radius, 4,
            c.shadowOpacity, 20, 8, c.crop, c.blurCount);
        const QImage image = draw(Pipeline::canvasImage, record, {240, 240}, texture.get(), blurList);
        // One pixel inside the picture's corner. With radius 24 the arc's centre is (74, 74),
        // about 32 px away, so the picture is gone there. Some shadow may remain, hence a limit of
        // 40 and not 0.
        const auto corner = bgraAt(image, 51, 51);
        if (c.radius > 0)
            EXPECT_LT(corner[3], 40) << "the corner is cut away";
        else
            EXPECT_EQ(corner[3], 255);
        // Six pixels below the picture's bottom edge at 178, where only a shadow can leave
        // anything, and it is black.
        const auto below = bgraAt(image, 114, 184);
        if (c.shadowOpacity > 0) {
            EXPECT_GT(below[3], 30);
            EXPECT_EQ(below[2], 0);
        } else {
            EXPECT_EQ(below, kClear);
        }
        // The crop stretches the blue half over the whole rectangle, so x = 70, which is check in
        // the other cases, is blue. No check is left for the probes below, so the case ends here.
        if (c.crop.x() == 0.5) {
            EXPECT_TRUE(pixelNear(image, {70, 114}, {255, 0, 0, 255}, 1)) << "only the blue half is shown";
            continue;
        }
        EXPECT_TRUE(pixelNear(image, {160, 114}, {255, 0, 0, 255}, 1));
        // Inside the blur rectangle the check averages to an even grey; outside it stays sharp.
        const auto a = bgraAt(image, 80, 80);
        const auto b = bgraAt(image, 81, 80);
        if (c.blurCount > 0) {
            // Black and white in equal parts average to about 128. The closer limit between the
            // two neighbours is what shows that the pattern is gone.
            EXPECT_NEAR(a[2], 128, 30);
            EXPECT_NEAR(a[2], b[2], 6);
        } else {
            EXPECT_GT(std::abs(a[2] - b[2]), 60);
        }
        // The same column 20 px below the blur rectangle: the check must stay sharp there in the
        // blurred case too, so blurring the whole picture would fail.
        const auto sharpA = bgraAt(image, 80, 120);
        const auto sharpB = bgraAt(image, 81, 120);
        EXPECT_GT(std::abs(sharpA[2] - sharpB[2]), 60);
    }
}
