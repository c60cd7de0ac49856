// The screenshot canvas pass: background only, pictures with crops, corners, shadow and blur rectangles, and
// the overlays on top, never zoomed.
#include "TestSupport/OverlayDrawing.h"

#include "Platform/Gpu/GpuDevice.h"
#include "Platform/Gpu/RenderPass.h"
#include "Project/GradientPreset.h"
#include "Render/OverlayRecords.h"

#include <QPainter>

#include <cmath>

using namespace tavrin;
using namespace tavrin::overlaytest;

namespace
{

const QColor kBackground(30, 60, 90);

// A canvas of `output` pixels on a solid background; the plate (the canvas's annotation area) covers it all.
CanvasRenderScene canvasOf(QSize output)
{
    CanvasRenderScene canvas;
    canvas.frame = plainFrame(output, QRectF(QPointF(0, 0), QSizeF(output)), QSizeF(output));
    canvas.frame.settings.background = BackgroundStyle::Solid{OrvelColor{30 / 255.0, 60 / 255.0, 90 / 255.0, 1}};
    canvas.frame.video.reset(); // a canvas has no video
    return canvas;
}

CanvasRenderScene::Image pictureOf(std::shared_ptr<Texture> texture, QRectF rect)
{
    CanvasRenderScene::Image image;
    image.texture = std::move(texture);
    image.rect = rect;
    return image;
}

QImage quadrants(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    const int w = size.width() / 2;
    const int h = size.height() / 2;
    painter.fillRect(0, 0, w, h, Qt::red);
    painter.fillRect(w, 0, w, h, Qt::green);
    painter.fillRect(0, h, w, h, Qt::blue);
    painter.fillRect(w, h, w, h, Qt::yellow);
    return image;
}

// Vertical stripes 4 px wide, black and white.
QImage stripes(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            row[x] = (x / 4) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    }
    return image;
}

int redRange(const QImage& image, int y, int left, int right)
{
    int low = 255;
    int high = 0;
    for (int x = left; x < right; ++x) {
        low = std::min(low, qRed(image.pixel(x, y)));
        high = std::max(high, qRed(image.pixel(x, y)));
    }
    return high - low;
}

} // namespace

TEST(CanvasRecords, TheBackgroundHidesThePlate)
{
    CanvasRenderScene canvas = canvasOf(QSize(800, 600));
    CompositorFrame& frame = canvas.frame;
    frame.plateRect = QRectF(100, 50, 600, 400);
    frame.cornerRadius = 20;
    frame.settings.shadow.opacity = 0.5;
    frame.shadowBlur = 30;
    frame.shadowOffsetY = 10;
    frame.titleBarHeight = 28;
    frame.settings.zoom.enabled = true;
    frame.zoom = {3, QPointF(10, 10)};
    const CompositeUniforms record = canvasBackgroundRecord(frame);
    const std::array<float, 8> rows01{800, 600, -100000, -100000, 1, 1, 0, 0};
    for (size_t i = 0; i < rows01.size(); ++i)
        EXPECT_EQ(record[i], rows01[i]) << i;
    for (size_t i = 8; i < 12; ++i)
        EXPECT_EQ(record[i], 0) << "shadow " << i;
    for (size_t i = 28; i < 32; ++i)
        EXPECT_EQ(record[i], 0) << "title bar " << i;
    // The background's colour and kind stay; the zoom is the whole capture, unzoomed.
    EXPECT_FLOAT_EQ(record[12], 30 / 255.0f);
    EXPECT_EQ(record[22], 1);
    EXPECT_EQ(record[24], 0.5f);
    EXPECT_EQ(record[25], 0.5f);
    EXPECT_EQ(record[26], 1);
}

TEST(CanvasRecords, PictureQuadsBlurLevelsAndBlurRectangles)
{
    CanvasRenderScene canvas = canvasOf(QSize(1920, 1080));
    const std::shared_ptr<Texture> texture = textureOf(filledImage({1000, 500}, Qt::white), true);
    canvas.images = {pictureOf(texture, QRectF(100, 100, 1000, 500)), pictureOf(texture, QRectF(100, 100, 500, 250)),
        pictureOf(texture, QRectF(100, 100, 0.4, 50)), pictureOf(nullptr, QRectF(100, 100, 500, 250))};
    canvas.images[1].uvRect = QRectF(0.25, 0.5, 0.5, 0.5);
    canvas.images[1].cornerRadius = 12;

    // Without shadow the quad is the picture; with one it leaves room for blur and offset on every side.
    EXPECT_EQ(canvasPictureQuad(canvas.images[0].rect, canvas), canvas.images[0].rect);
    canvas.shadowOpacity = 0.35;
    canvas.shadowBlur = 20;
    canvas.shadowOffsetY = 8;
    EXPECT_EQ(canvasPictureQuad(canvas.images[0].rect, canvas), QRectF(70, 70, 1060, 560));

    // At native size a blur radius of 2 % of 1920 is 38.4 texels; at half size twice as many; at half size through
    // half of the texture, native again.
    struct Case {
        QRectF picture, crop;
        double level;
    };
    const Case cases[] = {
        {{0, 0, 1000, 500}, {0, 0, 1, 1}, std::log2(38.4)},
        {{0, 0, 500, 250}, {0, 0, 1, 1}, std::log2(76.8)},
        {{0, 0, 500, 250}, {0, 0, 0.5, 0.5}, std::log2(38.4)},
        {{0, 0, 0.8, 1}, {0, 0, 1, 1}, std::log2(38.4 * 1000)}, // not wider than 1 px: divided by 1
        {{0, 0, 100000, 500}, {0, 0, 1, 1}, 0}, // never below level 0
    };
    for (const Case& c : cases)
        EXPECT_NEAR(canvasBlurLevel(1000, c.picture, c.crop, QSizeF(1920, 1080)), c.level, 1e-9) << c.picture.width();
    EXPECT_NEAR(std::log2(38.4), 5.26, 0.005);

    // 40 blur rectangles: the first 32 travel, and the count says 32.
    for (int i = 0; i < 40; ++i)
        canvas.blurRects.push_back(QRectF(i, 2 * i, 10 + i, 20 + i));
    const auto record = canvasPictureRecord(canvas, 1);
    ASSERT_TRUE(record);
    EXPECT_EQ((*record)[20], 32);
    EXPECT_FLOAT_EQ((*record)[10], 12);
    EXPECT_NEAR((*record)[11], std::log2(38.4), 1e-5);
    EXPECT_EQ((*record)[16], 0.25f);
    EXPECT_EQ((*record)[17], 0.5f);
    const std::vector<float> list = canvasBlurRects(canvas.blurRects);
    ASSERT_EQ(list.size(), 32u * 4);
    EXPECT_EQ(list[31 * 4 + 2], 10 + 31);
    // Without blur rectangles the count is 0 and one row of zeros is still bound.
    canvas.blurRects.clear();
    EXPECT_EQ((*canvasPictureRecord(canvas, 0))[20], 0);
    EXPECT_EQ(canvasBlurRects(canvas.blurRects), std::vector<float>(4, 0.0f));

    // A picture 0.4 px wide, or one without texture, is not drawn.
    EXPECT_FALSE(canvasPictureRecord(canvas, 2));
    EXPECT_FALSE(canvasPictureRecord(canvas, 3));
}

TEST(CanvasPass, AnEmptyCanvasIsOnlyItsBackground)
{
    CanvasRenderScene canvas = canvasOf(QSize(320, 200));
    // Everything that would show a plate in a recording's frame.
    canvas.frame.plateRect = QRectF(40, 40, 240, 120);
    canvas.frame.cornerRadius = 10;
    canvas.frame.settings.shadow.opacity = 1;
    canvas.frame.shadowBlur = 20;
    canvas.frame.titleBarHeight = 20;
    canvas.frame.settings.titleBar = TitleBarStyle::dark;
    const QImage image = renderCanvas(canvas);
    for (const QPoint p : {QPoint(0, 0), QPoint(160, 100), QPoint(45, 45), QPoint(160, 30), QPoint(160, 170)})
        EXPECT_TRUE(looksLike(image, p.x(), p.y(), kBackground, 1)) << p.x() << ", " << p.y();
}

// A canvas's background pass draws, to the bit, what the one-pass composite draws from the same record, whose
// plate is out of sight: a translucent solid colour, a dithered gradient at an angle and a picture filling the
// frame, at an odd size.
TEST(CanvasPass, TheBackgroundPassDrawsWhatTheOnePassCompositeDraws)
{
    const QSize output(333, 217);
    const std::shared_ptr<Texture> picture = textureOf(quadrants(QSize(301, 173)), true);
    GradientPreset slanted = GradientPreset::all().at(2);
    slanted.angle = 0.7;
    const struct {
        const char* name;
        BackgroundStyle style;
        std::shared_ptr<Texture> texture;
    } cases[] = {
        {"solid", BackgroundStyle::Solid{OrvelColor{0.9, 0.3, 0.1, 0.6}}, nullptr},
        {"gradient", BackgroundStyle::Gradient{slanted}, nullptr},
        {"picture", BackgroundStyle::Image{QStringLiteral("picture.png")}, picture},
    };
    const auto draw = [&](Compositor::Pipeline program, const CanvasRenderScene& canvas) {
        const std::shared_ptr<RenderTarget> target = RenderTarget::create(device(), output);
        device().run([&] {
            RenderPass pass(*target);
            pass.setProgram(compositor().pipeline(program));
            pass.setRows(canvasBackgroundRecord(canvas.frame));
            pass.setTexture(0, compositor().placeholderTexture());
            pass.setTexture(1, canvas.frame.background ? *canvas.frame.background : compositor().placeholderTexture());
            pass.drawTriangle();
        });
        return target->readBack();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasRenderScene canvas = canvasOf(output);
        canvas.frame.settings.background = c.style;
        canvas.frame.background = c.texture;
        const QImage background = draw(Compositor::Pipeline::canvasBackground, canvas);
        const QImage composite = draw(Compositor::Pipeline::composite, canvas);
        ASSERT_FALSE(background.isNull());
        EXPECT_TRUE(background == composite);
        // Not a blank that both draw alike: the corners differ for the gradient and the picture.
        if (c.texture || std::holds_alternative<BackgroundStyle::Gradient>(c.style.value))
            EXPECT_NE(background.pixel(0, 0), background.pixel(output.width() - 1, output.height() - 1));
        else
            EXPECT_EQ(qAlpha(background.pixel(5, 5)), 153);
    }
}

// The background pass writes every pixel: a target that held another picture keeps nothing of it, also under a
// transparent background.
TEST(CanvasPass, EveryPixelIsTheCanvasWhateverTheTargetHeld)
{
    const QSize output(160, 100);
    for (const BackgroundStyle& style :
        {BackgroundStyle(BackgroundStyle::None{}), BackgroundStyle(BackgroundStyle::Solid{OrvelColor{0, 0, 1, 0.5}})}) {
        CanvasRenderScene canvas = canvasOf(output);
        canvas.frame.settings.background = style;
        const std::shared_ptr<RenderTarget> target = RenderTarget::create(device(), output);
        target->clear({1, 0, 0, 1});
        compositor().renderCanvas(canvas, *target);
        const QImage image = target->readBack();
        const QRgb expected = std::holds_alternative<BackgroundStyle::None>(style.value) ? 0u : qRgba(0, 0, 128, 128);
        int others = 0;
        for (int y = 0; y < output.height(); ++y)
            for (int x = 0; x < output.width(); ++x)
                others += std::abs(qRed(image.pixel(x, y)) - qRed(expected)) > 1
                    || std::abs(qAlpha(image.pixel(x, y)) - qAlpha(expected)) > 1;
        EXPECT_EQ(others, 0);
    }
}

TEST(CanvasPass, PicturesShowTheirCropWithRoundedCornersAndAShadow)
{
    CanvasRenderScene canvas = canvasOf(QSize(400, 300));
    canvas.images = {pictureOf(textureOf(quadrants({200, 100}), true), QRectF(100, 80, 200, 120))};
    canvas.images[0].uvRect = QRectF(0.5, 0, 0.5, 0.5); // the green quadrant only
    canvas.images[0].cornerRadius = 20;
    canvas.shadowOpacity = 0.6;
    canvas.shadowBlur = 12;
    canvas.shadowOffsetY = 6;
    const QImage image = renderCanvas(canvas);
    EXPECT_TRUE(looksLike(image, 200, 140, Qt::green));
    EXPECT_TRUE(looksLike(image, 105, 140, Qt::green));
    EXPECT_FALSE(looksLike(image, 295, 195, Qt::green, 8)); // the corner is rounded off
    // Below the picture the shadow darkens the background; far away it does not.
    const auto below = rgbaAt(image, 200, 206);
    EXPECT_LT(below[2], kBackground.blue() - 20);
    EXPECT_TRUE(looksLike(image, 200, 280, kBackground, 1));
    // Later pictures cover earlier ones.
    canvas.images.push_back(pictureOf(textureOf(filledImage({10, 10}, Qt::magenta), true), QRectF(190, 130, 40, 40)));
    EXPECT_TRUE(looksLike(renderCanvas(canvas), 200, 140, Qt::magenta));
}

// An opaque picture (a grab of the screen) is drawn in two programs, the plain inside and the ring of edge, corners
// and shadow around it; the pixels are those the one program draws for the same picture with an alpha channel: no
// strip missing, none drawn twice (which would darken the shadow twice), at fractional places, with crops, corners,
// a scale that reads a coarser level, under another picture and beside blur rectangles.
TEST(CanvasPass, AnOpaquePictureDrawsAsTheSamePictureWithAnAlphaChannel)
{
    struct Case {
        const char* name;
        QSize output;
        QSize picture;
        QRectF rect;
        QRectF crop;
        double radius;
        double shadow;
        bool blurred;
    };
    const Case cases[] = {
        { "whole pixels, no corners, no shadow", { 400, 300 }, { 200, 100 }, { 100, 80, 200, 120 }, { 0, 0, 1, 1 },
            0, 0, false },
        { "fractional place, corners and a shadow", { 400, 300 }, { 200, 100 }, { 60.3, 40.7, 250.5, 170.25 },
            { 0, 0, 1, 1 }, 14.5, 0.6, false },
        { "cropped and shown at a third of its size", { 500, 300 }, { 900, 600 }, { 50.5, 30.5, 300, 200 },
            { 0.25, 0.1, 0.5, 0.75 }, 8, 0.4, false },
        { "beside a blur rectangle", { 400, 300 }, { 200, 100 }, { 60, 40, 250, 170 }, { 0, 0, 1, 1 }, 10, 0.5,
            true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage opaque(c.picture, QImage::Format_RGB32);
        {
            QPainter painter(&opaque);
            painter.drawImage(0, 0, quadrants(c.picture));
            painter.drawImage(QRect(QPoint(0, 0), c.picture / 2), stripes(c.picture / 2));
        }
        const QImage withAlpha = opaque.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const auto draw = [&](const QImage& picture) {
            CanvasRenderScene canvas = canvasOf(c.output);
            canvas.images = { pictureOf(textureOf(picture, true), c.rect) };
            canvas.images[0].uvRect = c.crop;
            canvas.images[0].cornerRadius = c.radius;
            canvas.shadowOpacity = c.shadow;
            canvas.shadowBlur = 12;
            canvas.shadowOffsetY = 6;
            if (c.blurred)
                canvas.blurRects = { QRectF(0, 0, 120, 120) };
            // A smaller picture above the first's corner, drawn after it.
            canvas.images.push_back(
                pictureOf(textureOf(filledImage({ 10, 10 }, Qt::magenta), true), c.rect.adjusted(-10, -10, -150, -90)));
            return renderCanvas(canvas);
        };
        ASSERT_TRUE(textureOf(opaque, true)->opaque());
        ASSERT_FALSE(textureOf(withAlpha, true)->opaque());
        const QImage split = draw(opaque);
        const QImage whole = draw(withAlpha);
        int differing = 0;
        for (int y = 0; y < split.height(); ++y)
            for (int x = 0; x < split.width(); ++x) {
                const auto a = rgbaAt(split, x, y);
                const auto b = rgbaAt(whole, x, y);
                for (std::size_t channel = 0; channel < 4; ++channel)
                    if (std::abs(a[channel] - b[channel]) > 1 && differing++ < 5)
                        ADD_FAILURE() << "at " << x << ", " << y << " channel " << channel << ": " << a[channel]
                                      << " instead of " << b[channel];
            }
        EXPECT_EQ(differing, 0);
    }
}

TEST(CanvasPass, BlurRectanglesSmoothThePictureOnlyInsideThem)
{
    CanvasRenderScene canvas = canvasOf(QSize(800, 400));
    canvas.images = {pictureOf(textureOf(stripes({800, 400}), true), QRectF(0, 0, 800, 400))};
    canvas.blurRects = {QRectF(0, 0, 400, 400)};
    const QImage image = renderCanvas(canvas);
    EXPECT_GT(redRange(image, 200, 600, 700), 200) << "outside the rectangle the stripes stay sharp";
    EXPECT_LT(redRange(image, 200, 100, 300), 60) << "inside it they are blurred";
}

TEST(CanvasPass, ATinyPictureDrawsNothingNotEvenItsShadow)
{
    CanvasRenderScene canvas = canvasOf(QSize(200, 200));
    canvas.images = {pictureOf(textureOf(filledImage({10, 10}, Qt::white), true), QRectF(100, 50, 0.4, 100))};
    canvas.shadowOpacity = 1;
    canvas.shadowBlur = 10;
    const QImage image = renderCanvas(canvas);
    for (int x = 85; x <= 115; x += 5)
        EXPECT_TRUE(looksLike(image, x, 100, kBackground, 1)) << x;
}

// A picture the builder has no texture for is left out, its shadow too; the pictures after it are drawn.
TEST(CanvasPass, APictureWithoutATextureIsLeftOut)
{
    CanvasRenderScene canvas = canvasOf(QSize(200, 200));
    canvas.images = { pictureOf(nullptr, QRectF(20, 20, 100, 100)),
        pictureOf(textureOf(filledImage({ 10, 10 }, Qt::magenta), true), QRectF(140, 140, 40, 40)) };
    canvas.shadowOpacity = 1;
    canvas.shadowBlur = 10;
    const QImage image = renderCanvas(canvas);
    EXPECT_TRUE(looksLike(image, 70, 70, kBackground, 1));
    EXPECT_TRUE(looksLike(image, 160, 160, Qt::magenta));
}

TEST(CanvasPass, OverlaysDrawOverThePicturesUnzoomedAtTheCanvasTime)
{
    CanvasRenderScene canvas = canvasOf(QSize(400, 200));
    canvas.images = {pictureOf(textureOf(filledImage({10, 10}, Qt::white), true), QRectF(0, 0, 400, 200))};
    // A zoom that the canvas must ignore.
    canvas.frame.settings.zoom.enabled = true;
    canvas.frame.zoom = {3, QPointF(50, 50)};
    AnnotationLayer box;
    box.kind = AnnotationKind::rectangle;
    box.from = {0.25, 0.25};
    box.to = {0.5, 0.5}; // 100 … 200, 50 … 100 unzoomed
    box.filled = true;
    box.color = {1, 0, 0, 1};
    box.anchoredToContent = true;
    box.start = 2;
    box.end = 4;
    canvas.frame.annotations = {box};
    canvas.frame.time = 3; // not read: the canvas's own time decides
    canvas.time = 1;
    EXPECT_TRUE(looksLike(renderCanvas(canvas), 150, 75, Qt::white));
    canvas.time = 3;
    QImage image = renderCanvas(canvas);
    EXPECT_TRUE(looksLike(image, 150, 75, Qt::red));
    EXPECT_TRUE(looksLike(image, 250, 75, Qt::white));

    // The watermark lies over the pictures, the logo in its corner.
    canvas.frame.logo = textureOf(filledImage({20, 20}, Qt::black), true);
    canvas.frame.settings.branding.watermark.enabled = true;
    canvas.frame.settings.branding.watermark.pattern = WatermarkPattern::centre;
    canvas.frame.settings.branding.watermark.opacity = 0.5;
    canvas.frame.settings.branding.logo.enabled = true;
    canvas.frame.settings.branding.logo.opacity = 1;
    canvas.frame.annotations.clear();
    image = renderCanvas(canvas);
    EXPECT_TRUE(looksLike(image, 200, 100, QColor(128, 128, 128)));
    EXPECT_TRUE(looksLike(image, 385, 185, Qt::black));
}
