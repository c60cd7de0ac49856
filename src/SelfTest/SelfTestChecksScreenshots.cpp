// The screenshot-mode checks: a library of the run's own, canvases built in memory, their layout, GPU renders
// read back pixel by pixel, how annotations and the stage behave as a canvas grows, the library's clearing
// rules and the canvas file's round trip.
#include "SelfTest/ArrangeCheck.h"
#include "SelfTest/SelfTest.h"
#include "SelfTest/SelfTestChecks.h"
#include "SelfTest/SelfTestPictures.h"

#include "Render/Compositor.h"
#include "Screenshots/CanvasController.h"
#include "Screenshots/CanvasLayout.h"
#include "Screenshots/CanvasSceneBuilder.h"
#include "Screenshots/CanvasStore.h"
#include "Screenshots/ScreenshotCanvas.h"
#include "Screenshots/ScreenshotLibrary.h"
#include "Support/Json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineF>

#include <algorithm>
#include <cmath>

namespace tavrin::SelfTest {

namespace {

using namespace ReportText;

// Must not return: callers go straight on to dereference an optional or an iterator that the
// failed test found empty. That rests on fail() never coming back, and changing fail() to report
// and carry on would make this attribute undefined behaviour.
[[noreturn]] void miss(const QString& sentence)
{
    fail(QStringLiteral("screenshots: ") + sentence);
}

void passed(const QString& summary)
{
    pass(QStringLiteral("screenshots: ") + summary);
}

// Used in the pass summaries alone, so the truncation never decides a check: 37.5 is reported as
// "37".
QString whole(double value)
{
    return QString::number(qint64(value)); // truncated toward zero
}

double distance(QPointF a, QPointF b)
{
    return QLineF(a, b).length();
}

// Keeps the order of the items, so comparing the result with an expected list checks the order as
// well as the membership.
std::vector<QUuid> idsOf(const std::vector<ScreenshotItem>& items)
{
    std::vector<QUuid> ids;
    for (const ScreenshotItem& item : items)
        ids.push_back(item.id);
    return ids;
}

// The unit coordinates of a canvas point in the canvas's annotation space.
QPointF unit(const ScreenshotCanvas& canvas, QPointF p)
{
    const QRectF& s = canvas.annotationSpace;
    // The floor of 1.0 keeps an empty space from dividing by zero. In a space 200 wide starting at
    // 0, x = 80 becomes 0.4. Nothing is clamped, so a point beyond the space gives a value above
    // 1, which the arrow of the growth check relies on.
    return { (p.x() - s.left()) / std::max(s.width(), 1.0), (p.y() - s.top()) / std::max(s.height(), 1.0) };
}

// An annotation with the checks' defaults (which are a new annotation's), from and to given in canvas pixels.
Annotation annotation(const ScreenshotCanvas& canvas, AnnotationKind kind, QPointF from, QPointF to)
{
    // The end time is not set here, so each caller sets it. The two points are turned into
    // fractions of the space the canvas has at this moment, so put the pictures on the canvas
    // before calling this.
    Annotation a;
    a.kind = kind;
    a.start = 0;
    a.color = OrvelColor { 1, 1, 1, 1 };
    a.text = QStringLiteral("Text");
    a.backdrop = OrvelColor { 0, 0, 0, 0.62 };
    a.anchor = TextAnchor::top;
    a.placedFreely = false;
    a.isSubtitle = false;
    a.size = 0.055;
    a.filled = false;
    a.points.clear();
    a.imageAsset.reset();
    a.imageAspect = 1;
    a.anchoredToContent = true;
    a.from = unit(canvas, from);
    a.to = unit(canvas, to);
    return a;
}

// One shared slot, written by setAnnotationChecks() and read at the end of run(). As a local
// static it is built on first use, so it exists whichever of the two comes first.
AnnotationChecks& annotationChecks()
{
    static AnnotationChecks checks;
    return checks;
}

// Runs the steps in a fixed order over shared state. Three pictures go into a library on disk, are
// copied into a separate assets folder and become canvas images, from which each step builds or
// extends a canvas. It then compares layout numbers, rendered pixels or library listings with what
// the step expects. The first miss ends the run, so a later step can count on what the earlier
// ones left in the members.
class ScreenshotChecks {
public:
    // Only builds path strings; no file or folder is touched before run(). The assets folder lies
    // beside the library's folder, not inside it, which lets the clearing check tell the two
    // apart.
    ScreenshotChecks(std::shared_ptr<Compositor> compositor, const QString& root)
        : m_compositor(std::move(compositor))
        , m_root(root)
        , m_assets(QDir(root).filePath(QStringLiteral("screenshots/canvas/assets")))
    {
    }

    void run()
    {
        // The order matters. The padding and row steps build the main canvas that the render, crop
        // and round-trip steps use, the stay-put step makes the box that the round trip saves, and
        // the growth step makes the canvas that the drag step needs. Clearing comes after the
        // image copies because it deletes library items.
        openLibrary();
        makeImages();
        checkPaddingAndShape();
        checkRowAndColumn();
        checkRender();
        checkCrop();
        checkBlur();
        checkAnnotationsStayPut();
        checkGrowth();
        checkCaption();
        checkDrag();
        checkArrangeControl();
        checkClearing();
        checkRoundTrip();
        // Both callbacks are tested before either runs, so a run without setAnnotationChecks()
        // ends in a clear message instead of a call through an empty function.
        if (!annotationChecks().selection || !annotationChecks().clipboard)
            miss(QStringLiteral("the annotation checks were not handed in"));
        annotationChecks().selection();
        annotationChecks().clipboard(m_assets);
    }

private:
    ScreenshotItem add(const QByteArray& png, ImageSource source, const std::optional<QString>& name)
    {
        const std::optional<ScreenshotItem> item = m_library->addRaw(png, QStringLiteral("png"), source, name);
        if (!item)
            miss(QStringLiteral("could not add to the library"));
        return *item;
    }

    // Steps 1 and 2: the library of the run's own, its three fixtures, listed newest first and measured.
    void openLibrary()
    {
        m_library = std::make_unique<ScreenshotLibrary>(QDir(m_root).filePath(QStringLiteral("screenshots/library")));
        // The order of these three calls sets the ages that later steps depend on: red is the
        // oldest, then green, then striped. The clearing check expects green to go first because
        // red, though older, is protected there.
        m_red = add(solidPNG(400, 300, QColor(255, 0, 0)), ImageSource::captured, std::nullopt);
        m_green = add(solidPNG(200, 200, QColor(0, 255, 0)), ImageSource::pasted, std::nullopt);
        m_striped = add(stripedPNG(400, 300), ImageSource::imported, QStringLiteral("stripes"));

        if (idsOf(m_library->raw()) != std::vector { m_striped.id, m_green.id, m_red.id })
            miss(QStringLiteral("library is not newest first"));
        if (!exactlyEqual(m_red.pixelSize, QSizeF(400, 300)) || m_striped.fileType != QLatin1String("PNG"))
            miss(QStringLiteral("raw item size/type not read (") + size(m_red.pixelSize) + QStringLiteral(", ")
                + m_striped.fileType + QLatin1Char(')'));
    }

    // Step 3: the canvases' own copies of the pictures, and the three canvas images made of them.
    CanvasImage imageOf(const ScreenshotItem& item, const QString& name)
    {
        const QString source = m_library->filePath(item);
        const QString target = QDir(m_assets).filePath(item.file);
        // QFile::copy does not overwrite, so a file of the same name left in the assets folder
        // from an earlier run makes this throw. It does not create folders either, which is why
        // makeImages() makes the folder first.
        if (!QFile::copy(source, target))
            throw FileError(QStringLiteral("Could not copy \u201c%1\u201d into the canvas's assets folder.").arg(item.file),
                source + QStringLiteral(" -> ") + target);
        CanvasImage image;
        image.name = name;
        image.asset = item.file;
        image.pixelSize = item.pixelSize;
        image.source = item.source;
        image.libraryItem = item.id;
        // The frame starts at the canvas origin at the picture's full pixel size, so one canvas
        // unit is one picture pixel. The crop is in fractions of the picture, and 0, 0, 1, 1 shows
        // the whole of it.
        image.frame = QRectF(QPointF(0, 0), item.pixelSize);
        image.crop = QRectF(0, 0, 1, 1);
        image.isHidden = false;
        return image;
    }

    void makeImages()
    {
        if (!QDir().mkpath(m_assets))
            throw FileError(QStringLiteral("Could not create the canvas's assets folder."), m_assets);
        m_image1 = imageOf(m_red, QStringLiteral("Image 1"));
        m_image2 = imageOf(m_green, QStringLiteral("Image 2"));
        m_image3 = imageOf(m_striped, QStringLiteral("Image 3"));
    }

    // Step 4: the padding around one picture, and the 16:9 shape holding it.
    void checkPaddingAndShape()
    {
        m_main.render.background = BackgroundStyle::Solid { OrvelColor { 0, 0, 1, 1 } };
        m_main.render.padding = 0.1;
        m_main.add(m_image1);

        const QRectF r = CanvasLayout::canvasRect(m_main);
        // The picture's left edge is at x = 0, so the canvas's left edge is negative by exactly
        // the padding.
        const double padding = -r.left();
        // The padding is measured against the shorter side of the finished canvas, not of the
        // picture. With equal padding all round, 400x300 needs 37.5 px: the shorter side becomes
        // 300 + 2 × 37.5 = 375, and 37.5 / 375 = 0.1.
        if (std::abs(padding / std::min(r.width(), r.height()) - 0.1) >= 0.01)
            miss(QStringLiteral("padding is ") + decimal(padding) + QStringLiteral("px of ") + size(r.size())
                + QStringLiteral(", not 10%"));

        m_main.sizePreset = CanvasSizePreset::wide;
        const QRectF r2 = CanvasLayout::canvasRect(m_main);
        const std::optional<QRectF> content = m_main.contentBounds();
        if (std::abs(r2.width() / r2.height() - 16.0 / 9.0) >= 0.01 || !content || !r2.contains(*content))
            miss(QStringLiteral("16:9 canvas is ") + size(r2.size()));
        // The later steps share this canvas and measure it fitted to its images, so the fixed
        // shape must not stay on.
        m_main.sizePreset = CanvasSizePreset::fit;
        passed(QStringLiteral("canvas fits its images with ") + whole(padding)
            + QStringLiteral("px padding, fixed shapes contain them"));
    }

    // Step 5: a row and a column of two pictures, the spacing's gap between them and centred across.
    void checkRowAndColumn()
    {
        m_main.add(m_image2);
        m_main.spacing = 0.05;
        m_main.arrangement = CanvasArrangement::row;
        m_main.applyArrangement();
        QRectF f0 = m_main.images.at(0).frame;
        QRectF f1 = m_main.images.at(1).frame;
        // The gap of 20 px is the spacing of 0.05 times 400, the longer side of Image 1. If the
        // first frame spans x 0 to 400 and y 0 to 300, the 200x200 picture belongs at x = 420, y =
        // 50, which puts both centres at y = 150.
        if (std::abs(f1.left() - (f0.right() + 20)) >= 0.5 || std::abs(f1.center().y() - f0.center().y()) >= 0.5)
            miss(QStringLiteral("row put ") + rect(f1) + QStringLiteral(" after ") + rect(f0));

        m_main.arrangement = CanvasArrangement::column;
        m_main.applyArrangement();
        f0 = m_main.images.at(0).frame;
        f1 = m_main.images.at(1).frame;
        if (std::abs(f1.top() - (f0.bottom() + 20)) >= 0.5 || std::abs(f1.center().x() - f0.center().x()) >= 0.5)
            miss(QStringLiteral("column put ") + rect(f1) + QStringLiteral(" under ") + rect(f0));

        // Leaves the pictures in a row again, the layout in which the render and crop steps find
        // them.
        m_main.arrangement = CanvasArrangement::row;
        m_main.applyArrangement();
        passed(QStringLiteral("row and column arrangements, spaced and centred"));
    }

    // Step 6: one output pixel per canvas pixel, the colours, rounded corners and the shadow; canvas.png.
    void checkRender()
    {
        const QRectF r = CanvasLayout::canvasRect(m_main);
        const QImage image = renderCanvasImage(m_compositor, m_main, m_assets);
        if (image.width() != int(r.width()) || image.height() != int(r.height()))
            miss(QStringLiteral("export is %1x%2, canvas ").arg(image.width()).arg(image.height()) + size(r.size()));
        const RGBAImage pixels = rgba(image);
        // Canvas coordinates can be negative while pixel indexes start at 0, so the canvas's top
        // left is subtracted first. With a left edge of -37, canvas x = 0 is pixel column 37.
        // Subtracting before the cast also keeps the value positive inside the canvas, where int()
        // then rounds down.
        const auto at = [&](QPointF p) { return pixels.pixel(int(p.x() - r.left()), int(p.y() - r.top())); };
        const QRectF f0 = m_main.images.at(0).frame;
        const QRectF f1 = m_main.images.at(1).frame;

        const Rgb first = at(f0.center());
        if (first.r < 241 || first.g > 19)
            miss(QStringLiteral("image 1 renders as ") + colour(first));
        const Rgb second = at(f1.center());
        if (second.g < 241 || second.r > 19)
            miss(QStringLiteral("image 2 renders as ") + colour(second));
        // A pixel near the canvas corner, in the padding and away from both pictures. The shadow
        // test below compares against this colour too.
        const Rgb background = pixels.pixel(3, 3);
        if (background.b < 241 || background.r > 19)
            miss(QStringLiteral("background renders as ") + colour(background));
        // Half a pixel inside the first picture's top left corner. A square corner would show the
        // picture's red of 255 here; a rounded one lets the blue background through, so red has to
        // stay at 199 or less.
        const Rgb corner = at(f0.topLeft() + QPointF(0.5, 0.5));
        if (corner.r > 199)
            miss(QStringLiteral("corners are square (") + colour(corner) + QLatin1Char(')'));
        // Three pixels below the picture is bare background, so only a shadow can make its blue
        // more than 10 levels darker than the sample from the corner.
        const Rgb under = at(QPointF(f0.center().x(), f0.bottom() + 3));
        if (!(under.b < background.b - 10))
            miss(QStringLiteral("no shadow under the image (") + colour(under) + QLatin1Char(')'));

        // Written after the colour tests, so canvas.png appears only when they have passed.
        writePNGImage(image, QDir(m_root).filePath(QStringLiteral("canvas.png")));
        passed(QStringLiteral("renders at 1× — %1x%2, rounded, shadowed").arg(image.width()).arg(image.height()));
    }

    // Step 7: cropping to the right half narrows the window onto the picture; the picture stays where it was.
    void checkCrop()
    {
        // A copy, so the main canvas keeps its uncropped picture for the round trip.
        CanvasImage image = m_main.images.at(0);
        const QRectF full0 = image.uncroppedFrame();
        const QRectF old = image.frame;
        image.setCrop(QRectF(0.5, 0, 0.5, 1));
        const QRectF now = image.frame;
        // A frame from x = 0 to 400 must become one from 200 to 400: half as wide, starting at the
        // old centre. The uncropped frame is compared after rounding to whole pixels, so tiny
        // floating-point differences from the crop arithmetic do not count.
        if (std::abs(now.width() - old.width() / 2) >= 0.01 || std::abs(now.left() - old.center().x()) >= 0.01
            || !exactlyEqual(integral(image.uncroppedFrame()), integral(full0)))
            miss(QStringLiteral("crop moved the picture (") + rect(now) + QStringLiteral(" of ") + rect(full0)
                + QLatin1Char(')'));
        passed(QStringLiteral("crop narrows the window without moving the picture"));
    }

    // Step 8: a blur region over the left half of the striped picture flattens its stripes there.
    void checkBlur()
    {
        ScreenshotCanvas canvas;
        // Without padding, output pixels line up with picture pixels, so the ranges sampled below
        // can be given as plain numbers.
        canvas.render.padding = 0;
        canvas.add(m_image3);
        Annotation region = annotation(canvas, AnnotationKind::rectangle, { 0, 0 }, { 200, 300 });
        region.end = 1'000'000;
        canvas.annotations = { region };
        // The same annotation is listed twice, in full among the annotations and by id here. The
        // id is what turns the rectangle into a blur region.
        canvas.blurRegions = { region.id };

        const RGBAImage pixels = rgba(renderCanvasImage(m_compositor, canvas, m_assets));
        // The region ends at x = 200. The ranges 60–140 and 260–340 each stay 60 px clear of that
        // edge and of the picture's sides, so neither picks up the transition between blurred and
        // sharp.
        const int blurred = contrast(pixels, 60, 140);
        const int sharp = contrast(pixels, 260, 340);
        // The sharp side is tested as well, because a picture drawn without its stripes would have
        // low contrast everywhere and pass the blur test for the wrong reason.
        if (sharp <= 200 || blurred >= 60)
            miss(QStringLiteral("blur left contrast %1 (sharp side %2)").arg(blurred).arg(sharp));
        passed(QStringLiteral("blur flattens what is under it (contrast %1 → %2)").arg(sharp).arg(blurred));
    }

    // The colour drawn at the centre of the green picture (Image 2) of a canvas.
    Rgb boxColour(const ScreenshotCanvas& canvas)
    {
        const RGBAImage pixels = rgba(renderCanvasImage(m_compositor, canvas, m_assets));
        const QRectF r = CanvasLayout::canvasRect(canvas);
        // The picture is looked up by id and its current frame is read, so the sample follows the
        // picture wherever the layout puts it. Adding 100 to the left and top gives the centre of
        // the 200x200 picture.
        const auto image = std::ranges::find_if(
            canvas.images, [&](const CanvasImage& candidate) { return candidate.id == m_image2.id; });
        if (image == canvas.images.end())
            miss(QStringLiteral("Image 2 is not on the canvas"));
        return pixels.pixel(int(image->frame.left() + 100 - r.left()), int(image->frame.top() + 100 - r.top()));
    }

    // Step 9: a box over a picture stays over it when the canvas grows far around another picture.
    void checkAnnotationsStayPut()
    {
        ScreenshotCanvas box;
        box.render.background = BackgroundStyle::Solid { OrvelColor { 0, 0, 1, 1 } };
        box.add(m_image2);
        // The box covers 80 to 120 both ways, around the pixel at 100, 100 that boxColour() reads.
        // If it drifts away, the green picture shows there instead and the test on green fails.
        m_redBox = annotation(box, AnnotationKind::rectangle, { 80, 80 }, { 120, 120 });
        m_redBox.color = OrvelColor { 1, 0, 0, 1 };
        m_redBox.filled = true;
        m_redBox.size = 0.007;
        m_redBox.end = 1'000'000;
        box.annotations = { m_redBox };

        const Rgb before = boxColour(box);
        box.add(m_image1, QPointF(1400, 900));
        const Rgb after = boxColour(box);
        const auto isBox = [](const Rgb& c) { return c.r >= 201 && c.g <= 59; };
        if (!isBox(before) || !isBox(after))
            miss(QStringLiteral("annotation drifted off its image (") + colour(before) + QStringLiteral(" → ")
                + colour(after) + QLatin1Char(')'));
        passed(QStringLiteral("annotations stay put as the canvas grows around them"));
    }

    // Step 10: an arrow past the pictures grows the canvas to hold it; the same arrow as a blur region does not.
    void checkGrowth()
    {
        m_arrowCanvas = ScreenshotCanvas();
        m_arrowCanvas.add(m_image2);
        // The canvas's bounds before the arrow exists, kept as the reference for both the growth
        // test and the blur test.
        const QRectF h = CanvasLayout::canvasRect(m_arrowCanvas);
        m_arrow = annotation(m_arrowCanvas, AnnotationKind::arrow, { 100, 100 }, { 600, 100 });
        m_arrow.color = OrvelColor { 1, 0.23137254901960785, 0.18823529411764706, 1 };
        m_arrow.size = 0.03;
        m_arrow.end = 2;
        m_arrowCanvas.annotations = { m_arrow };
        const QRectF d = CanvasLayout::canvasRect(m_arrowCanvas);
        const QRectF& s = m_arrowCanvas.annotationSpace;
        // The arrow must fit with room for its stroke, not just up to its tip. In a space 200 wide
        // the extra is 200 / 5 × 0.03 = 1.2, so the right edge has to pass 601.2. The first half
        // makes sure the arrow really did reach beyond the old edge.
        if (!(h.right() < 600) || !(d.right() > 600 + s.width() / 5 * 0.03))
            miss(QStringLiteral("canvas ") + rect(d) + QStringLiteral(" did not grow to hold an arrow ending at x=600"));

        ScreenshotCanvas blurred = m_arrowCanvas;
        blurred.blurRegions = { m_arrow.id };
        // Marking the arrow as a blur region must bring back exactly the bounds from before it was
        // added, so blur regions count for nothing in the canvas's size.
        if (!exactlyEqual(CanvasLayout::canvasRect(blurred), h))
            miss(QStringLiteral("a blur region stretched the canvas"));
        passed(QStringLiteral("the canvas grows to hold an arrow past its edge (") + whole(h.right())
            + QStringLiteral(" → ") + whole(d.right()) + QStringLiteral("px)"));
    }

    // Step 11: a caption is drawn centred where it was placed, whatever its anchor says.
    void checkCaption()
    {
        ScreenshotCanvas canvas;
        canvas.add(m_image1);
        // The point is off the picture's centre of 200, 150, and the anchor is still top, so a
        // caption placed by its anchor would land somewhere else.
        Annotation caption = annotation(canvas, AnnotationKind::text, { 120, 90 }, { 120, 90 });
        caption.text = QStringLiteral("Hello");
        caption.end = 1'000'000;
        canvas.annotations = { caption };

        const QRectF x = CanvasLayout::canvasRect(canvas);
        const CanvasLayout layout(x, x.size());
        CanvasSceneBuilder builder(m_compositor->sharedDevice(), m_assets);
        const CanvasRenderScene scene = builder.build(canvas, layout);
        const auto& layers = scene.frame.annotations;
        const auto text = std::ranges::find_if(
            layers, [](const AnnotationLayer& layer) { return layer.kind == AnnotationKind::text; });
        if (text == layers.end())
            miss(QStringLiteral("the caption did not render"));
        const QPointF mid = text->unitRect.center();
        const double scale = std::max(layout.scale(), 0.0001);
        // Undoes the layout: the fraction of the output becomes output pixels, then the offset is
        // taken off and the scale divided out, which gives canvas coordinates to compare with 120,
        // 90.
        const QPointF c((mid.x() * x.width() - layout.offset().x()) / scale,
            (mid.y() * x.height() - layout.offset().y()) / scale);
        // Written as a negated "less than" so that a NaN from the mapping counts as a miss; a
        // plain ">=" would let it through. The drag and growth tests use the same form.
        if (!(distance(c, QPointF(120, 90)) < 1.5))
            miss(QStringLiteral("caption drawn at ") + point(c) + QStringLiteral(", placed at ")
                + point(QPointF(120, 90)));
        passed(QStringLiteral("captions render where they are placed, not at an anchor"));
    }

    // Step 12: the stage keeps its scale and place while a drag holds it and the canvas grows, maps stage and
    // canvas points both ways, and fits the grown canvas again once the drag lets go.
    void checkDrag()
    {
        // The small canvas that the drag starts from. Swapping in the arrow canvas later imitates
        // an arrow being pulled out past the edge.
        ScreenshotCanvas bare = m_arrowCanvas;
        bare.annotations.clear();
        CanvasController controller(m_arrowCanvas, m_assets, m_compositor);
        controller.setCanvas(bare);
        controller.rebuild();
        controller.setStageSize(QSizeF(900, 700));
        const auto stageScale
            = [&] { return controller.displayFrame().width() / std::max(controller.canvasRect().width(), 1.0); };

        const QPointF p0 = controller.stagePoint(QPointF(100, 100));
        const double s0 = stageScale();
        // The hold comes before the larger canvas is set; otherwise the rebuild would fit the new
        // size and change the scale. The release further down has to name the same key.
        controller.hold(QStringLiteral("drag"));
        controller.setCanvas(m_arrowCanvas);
        controller.rebuild();
        const QPointF p1 = controller.stagePoint(QPointF(100, 100));
        const double s1 = stageScale();
        if (!(std::abs(s1 - s0) < 0.0001) || !(distance(p1, p0) < 0.01))
            miss(QStringLiteral("the canvas moved under a drag (") + point(p0) + QStringLiteral(" → ") + point(p1)
                + QLatin1Char(')'));

        const QSizeF stage = controller.stageSize();
        // Tested while the hold is still on, when the shown frame is not the fitted one. The point
        // lies right of the picture and has unequal coordinates, so swapped axes would show up.
        const QPointF q = controller.stagePoint(QPointF(555, 77));
        const QPointF back = controller.canvasPoint(QPointF(q.x() / std::max(stage.width(), 1.0) * stage.width(),
            q.y() / std::max(stage.height(), 1.0) * stage.height()));
        if (!(distance(back, QPointF(555, 77)) < 0.01))
            miss(QStringLiteral("stage mapping does not invert (") + point(back) + QLatin1Char(')'));

        controller.release(QStringLiteral("drag"));
        const double s2 = stageScale();
        // The grown canvas has to fit the same 900x700 stage, so its scale must now be smaller
        // than at the start of the drag.
        if (!(s2 < s0) || !exactlyEqual(controller.displayFrame(), controller.fittedFrame()))
            miss(QStringLiteral("the canvas was not fitted again after the drag"));
        passed(QStringLiteral("a drag holds the scale while the canvas grows; letting go refits"));
    }

    // Step 14: what a clear would take, the limit taking the oldest unprotected item, the age cut-off, and the
    // picture on the open canvas surviving all of it.
    void checkClearing()
    {
        m_library->setProtectedItems({ m_red.id });
        const ScreenshotLibrary::ClearPreview preview = m_library->clearPreview(true, false, std::nullopt);
        // Red is protected, which leaves green and striped. The byte total is compared too, so a
        // preview that counts the right number of items but the wrong ones is caught.
        if (preview.rawCount != 2 || preview.rawByteCount != m_green.byteSize + m_striped.byteSize)
            miss(QStringLiteral("clear would take %1 items, not 2").arg(preview.rawCount));

        // One byte under the current total, so removing a single item is enough. Red is the oldest
        // but protected, so green has to go and striped has to stay.
        m_library->enforceLimit(m_library->rawBytes() + m_library->canvasBytes() - 1);
        if (idsOf(m_library->raw()) != std::vector { m_striped.id, m_red.id }) {
            QStringList left;
            for (const ScreenshotItem& item : m_library->raw())
                left << item.name;
            miss(QStringLiteral("auto-clear removed the wrong items (") + names(left) + QLatin1Char(')'));
        }

        // The cut-off is an hour ago and the items were added during this run, so nothing is old
        // enough to be taken.
        m_library->clear(true, false, ReferenceDate { ReferenceDate::now().seconds - 3600 });
        if (m_library->raw().size() != 2)
            miss(QStringLiteral("'older than' cleared new items"));
        m_library->clear(true, false, std::nullopt);
        if (idsOf(m_library->raw()) != std::vector { m_red.id })
            miss(QStringLiteral("clearing took what is on the canvas"));
        // Green has left the library by now, but its copy in the assets folder must still be
        // there, because canvases draw from their own copies.
        if (!QFileInfo::exists(QDir(m_assets).filePath(m_green.file)))
            miss(QStringLiteral("clearing the library reached into a canvas"));
        passed(QStringLiteral("auto-clear takes the oldest raw first, never what is on the canvas"));
    }

    // Step 15: the edited main canvas saved and read back equal, listed under Exports, and kept while open.
    void checkRoundTrip()
    {
        m_main.isEdited = true;
        m_main.annotations = { m_redBox };
        // Ties the box to a step number by its id, so the round trip covers the step list as well
        // as the annotations.
        m_main.steps = { { m_redBox.id, 1 } };
        const QString folder = m_library->canvasDirectory(m_main.id);
        if (!QDir().mkpath(folder))
            throw FileError(QStringLiteral("Could not create the canvas folder."), folder);
        CanvasStore::save(m_main, folder);

        std::optional<ScreenshotCanvas> read;
        QFile file(QDir(folder).filePath(QLatin1String(CanvasStore::documentName)));
        if (file.open(QIODevice::ReadOnly)) {
            // A decoding error is swallowed on purpose: the value stays empty, and the test below
            // reports it with the same message as an unreadable file or a canvas that came back
            // different.
            try {
                read = json::decode<ScreenshotCanvas>(file.readAll());
            } catch (const Error&) {
            }
        }
        if (!read || !(*read == m_main))
            miss(QStringLiteral("canvas does not round-trip"));

        m_library->noteSaved(m_main);
        std::vector<QUuid> listed;
        for (const CanvasEntry& entry : m_library->canvases())
            listed.push_back(entry.id);
        if (listed != std::vector { m_main.id } || m_library->clearPreview(false, true, std::nullopt).exportCount != 1)
            miss(QStringLiteral("an edited canvas is not listed under Exports"));
        // The preview has just counted this canvas as one export. Protecting it must bring the
        // count to 0, with nothing else about the canvas changed.
        m_library->setProtectedCanvas(m_main.id);
        if (m_library->clearPreview(false, true, std::nullopt).exportCount != 0)
            miss(QStringLiteral("the open canvas could be cleared"));
        passed(QStringLiteral("canvases round-trip and are listed once edited; the open one is kept"));
    }

    std::shared_ptr<Compositor> m_compositor;
    QString m_root;
    QString m_assets;
    // Null until openLibrary() runs, so that step has to come before any other that uses the
    // library.
    std::unique_ptr<ScreenshotLibrary> m_library;
    // Copies taken when the items were added, so their file names and sizes can still be read
    // after the library has deleted the items.
    ScreenshotItem m_red, m_green, m_striped;
    CanvasImage m_image1, m_image2, m_image3;
    ScreenshotCanvas m_main; // the canvas of the layout, render, crop and round-trip steps
    ScreenshotCanvas m_arrowCanvas; // Image 2 and the arrow
    Annotation m_arrow;
    // Made by the stay-put check and saved again by the round trip. Its coordinates are fractions
    // of the space of the canvas it was made on, which is enough there because only equality is
    // tested.
    Annotation m_redBox;
};

} // namespace

void checkScreenshots(const std::shared_ptr<Compositor>& compositor, const QString& root)
{
    // The temporary keeps all state to this one call, so a second call starts with new canvases.
    // It still needs a root without the earlier run's asset files if their names repeat.
    ScreenshotChecks(compositor, root).run();
}

// Has to be called before checkScreenshots(), which reports a miss if either callback is empty. A
// second call replaces both.
void setAnnotationChecks(AnnotationChecks checks)
{
    annotationChecks() = std::move(checks);
}

} // namespace tavrin::SelfTest
