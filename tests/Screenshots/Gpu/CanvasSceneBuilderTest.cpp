// The screenshot canvas's scene builder drawn for real through the compositor's canvas pass: pictures read from
// the assets folder, plate, corners and shadow, the picture being cropped, blur regions, annotation layers kept
// across resizes, text placed by its centre and wrapped within its reach, and a build that never waits for the
// render thread.
#include "TestSupport/Artefacts.h"
#include "TestSupport/OverlayDrawing.h"
#include "TestSupport/StillFiles.h"

#include "Platform/Gpu/GpuDevice.h"
#include "Screenshots/CanvasLayout.h"
#include "Screenshots/CanvasSceneBuilder.h"
#include "Support/PendingPictureFiles.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPromise>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <thread>

using namespace tavrin;
using namespace tavrin::overlaytest;

namespace {

const QColor kBackground(30, 60, 90);
const QColor kRed(230, 20, 20);
const QColor kBlue(20, 40, 230);
const QColor kGreen(0, 255, 0);
// Canvas pixels (0, 0, 800, 600) drawn into 400 × 300 output pixels: half a canvas pixel each.
const QRectF kCanvasRect(0, 0, 800, 600);
const QSize kOutput(400, 300);

QImage halves(QSize size, QColor left, QColor right)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, size.width() / 2, size.height(), left);
    painter.fillRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height(), right);
    return image;
}

// Vertical stripes 4 px wide, black and white.
QImage stripes(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, (x / 4) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    }
    return image;
}

bool near(QColor actual, QColor expected, int tolerance)
{
    return std::abs(actual.red() - expected.red()) <= tolerance
        && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

QColor colourAt(const QImage& image, QPointF p)
{
    return image.pixelColor(int(p.x()), int(p.y()));
}

// The bounds of the pixels in a text's green backdrop; nothing when there are none.
std::optional<QRect> greenBounds(const QImage& image, const QRect& within)
{
    std::optional<QRect> bounds;
    for (int y = std::max(within.top(), 0); y <= std::min(within.bottom(), image.height() - 1); ++y) {
        for (int x = std::max(within.left(), 0); x <= std::min(within.right(), image.width() - 1); ++x) {
            if (near(image.pixelColor(x, y), kGreen, 40))
                bounds = bounds ? bounds->united(QRect(x, y, 1, 1)) : QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

std::optional<QRect> greenBounds(const QImage& image)
{
    return greenBounds(image, image.rect());
}

// Whether a text's backdrop covers the point: green pixels around it on every side (its glyphs are white).
bool backdropAt(const QImage& image, QPointF p)
{
    const std::optional<QRect> bounds = greenBounds(image, QRect(int(p.x()) - 20, int(p.y()) - 20, 41, 41));
    return bounds && bounds->left() < p.x() && bounds->right() > p.x() && bounds->top() < p.y()
        && bounds->bottom() > p.y();
}

// A canvas folder with its assets, a builder over it and a canvas on a solid background without padding.
class CanvasSceneBuilderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pinTestFont();
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("assets")));
        m_builder = std::make_unique<CanvasSceneBuilder>(compositor().sharedDevice(), assets());
        m_canvas.images.clear();
        m_canvas.annotationSpace = kCanvasRect;
        m_canvas.render.background = BackgroundStyle::Solid { OrvelColor {
            kBackground.redF(), kBackground.greenF(), kBackground.blueF(), 1 } };
        m_canvas.render.padding = 0;
    }

    QString assets() const { return m_dir.path() + QStringLiteral("/assets"); }

    void writeAsset(const QString& name, const QByteArray& bytes) const
    {
        QFile file(assets() + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // A picture of the canvas showing `asset`, whose pixels are `pixelSize`, at `frame` (canvas pixels).
    CanvasImage& addPicture(const QString& asset, QSizeF pixelSize, QRectF frame)
    {
        CanvasImage image;
        image.asset = asset;
        image.pixelSize = pixelSize;
        image.frame = frame;
        m_canvas.images.push_back(image);
        return m_canvas.images.back();
    }

    // A text at a point of the canvas (canvas pixels), its size in canvas pixels.
    Annotation& addText(const QString& text, QPointF at, double fontPixels)
    {
        Annotation annotation;
        annotation.kind = AnnotationKind::text;
        annotation.text = text;
        annotation.from = QPointF(at.x() / kCanvasRect.width(), at.y() / kCanvasRect.height());
        annotation.to = annotation.from;
        annotation.size = fontPixels / (kCanvasRect.width() / 5);
        annotation.backdrop = OrvelColor { 0, 1, 0, 1 };
        // As the canvas's annotation tools place them: over the whole of the scene's two seconds.
        annotation.start = 0;
        annotation.end = 2;
        m_canvas.annotations.push_back(annotation);
        return m_canvas.annotations.back();
    }

    CanvasRenderScene build(QSize output = kOutput, std::optional<QUuid> uncropped = std::nullopt,
        std::optional<QUuid> leavingOut = std::nullopt)
    {
        return m_builder->build(m_canvas, CanvasLayout(kCanvasRect, QSizeF(output)), uncropped, leavingOut);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<CanvasSceneBuilder> m_builder;
    ScreenshotCanvas m_canvas;
};

std::vector<std::shared_ptr<Texture>> layerTextures(const CanvasRenderScene& scene)
{
    std::vector<std::shared_ptr<Texture>> textures;
    for (const AnnotationLayer& layer : scene.frame.annotations)
        textures.push_back(layer.texture);
    return textures;
}

} // namespace

// Padding decides the look of the pictures' edges: none gives square corners and no shadow whatever the corner
// radius and shadow say; a little gives both.
TEST_F(CanvasSceneBuilderTest, PaddingDecidesCornersAndShadow)
{
    struct Case {
        double padding;
        bool rounded;
    };
    const Case cases[] = { { 0, false }, { 0.002, true } };
    writeAsset(QStringLiteral("red.png"), test::encodedPicture(halves(QSize(200, 100), kRed, kRed), "png"));
    addPicture(QStringLiteral("red.png"), QSizeF(200, 100), QRectF(100, 100, 400, 200)); // output (50, 50, 200, 100)
    m_canvas.render.cornerRadius = 0.1; // 10 output pixels
    m_canvas.render.shadow = ShadowSettings { 0.9, 0.03, 0.03 }; // 9 pixels of blur, 9 down
    for (const Case& c : cases) {
        SCOPED_TRACE(c.padding);
        m_canvas.render.padding = c.padding;
        const QImage image = renderCanvas(build());
        // The picture's very corner, and a point below its bottom edge in the shadow's reach.
        EXPECT_EQ(near(colourAt(image, { 50.5, 50.5 }), kRed, 12), !c.rounded)
            << qPrintable(image.pixelColor(50, 50).name());
        const QColor below = colourAt(image, { 150, 154 });
        EXPECT_EQ(below.blue() < kBackground.blue() - 20, c.rounded) << qPrintable(below.name());
        EXPECT_TRUE(near(colourAt(image, { 150, 100 }), kRed, 12));
    }
}

// The plate is the union of the visible pictures' cropped frames in output pixels, or the whole output without
// any.
TEST_F(CanvasSceneBuilderTest, ThePlateIsThePicturesOrTheWholeOutput)
{
    writeAsset(QStringLiteral("red.png"), test::encodedPicture(halves(QSize(20, 10), kRed, kRed), "png"));
    struct Case {
        const char* name;
        std::vector<std::pair<QRectF, bool>> pictures; // frame, hidden
        QRectF plate;
    };
    const Case cases[] = {
        { "none", {}, QRectF(0, 0, 400, 300) },
        { "hidden only", { { QRectF(100, 100, 200, 100), true } }, QRectF(0, 0, 400, 300) },
        { "two and a hidden one",
            { { QRectF(100, 100, 200, 100), false }, { QRectF(400, 300, 200, 200), false },
                { QRectF(0, 500, 100, 100), true } },
            QRectF(50, 50, 250, 200) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_canvas.images.clear();
        for (const auto& [frame, hidden] : c.pictures)
            addPicture(QStringLiteral("red.png"), QSizeF(20, 10), frame).isHidden = hidden;
        const CanvasRenderScene scene = build();
        EXPECT_EQ(scene.frame.plateRect, c.plate);
        const QImage image = renderCanvas(scene);
        for (const auto& [frame, hidden] : c.pictures)
            EXPECT_EQ(near(colourAt(image, frame.center() / 2), kRed, 12), !hidden);
    }
}

// A picture whose file is not there yet is left out, and nothing about it is remembered: once the file exists,
// the next build of the same builder draws it.
TEST_F(CanvasSceneBuilderTest, AMissingPictureIsDrawnOnceItsFileExists)
{
    addPicture(QStringLiteral("late.png"), QSizeF(200, 100), QRectF(100, 100, 400, 200));
    const CanvasRenderScene before = build();
    EXPECT_TRUE(before.images.empty());
    EXPECT_TRUE(near(colourAt(renderCanvas(before), { 150, 100 }), kBackground, 3));

    // Neither is a file that cannot be read as a picture.
    writeAsset(QStringLiteral("late.png"), QByteArray("not a picture"));
    EXPECT_TRUE(build().images.empty());

    writeAsset(QStringLiteral("late.png"), test::encodedPicture(halves(QSize(200, 100), kRed, kRed), "png"));
    const CanvasRenderScene after = build();
    ASSERT_EQ(after.images.size(), 1u);
    EXPECT_TRUE(near(colourAt(renderCanvas(after), { 150, 100 }), kRed, 12));
}

// A picture decoded ahead (decodePictures, then preload) and one whose file is still being written (held in
// PendingPictureFiles) are drawn without their file; once neither, a missing file is a missing picture again.
TEST_F(CanvasSceneBuilderTest, APictureInMemoryIsDrawnWithoutItsFile)
{
    addPicture(QStringLiteral("shot.png"), QSizeF(200, 100), QRectF(100, 100, 400, 200));
    const QString path = assets() + QStringLiteral("/shot.png");
    writeAsset(QStringLiteral("shot.png"), test::encodedPicture(halves(QSize(200, 100), kRed, kRed), "png"));
    const QHash<QString, QImage> decoded = CanvasSceneBuilder::decodePictures(m_canvas, assets());
    ASSERT_EQ(decoded.keys(), QStringList { QStringLiteral("shot.png") });
    ASSERT_TRUE(QFile::remove(path));
    m_builder->preload(decoded);
    const CanvasRenderScene preloaded = build();
    ASSERT_EQ(preloaded.images.size(), 1u);
    EXPECT_TRUE(near(colourAt(renderCanvas(preloaded), { 150, 100 }), kRed, 12));

    m_builder = std::make_unique<CanvasSceneBuilder>(compositor().sharedDevice(), assets());
    QPromise<QByteArray> writing;
    writing.start();
    PendingPictureFiles::hold(path, halves(QSize(200, 100), kBlue, kBlue), writing.future());
    const CanvasRenderScene pending = build();
    PendingPictureFiles::release(path);
    ASSERT_EQ(pending.images.size(), 1u);
    EXPECT_TRUE(near(colourAt(renderCanvas(pending), { 150, 100 }), kBlue, 12));

    m_builder = std::make_unique<CanvasSceneBuilder>(compositor().sharedDevice(), assets());
    EXPECT_TRUE(build().images.empty());

    // A builder given a stage's textures draws the same texture, with neither file nor decode.
    CanvasSceneBuilder stage(compositor().sharedDevice(), assets());
    stage.preload(decoded);
    const CanvasRenderScene staged = stage.build(m_canvas, CanvasLayout(kCanvasRect, QSizeF(kOutput)));
    ASSERT_EQ(staged.images.size(), 1u);
    ASSERT_EQ(stage.pictureTextures().size(), 1);
    m_builder = std::make_unique<CanvasSceneBuilder>(compositor().sharedDevice(), assets());
    m_builder->adopt(stage.pictureTextures());
    const CanvasRenderScene adopted = build();
    ASSERT_EQ(adopted.images.size(), 1u);
    EXPECT_EQ(adopted.images.front().texture, staged.images.front().texture);
    EXPECT_TRUE(near(colourAt(renderCanvas(adopted), { 150, 100 }), kRed, 12));
    EXPECT_TRUE(CanvasSceneBuilder::decodePictures(m_canvas, assets(), stage.pictureTextures().keys()).isEmpty());
}

// A screenshot's picture uploaded while its canvas is made is the texture the canvas's builder draws, once: the
// next builder, a copy of the picture (same pixels, other data) or the newer of two pictures uploaded ahead make their
// own; a picture larger than a builder draws is not uploaded ahead.
TEST_F(CanvasSceneBuilderTest, APictureUploadedAheadIsTheOneDrawn)
{
    addPicture(QStringLiteral("shot.png"), QSizeF(200, 100), QRectF(100, 100, 400, 200));
    const QString path = assets() + QStringLiteral("/shot.png");
    const QImage picture = halves(QSize(200, 100), kBlue, kBlue);
    QPromise<QByteArray> writing;
    writing.start();
    PendingPictureFiles::hold(path, picture, writing.future());

    const std::shared_ptr<Texture> ahead = CanvasSceneBuilder::uploadAhead(picture, compositor().sharedDevice());
    ASSERT_TRUE(ahead);
    const CanvasRenderScene taken = build();
    ASSERT_EQ(taken.images.size(), 1u);
    EXPECT_EQ(taken.images.front().texture, ahead);
    EXPECT_TRUE(near(colourAt(renderCanvas(taken), { 150, 100 }), kBlue, 12));

    const auto drawnBy = [&](const QImage& held) {
        PendingPictureFiles::release(path);
        PendingPictureFiles::hold(path, held, writing.future());
        m_builder = std::make_unique<CanvasSceneBuilder>(compositor().sharedDevice(), assets());
        const CanvasRenderScene scene = build();
        return scene.images.empty() ? nullptr : scene.images.front().texture;
    };
    EXPECT_NE(drawnBy(picture), ahead) << "taken once";
    const std::shared_ptr<Texture> older = CanvasSceneBuilder::uploadAhead(picture, compositor().sharedDevice());
    const QImage copy = picture.copy();
    EXPECT_NE(drawnBy(copy), older) << "another image of the same pixels";
    const std::shared_ptr<Texture> newer = CanvasSceneBuilder::uploadAhead(copy, compositor().sharedDevice());
    EXPECT_NE(drawnBy(picture), older) << "only the newest is kept";
    EXPECT_EQ(drawnBy(copy), newer);
    PendingPictureFiles::release(path);
    EXPECT_FALSE(CanvasSceneBuilder::uploadAhead(
        QImage(QSize(CanvasSceneBuilder::kMaxPictureSide + 1, 4), QImage::Format_RGB32), compositor().sharedDevice()));
}

// A window whose view has no size yet starts its pictures' uploads: a screenshot still being written is on its way
// to the GPU then, and the first build draws that texture when the picture is no longer held anywhere. Pictures
// that cannot be read yet are left for the build, as before.
TEST_F(CanvasSceneBuilderTest, PicturesStartedAheadAreDrawnFromTheirTextures)
{
    addPicture(QStringLiteral("shot.png"), QSizeF(201, 101), QRectF(100, 100, 400, 200));
    addPicture(QStringLiteral("late.png"), QSizeF(200, 100), QRectF(550, 100, 200, 100));
    const QString path = assets() + QStringLiteral("/shot.png");
    QPromise<QByteArray> writing;
    writing.start();
    PendingPictureFiles::hold(path, halves(QSize(201, 101), kBlue, kBlue), writing.future());
    m_builder->startUploads(m_canvas);
    PendingPictureFiles::release(path);
    ASSERT_EQ(m_builder->pictureTextures().keys(), QStringList { QStringLiteral("shot.png") });

    writeAsset(QStringLiteral("late.png"), test::encodedPicture(halves(QSize(200, 100), kRed, kRed), "png"));
    const CanvasRenderScene scene = build();
    ASSERT_EQ(scene.images.size(), 2u);
    const QImage drawn = renderCanvas(scene);
    EXPECT_TRUE(near(colourAt(drawn, { 150, 100 }), kBlue, 12));
    EXPECT_TRUE(near(colourAt(drawn, { 325, 75 }), kRed, 12));
}

// A picture drawn from the texture a stage made (at the stage's own, smaller size) comes out exactly as from its
// file, at half its size and at a sixth of it (where the stripes are read from the texture's smaller levels).
TEST_F(CanvasSceneBuilderTest, AStagesTextureDrawsExactlyAsTheFile)
{
    const QSize picture(400, 200);
    addPicture(QStringLiteral("stripes.png"), QSizeF(picture), QRectF(100, 100, 400, 200));
    addPicture(QStringLiteral("shrunk.png"), QSizeF(picture), QRectF(550, 100, 150, 75));
    writeAsset(QStringLiteral("stripes.png"), test::encodedPicture(stripes(picture), "png"));
    writeAsset(QStringLiteral("shrunk.png"), test::encodedPicture(stripes(picture), "png"));
    CanvasSceneBuilder stage(compositor().sharedDevice(), assets());
    ASSERT_EQ(stage.build(m_canvas, CanvasLayout(kCanvasRect, QSizeF(kOutput / 3))).images.size(), 2u);

    const QImage fromFiles = renderCanvas(build());
    m_builder = std::make_unique<CanvasSceneBuilder>(compositor().sharedDevice(), assets());
    m_builder->adopt(stage.pictureTextures());
    const QImage fromStage = renderCanvas(build());
    ASSERT_FALSE(fromFiles.isNull());
    EXPECT_TRUE(fromStage == fromFiles);
}

// The picture being cropped is drawn whole from its full texture with square corners, while the plate keeps its
// cropped frame; the others keep their crop and rounded corners.
TEST_F(CanvasSceneBuilderTest, ThePictureBeingCroppedIsDrawnWhole)
{
    writeAsset(QStringLiteral("halves.png"), test::encodedPicture(halves(QSize(200, 100), kRed, kBlue), "png"));
    // Its left half at (100, 100, 200, 200): whole, it would reach to (500, 300).
    CanvasImage& picture = addPicture(QStringLiteral("halves.png"), QSizeF(200, 100), QRectF(100, 100, 200, 200));
    picture.crop = QRectF(0, 0, 0.5, 1);
    const QUuid id = picture.id;
    m_canvas.render.padding = 0.08;
    m_canvas.render.cornerRadius = 0.1;
    m_canvas.render.shadow.opacity = 0;

    struct Case {
        const char* name;
        std::optional<QUuid> uncropped;
        bool whole;
    };
    const Case cases[] = { { "cropped", std::nullopt, false }, { "being cropped", id, true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CanvasRenderScene scene = build(kOutput, c.uncropped);
        EXPECT_EQ(scene.frame.plateRect, QRectF(50, 50, 100, 100));
        ASSERT_EQ(scene.images.size(), 1u);
        const QImage image = renderCanvas(scene);
        EXPECT_TRUE(near(colourAt(image, { 100, 100 }), kRed, 12));
        EXPECT_EQ(near(colourAt(image, { 200, 100 }), kBlue, 12), c.whole);
        EXPECT_EQ(near(colourAt(image, { 50.5, 50.5 }), kRed, 12), c.whole) << "corner";
    }
}

// The caption being typed in place is in neither the layers nor the overlays, and is not drawn; the other text
// is.
TEST_F(CanvasSceneBuilderTest, TheCaptionBeingTypedIsLeftOut)
{
    Annotation& caption = addText(QStringLiteral("Typed"), QPointF(200, 200), 40);
    caption.isSubtitle = true;
    const QUuid captionId = caption.id;
    const QUuid otherId = addText(QStringLiteral("Kept"), QPointF(600, 400), 40).id;
    m_canvas.render.subtitles.backdrop = OrvelColor { 0, 1, 0, 1 };

    struct Case {
        const char* name;
        std::optional<QUuid> leavingOut;
        bool captionDrawn;
    };
    const Case cases[] = { { "all", std::nullopt, true }, { "typing", captionId, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CanvasRenderScene scene = build(kOutput, std::nullopt, c.leavingOut);
        const auto hasLayer = [&](const QUuid& id) {
            return std::ranges::any_of(scene.frame.annotations, [&](const AnnotationLayer& l) { return l.id == id; });
        };
        const auto hasOverlay = [&](const QUuid& id) {
            return std::ranges::any_of(scene.overlays, [&](const Annotation& a) { return a.id == id; });
        };
        EXPECT_EQ(hasLayer(captionId), c.captionDrawn);
        EXPECT_EQ(hasOverlay(captionId), c.captionDrawn);
        EXPECT_TRUE(hasLayer(otherId));
        EXPECT_TRUE(hasOverlay(otherId));
        const QImage image = renderCanvas(scene);
        EXPECT_EQ(backdropAt(image, { 100, 100 }), c.captionDrawn);
        EXPECT_TRUE(backdropAt(image, { 300, 200 }));
    }
}

// A blur region draws nothing of its own: its rectangle goes to the blur list (also where it reaches past the
// pictures), the pictures under it show blurred, and it has no layer.
TEST_F(CanvasSceneBuilderTest, ABlurRegionIsNeverDrawn)
{
    writeAsset(QStringLiteral("stripes.png"), test::encodedPicture(stripes(QSize(400, 200)), "png"));
    addPicture(
        QStringLiteral("stripes.png"), QSizeF(400, 200), QRectF(100, 100, 400, 200)); // output (50, 50, 200, 100)
    Annotation region;
    region.kind = AnnotationKind::rectangle;
    region.color = OrvelColor { 0, 1, 0, 1 };
    region.size = 0.05;
    region.end = 2;
    // Canvas (300, 50) to (700, 250): the right half of the picture and beyond it, output (150, 25, 200, 100).
    region.from = QPointF(700.0 / 800, 250.0 / 600);
    region.to = QPointF(300.0 / 800, 50.0 / 600);
    m_canvas.annotations.push_back(region);
    m_canvas.blurRegions.insert(region.id);

    const CanvasRenderScene scene = build();
    ASSERT_EQ(scene.blurRects.size(), 1u);
    EXPECT_EQ(scene.blurRects[0], QRectF(150, 25, 200, 100));
    EXPECT_TRUE(scene.frame.annotations.empty());
    EXPECT_TRUE(scene.overlays.empty());

    const QImage image = renderCanvas(scene);
    test::keepGrab(image, QStringLiteral("canvas-blur-region.png"));
    int green = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            green += image.pixelColor(x, y).green() > 200 && image.pixelColor(x, y).red() < 100 ? 1 : 0;
    }
    EXPECT_EQ(green, 0) << "the region's outline is drawn";
    // Sharp stripes left of the region, grey right of it; outside the picture the background.
    const auto spread = [&](int left, int right) {
        int low = 255;
        int high = 0;
        for (int x = left; x < right; ++x) {
            low = std::min(low, qRed(image.pixel(x, 100)));
            high = std::max(high, qRed(image.pixel(x, 100)));
        }
        return high - low;
    };
    EXPECT_GT(spread(60, 120), 200);
    EXPECT_LT(spread(180, 240), 60);
    EXPECT_TRUE(near(colourAt(image, { 300, 40 }), kBackground, 3));
}

// The layers of the previous build are kept while the output keeps its shape within 0.5 % and its height within
// 10 %; beyond either, every layer is made again.
TEST_F(CanvasSceneBuilderTest, LayersAreKeptAcrossSmallResizes)
{
    addText(QStringLiteral("One"), QPointF(200, 200), 40);
    addText(QStringLiteral("Two"), QPointF(600, 400), 30);
    struct Case {
        const char* name;
        QSize output;
        bool kept;
    };
    const Case cases[] = {
        { "the same", kOutput, true },
        { "5 % larger both ways", QSize(420, 315), true },
        { "5 % smaller both ways", QSize(380, 285), true },
        { "20 % taller", QSize(480, 360), false },
        { "aspect 1 % wider", QSize(404, 300), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_builder = std::make_unique<CanvasSceneBuilder>(compositor().sharedDevice(), assets());
        const std::vector<std::shared_ptr<Texture>> first = layerTextures(build());
        ASSERT_EQ(first.size(), 2u);
        const CanvasRenderScene resized = build(c.output);
        const std::vector<std::shared_ptr<Texture>> second = layerTextures(resized);
        ASSERT_EQ(second.size(), 2u);
        for (size_t i = 0; i < 2; ++i)
            EXPECT_EQ(first[i] == second[i], c.kept) << i;
        // Kept or not, each text sits centred on its point.
        const QImage image = renderCanvas(resized);
        const double scale = std::min(c.output.width() / 800.0, c.output.height() / 600.0);
        const QPointF offset((c.output.width() - 800 * scale) / 2, (c.output.height() - 600 * scale) / 2);
        EXPECT_TRUE(backdropAt(image, QPointF(200, 200) * scale + offset));
        EXPECT_TRUE(backdropAt(image, QPointF(600, 400) * scale + offset));
    }
}

// A text is centred on its mapped point whatever its anchor on the canvas or its free placement.
TEST_F(CanvasSceneBuilderTest, ATextIsCentredOnItsPoint)
{
    struct Case {
        TextAnchor anchor;
        bool placedFreely;
        QPointF at; // canvas pixels
    };
    const Case cases[] = {
        { TextAnchor::topLeading, false, QPointF(160, 120) },
        { TextAnchor::bottomTrailing, false, QPointF(640, 480) },
        { TextAnchor::center, true, QPointF(400, 300) },
        { TextAnchor::top, true, QPointF(120, 540) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at.x());
        m_canvas.annotations.clear();
        Annotation& text = addText(QStringLiteral("Centre"), c.at, 30);
        text.anchor = c.anchor;
        text.placedFreely = c.placedFreely;
        const CanvasRenderScene scene = build();
        ASSERT_EQ(scene.frame.annotations.size(), 1u);
        const QRectF unit = scene.frame.annotations[0].unitRect;
        EXPECT_NEAR(unit.center().x(), c.at.x() / 800, 1e-9);
        EXPECT_NEAR(unit.center().y(), c.at.y() / 600, 1e-9);
        // The backdrop drawn is centred there too.
        const std::optional<QRect> drawn = greenBounds(renderCanvas(scene));
        ASSERT_TRUE(drawn);
        EXPECT_NEAR((drawn->left() + drawn->right() + 1) / 2.0, c.at.x() / 2, 1.5);
        EXPECT_NEAR((drawn->top() + drawn->bottom() + 1) / 2.0, c.at.y() / 2, 1.5);
    }
}

// A caption's lines wrap within the width the canvas measures its reach with, so that all of it is drawn inside
// that reach, also when the padding makes the output wider than the pictures.
TEST_F(CanvasSceneBuilderTest, ALongCaptionStaysInsideItsReach)
{
    writeAsset(QStringLiteral("red.png"), test::encodedPicture(halves(QSize(200, 100), kRed, kRed), "png"));
    addPicture(QStringLiteral("red.png"), QSizeF(200, 100), QRectF(0, 0, 400, 200));
    const Annotation& caption = addText(QStringLiteral("A caption long enough to wrap over several lines near the "
                                                       "right edge of the canvas, past the picture"),
        QPointF(380, 260), 24);
    m_canvas.render.padding = 0.25;
    const QRectF canvasRect = CanvasLayout::canvasRect(m_canvas);
    const QSize output(600, int(std::round(600 * canvasRect.height() / canvasRect.width())));
    const CanvasLayout layout(canvasRect, QSizeF(output));
    const QRectF reach = layout.toOutput(m_canvas.reach(caption)).adjusted(-1, -1, 1, 1);
    const QImage image = renderCanvas(m_builder->build(m_canvas, layout));
    test::keepGrab(image, QStringLiteral("canvas-long-caption.png"));

    int inside = 0;
    int outside = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!near(image.pixelColor(x, y), kGreen, 40))
                continue;
            (reach.contains(QPointF(x + 0.5, y + 0.5)) ? inside : outside) += 1;
        }
    }
    EXPECT_GT(inside, 1000);
    EXPECT_EQ(outside, 0) << "reach " << reach.x() << ", " << reach.y() << ", " << reach.width() << " × "
                          << reach.height();
}

// A JPEG whose EXIF block says to turn it a quarter clockwise is drawn upright.
TEST_F(CanvasSceneBuilderTest, AnExifOrientedPhotoIsDrawnUpright)
{
    // Stored 200 × 100, red left and blue right; upright it is 100 × 200, red above blue.
    const QByteArray jpeg
        = test::withExifOrientation(test::encodedPicture(halves(QSize(200, 100), kRed, kBlue), "jpeg"), 6);
    writeAsset(QStringLiteral("photo.jpg"), jpeg);
    addPicture(QStringLiteral("photo.jpg"), QSizeF(100, 200), QRectF(100, 100, 200, 400)); // output (50, 50, 100, 200)
    const QImage image = renderCanvas(build());
    EXPECT_TRUE(near(colourAt(image, { 100, 90 }), kRed, 30)) << qPrintable(image.pixelColor(100, 90).name());
    EXPECT_TRUE(near(colourAt(image, { 100, 210 }), kBlue, 30)) << qPrintable(image.pixelColor(100, 210).name());
}

// Building reads pictures and sets texts on the calling thread but leaves their uploads to the render thread,
// queued behind whatever is already there: the build returns while a job queued before it is still held, and a
// draw queued after the job finds the picture and the text uploaded.
TEST_F(CanvasSceneBuilderTest, ABuildNeverWaitsForTheRenderThread)
{
    writeAsset(QStringLiteral("red.png"), test::encodedPicture(halves(QSize(2000, 1000), kRed, kRed), "png"));
    addPicture(QStringLiteral("red.png"), QSizeF(2000, 1000), QRectF(100, 100, 400, 200));
    addText(QStringLiteral("Queued"), QPointF(600, 480), 40); // its layer's texture too
    m_canvas.render.padding = 0.08;
    m_canvas.render.background
        = BackgroundStyle::Solid { OrvelColor { kBackground.redF(), kBackground.greenF(), kBackground.blueF(), 1 } };

    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> held { false };
    std::atomic<bool> done { false };
    // Bounded, so that a build that does wait fails here instead of hanging.
    QFuture<void> blocker = device().submit([&] {
        held = true;
        released.wait_for(std::chrono::seconds(30));
        done = true;
    });
    while (!held)
        std::this_thread::yield();

    const CanvasRenderScene scene = build();
    const bool returnedWhileHeld = !done;
    release.set_value();
    blocker.waitForFinished();
    EXPECT_TRUE(returnedWhileHeld);
    ASSERT_EQ(scene.images.size(), 1u);
    const QImage image = renderCanvas(scene);
    EXPECT_TRUE(near(colourAt(image, { 150, 100 }), kRed, 12));
    EXPECT_GT(scene.images[0].texture->mipLevelCount(), 1);
    EXPECT_TRUE(backdropAt(image, { 300, 240 }));
}
