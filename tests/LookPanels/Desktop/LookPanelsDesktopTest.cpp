/*
 * Drives the inspector and the branding panels through real windows, and checks what reaches the
 * document, the preview's scene and the painted pixels. EditorLikeWorld ties these together: a
 * control writes to the document, the document's projectChanged signal reapplies the look to the
 * preview, and a test then reads the result straight away. Opening windows, settling thumbnails
 * and laying out sections take turns of the event loop, so each of those is waited for before a
 * grab. The grabs are kept as pictures, with checks only on sizes and on a few accent colours.
 */
#include "LookPanels/AnchorGrid.h"
#include "LookPanels/AnnotationSection.h"
#include "LookPanels/BackgroundPicker.h"
#include "LookPanels/BrandingPopover.h"
#include "LookPanels/ColorSwatches.h"
#include "LookPanels/Inspector.h"
#include "LookPanels/LogoPanel.h"
#include "LookPanels/SystemWallpaperGrid.h"
#include "LookPanels/WatermarkPanel.h"
#include "Controls/Icons.h"
#include "Controls/Look.h"
#include "Platform/Gpu/Texture.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/PreviewFixtures.h"
#include "TestSupport/Waiting.h"
#include "Timeline/TimelineModel.h"

#include "LookPanels/LookPanelsTestKit.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin {
namespace {

using namespace tavrin::test;

// The initialiser of a namespace-scope constant runs before the body of main, so the call comes
// before a QApplication created there, which is when Qt settles its platform.
const bool kOnTheXServer = preferTheXServer();

// The inspector in a plain window over a real document of a real recording, and the preview the editor keeps
// in step with the look (apply on every change, as the editor view does).
struct EditorLikeWorld {
    // Members are destroyed in reverse order: the window goes first, then the preview, the
    // document, and last this folder, so the files outlive everything that was opened from them.
    QTemporaryDir folder;
    std::unique_ptr<ProjectDocument> document;
    std::unique_ptr<PreviewController> preview;
    QWidget window;
    // Not an owner: the layout makes the inspector a child of the window, which deletes it.
    Inspector* inspector = nullptr;

    EditorLikeWorld()
    {
        Icons::install();
        // 30 frames at 10 a second make three seconds, so the caption at 0.5 to 1.5 and the
        // removed zoom at 1 to 2 both lie inside the recording.
        RecordingProject project
            = indexedProject(folder.filePath(QStringLiteral("p.tavrin")), { .frameCount = 30, .fps = 10 });
        project.metadata.hasCamera = true;
        project.edits.annotations = { annotation(0.5, 1.5, true) };
        project.edits.removedZooms = { RemovedZoom { 1, 2 } };
        document = std::make_unique<ProjectDocument>(project,
            DocumentServices { Autosave(Autosave::directoryIn(folder.filePath(QStringLiteral("support")))),
                RecentProjects(folder.filePath(QStringLiteral("Tavrin.conf"))), {}, {} });
        preview = openPreview(project);
        // Two of the desktop's wallpapers: an evening sky and a picture that does not decode (the plain fill).
        QImage sky(160, 90, QImage::Format_RGB32);
        QPainter painter(&sky);
        QLinearGradient gradient(0, 0, 0, 90);
        gradient.setColorAt(0, QColor(40, 60, 140));
        gradient.setColorAt(1, QColor(240, 150, 90));
        painter.fillRect(sky.rect(), gradient);
        // Without this the painter would stay active on the image until the constructor returns,
        // past the save below.
        painter.end();
        EXPECT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("walls"))));
        EXPECT_TRUE(sky.save(folder.filePath(QStringLiteral("walls/evening-sky.png"))));
        QFile broken(folder.filePath(QStringLiteral("walls/broken.png")));
        EXPECT_TRUE(broken.open(QIODevice::WriteOnly) && broken.write("no picture") > 0);
        // Closing flushes the bytes to disk before the inspector looks through the folder.
        broken.close();
        // The preview is the context object, so the connection ends with it, and it goes before
        // the document does. Connected in one thread, the lambda runs inside the document's
        // change, which is why a test can read the scene right after a click.
        QObject::connect(document.get(), &ProjectDocument::projectChanged, preview.get(),
            [this] { preview->apply(document->project().render, document->project()); });
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // Only the wallpaper folder is given; the two empty hooks mean that no section comes from
        // a host.
        inspector = new Inspector(document.get(), { { folder.filePath(QStringLiteral("walls")) }, {}, {} });
        layout->addWidget(inspector);
        window.resize(Inspector::kWidth, 900);
        window.show();
        EXPECT_TRUE(waitTurningEvents([&] { return window.isVisible(); }));
    }
};

// A photo stored on its side with an EXIF orientation that turns it upright (6: a quarter turn clockwise):
// 40 × 20 stored, 20 × 40 upright. Qt's JPEG writer writes no orientation, so the EXIF segment is put in by hand.
QString writeTurnedPhoto(const QString& path)
{
    QImage stored(40, 20, QImage::Format_RGB32);
    stored.fill(Qt::darkGreen);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(stored.save(&buffer, "JPEG"));
    // "Exif\0\0", a big-endian TIFF header, one IFD entry: tag 0x0112 (orientation), SHORT, 1 value, 6.
    const QByteArray exif
        = QByteArray("Exif\0\0MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0", 32);
    // APP1 marker. The two bytes after it hold the length, high byte first, counting themselves
    // but not the marker: 32 + 2 = 34, so 0x00 0x22. The explicit 32 above is needed because the
    // data contains zero bytes, where a plain C string would end.
    QByteArray segment("\xff\xe1", 2);
    segment.append(char((exif.size() + 2) >> 8)).append(char((exif.size() + 2) & 0xff)).append(exif);
    // Offset 2 is just behind the start-of-image marker (FF D8), which has to stay first in a
    // JPEG.
    jpeg.insert(2, segment);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(jpeg);
    file.close();
    // Proves that Qt reads the inserted orientation, so a wrong texture size in the test below
    // can't come from a badly made photo.
    EXPECT_EQ(QImageReader(path).transformation(), QImageIOHandler::TransformationRotate90);
    return path;
}

TEST(LookPanelsDesktop, ChosenPortraitPhotoShowsUprightInThePreview)
{
    EditorLikeWorld world;
    AnsweringPrompter prompter;
    const QString photo = writeTurnedPhoto(world.folder.filePath(QStringLiteral("portrait.jpg")));
    // The answer is queued before the click, because the click is what asks for a file.
    prompter.answers.push_back(QStringList { photo });
    world.inspector->backgroundPicker()->imageButton()->click();

    EXPECT_EQ(world.document->project().render.background, BackgroundStyle(BackgroundStyle::Image { photo }));
    const std::shared_ptr<Texture> texture = world.preview->scene().backgroundTexture;
    ASSERT_NE(texture, nullptr);
    // The stored 40 × 20 would mean that the orientation was dropped on the way to the texture.
    EXPECT_EQ(texture->size(), QSize(20, 40));
    EXPECT_EQ(world.preview->scene().settings.background, world.document->project().render.background);
}

// The whole column and both panels, written as pictures for a person to look at.
TEST(LookPanelsDesktop, GrabsOfTheInspectorAndThePanels)
{
    EditorLikeWorld world;
    EXPECT_EQ(world.inspector->width(), Inspector::kWidth);
    SystemWallpaperGrid* grid = world.inspector->backgroundPicker()->wallpapers();
    // The picture that does not decode is listed as well, and the index 1 used below relies on
    // there being two.
    ASSERT_EQ(grid->available().size(), 2u);
    // A grab taken earlier could show tiles whose thumbnails are still on their way.
    ASSERT_TRUE(waitTurningEvents([&] { return grid->thumbnailsSettled(); }));
    RenderSettings chosen = world.document->project().render;
    chosen.background = BackgroundStyle::System { grid->available()[1].id };
    world.document->setRender(chosen);
    QImage column = world.inspector->content()->grab().toImage();
    // Taller than the 900 of the window, so the grab holds the whole content and not just the part
    // scrolled into view.
    EXPECT_GT(column.height(), 900);
    keepGrab(column, QStringLiteral("inspector.png"));

    QTemporaryDir folder;
    QImage logo(80, 40, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so the parts left unpainted must be cleared first.
    logo.fill(Qt::transparent);
    {
        QPainter painter(&logo);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(230, 80, 40));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(4, 4, 32, 32));
        painter.setBrush(QColor(40, 90, 220));
        painter.drawRoundedRect(QRectF(42, 8, 34, 24), 6, 6);
    }
    const QString logoPath = folder.filePath(QStringLiteral("logo.png"));
    ASSERT_TRUE(logo.save(logoPath));
    // Read again from the document, so that the wallpaper chosen above stays in the settings
    // written back.
    RenderSettings render = world.document->project().render;
    render.branding.logoPath = logoPath;
    render.branding.logo.enabled = true;
    world.document->setRender(render);

    BrandingPopover logoPopover(ToolStripModel::BrandPanel::logo, world.document.get(), folder.path());
    logoPopover.showBelow(nullptr);
    ASSERT_TRUE(waitTurningEvents([&] { return logoPopover.isVisible(); }));
    const QImage logoGrab = logoPopover.panel()->grab().toImage();
    EXPECT_EQ(logoGrab.width(), BrandingPanel::kWidth);
    keepGrab(logoGrab, QStringLiteral("logo-panel.png"));
    logoPopover.hide();

    // The logo file is set by now, but this test has not switched the watermark on.
    BrandingPopover watermarkPopover(ToolStripModel::BrandPanel::watermark, world.document.get(), folder.path());
    watermarkPopover.showBelow(nullptr);
    ASSERT_TRUE(waitTurningEvents([&] { return watermarkPopover.isVisible(); }));
    keepGrab(watermarkPopover.panel()->grab().toImage(), QStringLiteral("watermark-panel-off.png"));
    watermarkPopover.hide();

    // Default branding drops the logo file too, and the same popover is shown again to picture the
    // panel without one.
    RenderSettings empty = world.document->project().render;
    empty.branding = BrandingSettings {};
    world.document->setRender(empty);
    watermarkPopover.showBelow(nullptr);
    ASSERT_TRUE(waitTurningEvents([&] { return watermarkPopover.isVisible(); }));
    keepGrab(watermarkPopover.panel()->grab().toImage(), QStringLiteral("watermark-panel-empty.png"));
}

// Near the colour within a few levels a channel (antialiasing and the palette's rounding).
bool near(const QColor& pixel, const QColor& expected)
{
    // The limit holds for the sum over the three channels, not for each: 13 off in each gives 39
    // and passes, 14 in each gives 42 and fails. Alpha is not compared.
    return std::abs(pixel.red() - expected.red()) + std::abs(pixel.green() - expected.green())
        + std::abs(pixel.blue() - expected.blue())
        < 40;
}

TEST(LookPanelsDesktop, GrabsOfTheAnnotationSections)
{
    // The colour and the anchor chosen here decide which swatch (3) and which cell (8) must be lit
    // further down.
    Annotation text = annotation(0.5, 2.5);
    text.color = Annotation::colorChoices[3].color; // Red
    text.anchor = TextAnchor::bottomTrailing;
    Annotation shape = annotation(0.5, 2.5);
    shape.kind = AnnotationKind::rectangle;
    shape.filled = true;
    EditorLikeWorld world;
    world.document->changeEdits(QStringLiteral("Add"), [&](EditState& edit) { edit.annotations = { text, shape }; });
    // Declared before the inspector so that it outlives it: the inspector's hook and the
    // connection below both use the model.
    TimelineModel timeline(world.document.get(), nullptr);
    Inspector inspector(
        world.document.get(), Inspector::Hooks { {}, {}, editorAnnotationSections(*world.document, timeline) });
    // Has to be connected before the first selection, since this is the only path from the
    // timeline's selection to this inspector.
    QObject::connect(&timeline, &TimelineModel::selectionChanged, &inspector, [&] {
        inspector.setSelection(
            int(timeline.selection().annotationIds().size()), timeline.selection().soleAnnotation().has_value());
    });
    inspector.resize(Inspector::kWidth, 900);
    inspector.show();
    ASSERT_TRUE(waitTurningEvents([&] { return inspector.isVisible(); }));

    timeline.setSelection(TimelineSelection::annotation(text.id));
    auto* section = inspector.findChild<AnnotationSection*>();
    ASSERT_TRUE(section);
    // Laid out once the inspector's column took the new section in.
    const auto laidOut = [](QWidget* widget) {
        // Wrapped text makes a widget's height depend on its width, so the size hint counts only
        // for widgets without such a rule.
        const int wanted
            = widget->hasHeightForWidth() ? widget->heightForWidth(widget->width()) : widget->sizeHint().height();
        return widget->height() >= wanted;
    };
    ASSERT_TRUE(waitTurningEvents([&] { return laidOut(section); }));
    const QImage grab = section->grab().toImage();
    keepGrab(grab, QStringLiteral("annotation-section-text.png"));
    const QColor accent = Palette::current().accent;
    const auto at = [&](QWidget* part, QPoint point) {
        // Widget positions are logical and the grab is in device pixels: at a ratio of 2, the
        // point (10, 2) is read at (20, 4).
        return grab.pixelColor(part->mapTo(section, point) * grab.devicePixelRatio());
    };
    // The ring of the current swatch (Red) is the accent; White's is not.
    QAbstractButton* red = section->swatches()->swatches()[3];
    QAbstractButton* white = section->swatches()->swatches()[0];
    EXPECT_TRUE(near(at(red, QPoint(red->width() / 2, 2)), accent))
        << at(red, QPoint(red->width() / 2, 2)).name().toStdString();
    EXPECT_FALSE(near(at(white, QPoint(white->width() / 2, 2)), accent));
    // The current grid cell (bottom right) is filled with the accent, the others are not.
    QAbstractButton* current = section->anchorGrid()->cells()[8];
    // The nine cells run row by row, so 0 is the top left and 8 the bottom right.
    QAbstractButton* other = section->anchorGrid()->cells()[0];
    EXPECT_TRUE(near(at(current, current->rect().center()), accent));
    EXPECT_FALSE(near(at(other, other->rect().center()), accent));

    timeline.setSelection(TimelineSelection::annotation(shape.id));
    // The pointer found for the text is used again, so the inspector must keep its section when
    // one single annotation replaces another.
    ASSERT_TRUE(waitTurningEvents([&] { return laidOut(section); }));
    keepGrab(section->grab().toImage(), QStringLiteral("annotation-section-rectangle.png"));
    // Two ids leave no sole annotation, which brings the section for several in place of the one
    // for a single annotation.
    timeline.setSelection(TimelineSelection::annotations({ text.id, shape.id }));
    auto* many = inspector.findChild<AnnotationsSection*>();
    ASSERT_TRUE(many);
    ASSERT_TRUE(waitTurningEvents([&] { return laidOut(many); }));
    keepGrab(many->grab().toImage(), QStringLiteral("annotations-section.png"));
}

} // namespace
} // namespace tavrin
