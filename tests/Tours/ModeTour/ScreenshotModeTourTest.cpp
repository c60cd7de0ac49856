// The screenshot-mode tour's parts in this process: the staged library and canvas, the canvas pictures drawn on the
// GPU, the offscreen view pictures and the capture bar's tab.
#include "Tours/ScreenshotModeTour.h"

#include "Project/GradientPreset.h"
#include "Render/RenderEngine.h"
#include "Screenshots/CanvasLayout.h"
#include "Screenshots/CanvasStore.h"
#include "Screenshots/ScreenshotLibrary.h"
#include "Screenshots/ScreenshotWorkspace.h"
#include "Shell/AppModel.h"
#include "Shell/Preferences.h"
#include "Tours/DemoRecording.h"
#include "Tours/TourError.h"
#include "TestSupport/Printers.h"
#include "TestSupport/TestFiles.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

using namespace tavrin;

namespace {

QPointF centre(const QRectF& rect)
{
    return rect.center();
}

// The canvas point of a stored unit point of the annotation space.
QPointF canvasPoint(const QRectF& space, QPointF unit)
{
    return { space.left() + unit.x() * space.width(), space.top() + unit.y() * space.height() };
}

bool anyVisibleTopLevel()
{
    for (const QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible())
            return true;
    return false;
}

} // namespace

// With every still at hand: six raw items newest first, two pictures on the canvas, the badge beside them, the
// look and the four annotations at their canvas points, and the canvas on disk.
TEST(ScreenshotModeStaging, StagesSixItemsAndADecoratedCanvas)
{
    QTemporaryDir root;
    ScreenshotLibrary library(root.path());
    ScreenshotWorkspace workspace(library, nullptr);
    ScreenshotModeTour::stage(workspace);

    struct Expected {
        ImageSource source;
        QSizeF size;
    };
    const QSizeF whole(2560, 1600);
    const Expected expected[] = { { ImageSource::pasted, QSizeF(1160, 560) }, { ImageSource::captured, whole },
        { ImageSource::pasted, whole }, { ImageSource::captured, whole }, { ImageSource::captured, whole },
        { ImageSource::imported, whole } };
    ASSERT_EQ(library.raw().size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(library.raw()[i].source, expected[i].source);
        EXPECT_EQ(library.raw()[i].pixelSize, expected[i].size);
    }
    // The cut-out is the part of the 5.5 s still at (1300, 150).
    const QImage cutOut = QImage(library.filePath(library.raw().front())).convertToFormat(QImage::Format_ARGB32);
    const QImage still = DemoRecording::still(5.5).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(cutOut, still.copy(1300, 150, 1160, 560));

    const ScreenshotCanvas& canvas = workspace.canvas();
    ASSERT_EQ(canvas.images.size(), 2u);
    EXPECT_EQ(canvas.images.front().libraryItem, library.raw().back().id);
    EXPECT_EQ(canvas.images.back().libraryItem, library.raw().front().id);
    EXPECT_EQ(centre(canvas.images.back().frame), QPointF(2150, 1250));
    EXPECT_EQ(canvas.render.background, BackgroundStyle(BackgroundStyle::Gradient { GradientPreset::all().front() }));

    ASSERT_EQ(canvas.annotations.size(), 4u);
    const Annotation& arrow = canvas.annotations[0];
    const Annotation& blur = canvas.annotations[1];
    const Annotation& caption = canvas.annotations[2];
    const Annotation& step = canvas.annotations[3];
    EXPECT_EQ(arrow.kind, AnnotationKind::arrow);
    EXPECT_EQ(blur.kind, AnnotationKind::rectangle);
    EXPECT_EQ(caption.kind, AnnotationKind::text);
    EXPECT_EQ(step.kind, AnnotationKind::image);
    const QRectF space = canvas.annotationSpace;
    const auto near = [](QPointF a, QPointF b) { return std::abs(a.x() - b.x()) < 1e-6 && std::abs(a.y() - b.y()) < 1e-6; };
    EXPECT_TRUE(near(canvasPoint(space, arrow.from), QPointF(1900, 180)));
    EXPECT_TRUE(near(canvasPoint(space, arrow.to), QPointF(2250, 700)));
    EXPECT_TRUE(near(canvasPoint(space, blur.to), QPointF(1200, 1450)));
    EXPECT_TRUE(near(canvasPoint(space, caption.from), QPointF(1280, 1500)));
    EXPECT_EQ(caption.from, caption.to);
    EXPECT_TRUE(near(canvasPoint(space, step.to), QPointF(2400, 230)));
    EXPECT_EQ(arrow.color, (OrvelColor { 1, 59.0 / 255, 48.0 / 255, 1 }));
    EXPECT_TRUE(blur.filled);
    EXPECT_EQ(blur.color.a, 0);
    EXPECT_EQ(caption.text, QStringLiteral("Bulk export is here"));
    EXPECT_EQ(caption.anchor, TextAnchor::bottom);
    EXPECT_EQ(canvas.blurRegions, std::set<QUuid> { blur.id });
    EXPECT_EQ(canvas.steps, (std::map<QUuid, int> { { step.id, 1 } }));
    EXPECT_EQ(step.imageAsset, QStringLiteral("step-demo.png"));

    const QDir folder(library.canvasDirectory(canvas.id));
    EXPECT_EQ(QImage(folder.filePath(QStringLiteral("assets/step-demo.png"))).size(), QSize(256, 256));
    ASSERT_TRUE(QFileInfo(folder.filePath(QStringLiteral("canvas.json"))).isFile());
    EXPECT_EQ(CanvasStore::load(folder.path(), canvas.id).annotations, canvas.annotations);
}

// With one still the stage stops before the canvas: the one item stays in the library, the canvas as it was.
TEST(ScreenshotModeStaging, OneStoredPictureIsNotEnough)
{
    QTemporaryDir root;
    ScreenshotLibrary library(root.path());
    ScreenshotWorkspace workspace(library, nullptr);
    const ScreenshotCanvas before = workspace.canvas();
    const auto onlyTheFirst = [](double seconds) { return seconds == 0.5 ? DemoRecording::still(seconds) : QImage(); };
    try {
        ScreenshotModeTour::stage(workspace, onlyTheFirst);
        ADD_FAILURE() << "staged a canvas with one picture";
    } catch (const TourError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("could not stage images"));
    }
    EXPECT_EQ(library.raw().size(), 1u);
    EXPECT_EQ(workspace.canvas(), before);
}

// Canvas pictures are at most 1800 pixels on their longer side (halves rounded up) and come out upright: a
// picture red above and blue below shows red in the upper half of the image.
TEST(ScreenshotModeCanvasImage, SizesAndOrientation)
{
    const std::shared_ptr<Compositor> compositor = RenderEngine::shared();
    ASSERT_TRUE(compositor) << "the test environment has a GL device";
    QTemporaryDir assets;
    QImage picture(64, 40, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::blue);
    QPainter(&picture).fillRect(0, 0, 64, 20, Qt::red);
    ASSERT_TRUE(picture.save(assets.filePath(QStringLiteral("picture.png"))));

    struct Case {
        QSizeF canvas;
        QSize image;
    };
    const Case cases[] = {
        { QSizeF(4800, 3000), QSize(1800, 1125) },
        { QSizeF(3600, 2001), QSize(1800, 1001) },
        { QSizeF(1600, 1000), QSize(1600, 1000) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image.width() * 10000 + c.image.height());
        ScreenshotCanvas canvas;
        canvas.render.padding = 0;
        CanvasImage image;
        image.asset = QStringLiteral("picture.png");
        image.pixelSize = QSizeF(64, 40);
        image.frame = QRectF(QPointF(0, 0), c.canvas);
        canvas.images.push_back(image);
        ASSERT_EQ(CanvasLayout::canvasRect(canvas).size(), c.canvas);

        const QImage drawn = ScreenshotModeTour::canvasImage(canvas, compositor, assets.path());
        ASSERT_EQ(drawn.size(), c.image);
        const QColor top = drawn.pixelColor(drawn.width() / 2, drawn.height() / 4);
        const QColor bottom = drawn.pixelColor(drawn.width() / 2, drawn.height() * 3 / 4);
        EXPECT_GT(top.red(), 200) << top.name().toStdString();
        EXPECT_LT(top.blue(), 60) << top.name().toStdString();
        EXPECT_GT(bottom.blue(), 200) << bottom.name().toStdString();
        EXPECT_LT(bottom.red(), 60) << bottom.name().toStdString();
    }
}

// A picture into a folder that does not exist fails with the file's name, and its host is hidden already.
TEST(ScreenshotModeRender, AFailedWriteLeavesNoFileAndNoWindow)
{
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("missing/picture.png"));
    try {
        ScreenshotModeTour::render(new QWidget, QSize(40, 30), false, path);
        ADD_FAILURE() << "wrote into a missing folder";
    } catch (const TourError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("cannot write picture.png"));
    }
    EXPECT_FALSE(anyVisibleTopLevel());
    EXPECT_FALSE(QFileInfo::exists(path));
}

// The capture bar's three pictures store each tab for its picture and put back what was stored before: an absent
// key stays absent and "library" stays "library", also when the second picture cannot be written (a folder is in
// its place).
TEST(ScreenshotModeCaptureBar, TabIsPutBackOnEveryWayOut)
{
    QTemporaryDir root;
    const QString settingsFile = root.filePath(QStringLiteral("Tavrin.conf"));
    Preferences preferences(settingsFile);
    AppModel app(preferences, settingsFile, root.filePath(QStringLiteral("Autosave")), nullptr);

    struct Case {
        const char* name;
        std::optional<QString> before;
        bool failsAtSecond;
    };
    const Case cases[] = {
        { "absent", std::nullopt, false },
        { "library", QStringLiteral("library"), false },
        { "absent, the second picture fails", std::nullopt, true },
        { "library, the second picture fails", QStringLiteral("library"), true },
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString output = root.filePath(QStringLiteral("out%1").arg(++run));
        ASSERT_TRUE(QDir().mkpath(output));
        if (c.failsAtSecond) {
            ASSERT_TRUE(QDir(output).mkdir(QStringLiteral("recorder-bar-screenshot.png")));
        }
        {
            QSettings settings(settingsFile, QSettings::IniFormat);
            if (c.before)
                settings.setValue("recorderBar.mode", *c.before);
            else
                settings.remove("recorderBar.mode");
        }
        bool failed = false;
        try {
            ScreenshotModeTour::captureBar(app, preferences, output);
        } catch (const TourError& error) {
            failed = true;
            EXPECT_EQ(error.message(), "cannot write recorder-bar-screenshot.png");
        }
        EXPECT_EQ(failed, c.failsAtSecond);
        const QStringList written = c.failsAtSecond
            ? QStringList { "recorder-bar-screenshot.png", "recorder-bar-video.png" }
            : QStringList { "recorder-bar-library.png", "recorder-bar-screenshot.png", "recorder-bar-video.png" };
        EXPECT_EQ(test::folderEntries(output), written);
        const QSettings after(settingsFile, QSettings::IniFormat);
        EXPECT_EQ(after.contains("recorderBar.mode"), c.before.has_value());
        if (c.before) {
            EXPECT_EQ(after.value("recorderBar.mode").toString(), *c.before);
        }
        EXPECT_FALSE(anyVisibleTopLevel());
    }
    // Each picture is the bar on another tab: the three differ.
    const QDir pictures(root.filePath(QStringLiteral("out1")));
    const QImage video(pictures.filePath(QStringLiteral("recorder-bar-video.png")));
    const QImage screenshot(pictures.filePath(QStringLiteral("recorder-bar-screenshot.png")));
    const QImage library(pictures.filePath(QStringLiteral("recorder-bar-library.png")));
    EXPECT_EQ(video.size(), QSize(1000, 220));
    EXPECT_NE(video, screenshot);
    EXPECT_NE(screenshot, library);
}
