#include "Annotations/OverlayTestKit.h"

#include "Annotations/AnnotationOverlay.h"
#include "Annotations/CaptionEditor.h"
#include "Controls/Look.h"
#include "Playback/PreviewReader.h"
#include "Playback/PreviewView.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/Printers.h"
#include "TestSupport/Waiting.h"
#include "TestSupport/TimelineWorld.h"

#include <QApplication>
#include <QCursor>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// The overlay is a real window's child on the test environment's X server when there is one.
const bool kOnTheXServer = preferTheXServer();

// A plain test window holding a real preview view of a 12 s recording (plain look, so the output frame is the
// whole view) with the overlay over it, on the document's edit and the timeline's selection.
class OverlayViewTest : public testing::Test {
protected:
    OverlayViewTest()
        : world({}, {})
    {
    }

    void SetUp() override
    {
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
        RecordingProject project = world.document->project();
        project.render = RenderSettings::plain();
        world.preview->apply(project.render, project);
        view = new PreviewView(world.preview.get(), 30, &window);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        window.resize(640, 360);
        model = std::make_unique<AnnotationOverlayModel>(
            AnnotationOverlayHost::forEditor(*world.document, *world.model), *world.preview,
            AnnotationOverlayModel::Metrics {});
        model->follow(world.preview.get());
        QObject::connect(world.document.get(), &ProjectDocument::projectChanged, model.get(), [this] {
            world.preview->setScene(world.preview->scene().updatingAnnotations(world.edits().annotations));
        });
        model->follow(world.document.get(), world.model.get());
        overlay = new AnnotationOverlay(model.get(), view);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 20000));
        ASSERT_EQ(overlay->geometry(), view->rect());
    }

    void setAnnotations(std::vector<Annotation> list)
    {
        world.document->changeEdits(QStringLiteral("Set Up"), [&](EditState& edit) { edit.annotations = list; });
    }

    bool drawn() const
    {
        return waitTurningEvents([&] {
            const std::optional<PreviewController::VideoFrame> frame = world.preview->videoFrame();
            return !world.preview->screenReader().busy() && frame && view->lastFrameSerial() == frame->serial;
        });
    }

    QImage grab(const QString& name)
    {
        const QImage image = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        keepGrab(image, name);
        return image;
    }

    TimelineWorld world;
    QWidget window;
    PreviewView* view = nullptr;
    std::unique_ptr<AnnotationOverlayModel> model;
    AnnotationOverlay* overlay = nullptr;
};

bool nearWhite(QRgb pixel)
{
    return qRed(pixel) > 215 && qGreen(pixel) > 215 && qBlue(pixel) > 215;
}

// QTest drags the head handle of a selected arrow; the grab then shows the outline and both handles where
// the stored points say, and the drag was one undo step.
TEST_F(OverlayViewTest, DragsAHandleAndDrawsOutlineAndHandles)
{
    if (kOnTheXServer) {
        EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }
    // A thin red arrow: its move region's outline runs along the bounds, away from the arrow's own line.
    Annotation arrow = shape(AnnotationKind::arrow, {0.25, 0.25}, {0.5, 0.5});
    arrow.color = {1, 0, 0, 1};
    arrow.size = 0.01;
    setAnnotations({arrow});
    world.model->setSelection(TimelineSelection::annotation(arrow.id));
    ASSERT_TRUE(drawn());
    const int steps = world.undo().count();

    const QPoint head(320, 180);
    QTest::mousePress(overlay, Qt::LeftButton, {}, head);
    QTest::mouseMove(overlay, head + QPoint(10, 5));
    QTest::mouseMove(overlay, head + QPoint(96, 54));
    QTest::mouseRelease(overlay, Qt::LeftButton, {}, head + QPoint(96, 54));
    const Annotation& moved = world.edits().annotations.front();
    EXPECT_EQ(moved.from, QPointF(0.25, 0.25));
    EXPECT_EQ(moved.to, QPointF(416.0 / 640, 234.0 / 360));
    EXPECT_EQ(world.undo().count(), steps + 1);
    EXPECT_EQ(world.undo().undoText(), QStringLiteral("Resize Annotation"));

    ASSERT_TRUE(drawn());
    const QImage image = grab(QStringLiteral("overlay-handles.png"));
    const QColor accent = Palette::current().accent;
    for (const QPoint handle : {QPoint(160, 90), QPoint(416, 234)}) {
        SCOPED_TRACE(testing::Message() << handle.x() << "," << handle.y());
        EXPECT_EQ(image.pixel(handle), qRgb(255, 255, 255)) << "the handle's white disc";
        const QColor ring = image.pixelColor(handle + QPoint(0, 5));
        EXPECT_NEAR(ring.red(), accent.red(), 40);
        EXPECT_NEAR(ring.green(), accent.green(), 40);
        EXPECT_NEAR(ring.blue(), accent.blue(), 40);
    }
    // The outline: a white line along each edge of the bounds, the recording inside it.
    for (const QPoint edge : {QPoint(288, 90), QPoint(288, 233), QPoint(160, 160), QPoint(415, 160)}) {
        SCOPED_TRACE(testing::Message() << edge.x() << "," << edge.y());
        EXPECT_TRUE(nearWhite(image.pixel(edge)));
    }
    for (const QPoint inside : {QPoint(288, 100), QPoint(170, 160), QPoint(288, 223)}) {
        EXPECT_FALSE(nearWhite(image.pixel(inside))) << "inside, the recording shows through";
    }

    // Hidden in the middle of a drag, the overlay gets no release: the drag ends all the same, and the next
    // press starts a new one.
    QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(416, 234));
    QTest::mouseMove(overlay, QPoint(430, 240));
    ASSERT_TRUE(model->dragOrigin());
    overlay->hide();
    EXPECT_EQ(model->dragOrigin(), std::nullopt);
    EXPECT_FALSE(model->isDragging());
    EXPECT_EQ(world.undo().count(), steps + 2);
}

// A press where the overlay has no target passes through to the view beneath and leaves the selection; a double
// click on a caption opens the editor over it with the focus; Esc ends editing with the typed text kept.
TEST_F(OverlayViewTest, EditsACaptionInPlace)
{
    Annotation text = caption(QStringLiteral("Hello there"));
    text.anchor = TextAnchor::center;
    Annotation rect = shape(AnnotationKind::rectangle, {0.05, 0.05}, {0.2, 0.2});
    setAnnotations({text, rect});
    world.model->setSelection(TimelineSelection::annotation(rect.id));
    ASSERT_TRUE(waitTurningEvents([&] { return world.preview->captionUnitRect(text.id).has_value(); }));
    ASSERT_TRUE(drawn());

    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(600, 340));
    EXPECT_EQ(world.model->selection(), TimelineSelection::annotation(rect.id));

    QTest::mouseDClick(overlay, Qt::LeftButton, {}, QPoint(320, 180));
    ASSERT_TRUE(overlay->captionEditor());
    EXPECT_EQ(world.model->selection(), TimelineSelection::annotation(text.id));
    ASSERT_TRUE(waitTurningEvents([&] { return overlay->captionEditor()->hasFocus(); }));
    EXPECT_TRUE(model->isEditingText());
    const int steps = world.undo().count();
    QTest::keyClick(overlay->captionEditor(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(overlay->captionEditor(), QStringLiteral("!"));
    QTest::keyClick(overlay->captionEditor(), Qt::Key_Return);
    QTest::keyClicks(overlay->captionEditor(), QStringLiteral("x"));
    EXPECT_EQ(world.edits().annotations.front().text, QStringLiteral("Hello there!\nx"));
    EXPECT_EQ(world.undo().count(), steps + 1);
    ASSERT_TRUE(drawn());
    grab(QStringLiteral("overlay-caption-editor.png"));

    QTest::keyClick(overlay->captionEditor(), Qt::Key_Escape);
    EXPECT_EQ(model->editingCaption(), std::nullopt);
    EXPECT_EQ(overlay->captionEditor(), nullptr);
    EXPECT_EQ(world.edits().annotations.front().text, QStringLiteral("Hello there!\nx"));
}

// In drawing mode the hint shows at the bottom and the pointer is a crosshair; a drag draws the shape, Esc
// leaves freehand drawing.
TEST_F(OverlayViewTest, DrawsWithTheTool)
{
    ASSERT_TRUE(drawn());
    const QRgb under = grab(QStringLiteral("overlay-before-drawing.png")).pixel(320, 360 - 10 - 3);
    model->setDrawingTool(AnnotationKind::freehand);
    ASSERT_TRUE(drawn());
    const QRgb capsule = grab(QStringLiteral("overlay-drawing-hint.png")).pixel(320, 360 - 10 - 3);
    EXPECT_LE(qGray(capsule), qGray(under) * 0.4 + 2) << "the hint's dark capsule at the bottom centre";
    // The X server's own pointer is brought over the overlay too: otherwise its leave event, which may arrive
    // after the synthetic move on a busy machine, takes the crosshair away again.
    QCursor::setPos(overlay->mapToGlobal(QPoint(100, 100)));
    EXPECT_TRUE(waitTurningEvents([&] {
        QTest::mouseMove(overlay, QPoint(100, 100));
        return overlay->cursor().shape() == Qt::CrossCursor;
    }));

    QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(100, 100));
    for (int x = 110; x <= 300; x += 10)
        QTest::mouseMove(overlay, QPoint(x, 100 + (x - 100) / 2));
    QTest::mouseRelease(overlay, Qt::LeftButton, {}, QPoint(300, 200));
    ASSERT_EQ(world.edits().annotations.size(), 1u);
    EXPECT_EQ(world.edits().annotations.front().kind, AnnotationKind::freehand);
    ASSERT_TRUE(drawn());
    grab(QStringLiteral("overlay-freehand.png"));
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(model->drawingTool(), std::nullopt);
    EXPECT_NE(overlay->cursor().shape(), Qt::CrossCursor);
}

} // namespace
