#include "ScreenshotWindow/CanvasImageOverlayView.h"

#include "Annotations/AnnotationOverlay.h"
#include "Annotations/CaptionEditor.h"
#include "Controls/Look.h"
#include "Render/RenderEngine.h"
#include "Screenshots/CanvasController.h"
#include "ScreenshotWindow/CanvasPreviewView.h"
#include "ScreenshotWindow/Desktop/PreviewStage.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/Waiting.h"

#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <cmath>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

const bool kOnTheXServer = preferTheXServer();

// A 400 × 300 picture: a red-to-orange sweep with a white band across its middle, so a crop shows where it cuts.
void writePicture(const QString& path)
{
    QImage pixels(400, 300, QImage::Format_RGB32);
    QPainter painter(&pixels);
    QLinearGradient sweep(0, 0, 400, 0);
    sweep.setColorAt(0, QColor(220, 30, 30));
    sweep.setColorAt(1, QColor(240, 150, 20));
    painter.fillRect(pixels.rect(), sweep);
    painter.fillRect(QRect(0, 135, 400, 30), Qt::white);
    painter.end();
    pixels.save(path);
}

bool isReddish(const QColor& c)
{
    return c.red() > 180 && c.green() < 170 && c.blue() < 70;
}

// The selection's blue, far from the pictures' reds and oranges and the background's green.
bool isAccent(const QColor& c)
{
    return c.blue() > 150 && c.red() < 110;
}

// Two of those pictures side by side over a green background.
ScreenshotCanvas twoSweeps(const QString& assets)
{
    writePicture(assets + QStringLiteral("/sweep.png"));
    ScreenshotCanvas canvas;
    canvas.render.background = BackgroundStyle::Solid { OrvelColor { 0.1, 0.5, 0.25, 1 } };
    for (const auto& [name, x] : { std::pair { "Image 1", 0.0 }, std::pair { "Image 2", 520.0 } }) {
        canvas.images.push_back(canvasPicture(QString::fromLatin1(name), QStringLiteral("sweep.png"), { 400, 300 },
            { x, 0, 400, 300 }));
    }
    return canvas;
}

// The stage as the editor stacks it: the preview at the display frame, the image overlay over the whole stage and
// the annotation overlay as the image overlay's child; every canvas the image overlay writes goes to the controller
// and lays the preview out again, as the editor does it.
class ImageOverlayStage : public PreviewStage {
public:
    explicit ImageOverlayStage(const QString& assets)
        : PreviewStage(twoSweeps(assets), assets)
        , canvas(controller.canvas())
    {
        CanvasImageOverlayHost host;
        host.canvas = [this]() -> const ScreenshotCanvas& { return canvas; };
        host.setCanvas = [this](const ScreenshotCanvas& c) {
            canvas = c;
            controller.setCanvas(c);
            controller.rebuild();
            layOut();
        };
        host.selectedImage = [this] { return selection; };
        host.setSelectedImage = [this](const std::optional<QUuid>& id) { selection = id; };
        host.onBackgroundTap = [] { };
        model = std::make_unique<CanvasImageOverlay>(host, controller, CanvasImageOverlay::Metrics {});
        imageView = new CanvasImageOverlayView(model.get(), &window);
        QObject::connect(&controller, &CanvasController::lockChanged, imageView, [this] { layOut(); });

        AnnotationOverlayHost annotationHost;
        annotationHost.annotations = [this]() -> const std::vector<Annotation>& { return annotations; };
        annotationHost.setAnnotations = [this](std::vector<Annotation> list, const QString&, quint64) {
            annotations = std::move(list);
        };
        annotationHost.selection = [] { return TimelineSelection(); };
        annotationHost.setSelection = [](const TimelineSelection&) { };
        annotationHost.newGestureKey = [] { return quint64(1); };
        annotationModel = std::make_unique<AnnotationOverlayModel>(
            annotationHost, controller, AnnotationOverlayModel::Metrics {});
        annotationOverlay = new AnnotationOverlay(annotationModel.get(), imageView);
        imageView->show();
    }

    // Waits for the preview to show the current scene, then grabs the window from the screen once `shows` holds
    // for it (the first picture's corner by default), or after 10 s.
    QImage grab(const QString& name, const std::function<bool(const QImage&)>& shows = {})
    {
        // The frame asked for now is painted after it arrives (which may happen within one turn of events).
        std::optional<std::uint64_t> paintedBefore;
        const QMetaObject::Connection arrival = QObject::connect(view, &CanvasPreviewView::frameArrived,
            view, [&] { paintedBefore = view->paintCount(); });
        view->requestFrame();
        EXPECT_TRUE(waitTurningEvents([&] { return paintedBefore && view->paintCount() > *paintedBefore; }, 30));
        QObject::disconnect(arrival);
        QImage screen;
        // The X server shows the painted frame a little after the paint.
        waitTurningEvents([&] {
            screen = PreviewStage::grab();
            return shows ? shows(screen) : isReddish(screen.pixelColor(controller.stagePoint({ 60, 60 }).toPoint()));
        }, 10);
        keepGrab(screen, name);
        return screen;
    }

    ScreenshotCanvas canvas; // the workspace's
    std::optional<QUuid> selection;
    std::vector<Annotation> annotations;
    std::unique_ptr<CanvasImageOverlay> model;
    CanvasImageOverlayView* imageView = nullptr;
    std::unique_ptr<AnnotationOverlayModel> annotationModel;
    AnnotationOverlay* annotationOverlay = nullptr;
};

class CanvasImageOverlayViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!kOnTheXServer)
            GTEST_SKIP() << "needs an X server";
        ASSERT_TRUE(RenderEngine::shared());
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
        stage = std::make_unique<ImageOverlayStage>(assets.path());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&stage->window, 20000));
        ASSERT_EQ(stage->imageView->geometry(), stage->window.rect());
        ASSERT_EQ(stage->annotationOverlay->geometry(), stage->imageView->rect());
        ASSERT_EQ(stage->model->size(), QSizeF(stage->window.size()));
        ASSERT_TRUE(waitTurningEvents([&] { return stage->view->paintCount() > 0; }, 30));
    }

    QPoint onStage(QPointF canvasPoint) const { return stage->controller.stagePoint(canvasPoint).toPoint(); }

    QTemporaryDir assets;
    std::unique_ptr<ImageOverlayStage> stage;
};

TEST_F(CanvasImageOverlayViewTest, ShowsTheSelectionChromeAndTheCropChrome)
{
    // A click through the annotation overlay (which has nothing there) selects the second picture.
    const QUuid second = stage->canvas.images[1].id;
    QTest::mouseClick(stage->annotationOverlay, Qt::LeftButton, {}, onStage({ 720, 150 }));
    ASSERT_EQ(stage->selection, second);

    ASSERT_TRUE(isAccent(Palette::current().accent));
    const QRectF box = stage->model->stageRect(stage->canvas.images[1].frame);
    const QRectF chip = stage->model->chipRect(stage->canvas.images[1]);
    const QPoint onChip = QPointF(chip.left() + 3, chip.center().y()).toPoint();
    const QImage selected = stage->grab(QStringLiteral("image-overlay-selected.png"),
        [&](const QImage& screen) { return isAccent(screen.pixelColor(onChip)); });
    // The outline inside the picture's edge (on one of the two rows it covers), the white handle with its
    // accent border, the chip above.
    const QPoint outline(int(box.center().x()) + 20, int(std::floor(box.top())));
    EXPECT_TRUE(isAccent(selected.pixelColor(outline)) || isAccent(selected.pixelColor(outline + QPoint(0, 1))))
        << selected.pixelColor(outline).name().toStdString();
    const QPoint handle = QPointF(box.right(), box.center().y()).toPoint();
    EXPECT_EQ(selected.pixelColor(handle), QColor(Qt::white));
    EXPECT_TRUE(isAccent(selected.pixelColor(onChip)));
    EXPECT_LT(chip.bottom(), box.top());
    // The unselected first picture has no chrome.
    EXPECT_TRUE(isReddish(selected.pixelColor(onStage({ 200, 1 }))));

    // Cropping the selected picture to its middle: the editor measures it whole, the crop tool's chrome shows.
    ScreenshotCanvas cropped = stage->canvas;
    cropped.images[1].setCrop({ 0.25, 0.25, 0.5, 0.5 });
    stage->canvas = cropped;
    stage->controller.setCanvas(cropped);
    stage->controller.setUncroppedImage(second);
    stage->layOut();
    stage->model->setCropping(true);
    const CanvasImageOverlay::CropGeometry geometry = stage->model->cropGeometry(stage->canvas.images[1]);
    const QPoint dimmed = (geometry.full.topLeft() + QPointF(10, 10)).toPoint();
    const QImage crop = stage->grab(QStringLiteral("image-overlay-crop.png"),
        [&](const QImage& screen) { return screen.pixelColor(dimmed).red() < 130; });
    // Inside the crop window the picture is as bright as ever; around it, in the picture, darkened.
    const QPoint inside = (geometry.visible.center() + QPointF(0, -30)).toPoint();
    EXPECT_TRUE(isReddish(crop.pixelColor(inside))) << crop.pixelColor(inside).name().toStdString();
    EXPECT_LT(crop.pixelColor(dimmed).red(), 130) << crop.pixelColor(dimmed).name().toStdString();
    EXPECT_GT(crop.pixelColor(dimmed).red(), 60) << "darkened, not hidden";
    const QPoint cropHandle = geometry.visible.topLeft().toPoint();
    EXPECT_EQ(crop.pixelColor(cropHandle), QColor(Qt::white));
    EXPECT_FALSE(isAccent(crop.pixelColor(QPointF(box.right(), box.center().y()).toPoint())))
        << "no selection chrome while cropping";
}

TEST_F(CanvasImageOverlayViewTest, AHandleDraggedThroughTheStageResizesThePicture)
{
    stage->selection = stage->canvas.images[0].id;
    stage->model->hostChanged();
    const double k = stage->model->pixelsPerPoint();
    const QRectF before = stage->canvas.images[0].frame;
    const QPoint corner = onStage(before.bottomRight());

    // The pointer's shape and the hover text reach it through the annotation overlay above.
    // (The pointer may rest there from before: it comes from elsewhere.)
    QTest::mouseMove(stage->annotationOverlay, QPoint(5, 5));
    QTest::mouseMove(stage->annotationOverlay, corner);
    EXPECT_TRUE(waitTurningEvents([&] { return stage->imageView->cursor().shape() == Qt::SizeFDiagCursor; }, 10));
    QHelpEvent help(QEvent::ToolTip, corner, stage->annotationOverlay->mapToGlobal(corner));
    QApplication::sendEvent(stage->annotationOverlay, &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Drag to resize — the proportions are kept"));
    QToolTip::hideText();

    // The pointer meets the annotation overlay first; what it does not take reaches the image overlay.
    QTest::mousePress(stage->annotationOverlay, Qt::LeftButton, {}, corner);
    QTest::mouseMove(stage->annotationOverlay, corner + QPoint(10, 2));
    EXPECT_TRUE(stage->controller.lock()) << "the placement is held while the picture is resized";
    QTest::mouseMove(stage->annotationOverlay, corner + QPoint(40, 10));
    QTest::mouseRelease(stage->annotationOverlay, Qt::LeftButton, {}, corner + QPoint(40, 10));
    EXPECT_FALSE(stage->controller.lock());

    const QRectF after = stage->canvas.images[0].frame;
    EXPECT_EQ(after.topLeft(), before.topLeft());
    EXPECT_NEAR(after.width(), before.width() + 40 * k, 1e-6);
    EXPECT_NEAR(after.height(), after.width() * 0.75, 1e-6);
    EXPECT_EQ(stage->controller.canvas(), stage->canvas);

    // The stage shows the bigger picture: the grown corner is picture, where the stage had room for it.
    const QPoint grown = onStage(after.bottomRight() - QPointF(30, 60));
    const QImage resized = stage->grab(QStringLiteral("image-overlay-resized.png"),
        [&](const QImage& screen) { return isReddish(screen.pixelColor(grown)); });
    EXPECT_TRUE(isReddish(resized.pixelColor(grown))) << resized.pixelColor(grown).name().toStdString();
}

} // namespace
