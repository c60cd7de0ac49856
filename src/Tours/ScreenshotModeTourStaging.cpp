// The screenshot-mode tour's demo library and canvas.
#include "Tours/ScreenshotModeTour.h"

#include "Project/Annotation.h"
#include "Project/GradientPreset.h"
#include "Screenshots/CanvasRenderer.h"
#include "Screenshots/CanvasStore.h"
#include "Screenshots/ScreenshotLibrary.h"
#include "Screenshots/ScreenshotWorkspace.h"
#include "Screenshots/StepBadge.h"
#include "Support/AtomicFile.h"
#include "Support/Error.h"
#include "Tours/DemoRecording.h"
#include "Tours/TourError.h"

#include <QDir>

#include <vector>

namespace tavrin::ScreenshotModeTour {

namespace {

struct Still {
    double seconds;
    ImageSource source;
};

// The whole stills, in the order they enter the library (which lists the last first).
constexpr Still kStills[] = {
    { 0.5, ImageSource::imported },
    { 3.0, ImageSource::captured },
    { 8.0, ImageSource::captured },
    { 5.5, ImageSource::pasted },
    { 2.0, ImageSource::captured },
};
// The cut-out added last: the export button and the toast of the 5.5 s still, in its pixels.
constexpr double kCutOutSeconds = 5.5;
const QRect kCutOut(1300, 150, 1160, 560);
// Where the last picture added goes on the canvas.
const QPointF kSecondPictureCentre(2150, 1250);
const QString kBadgeAsset = QStringLiteral("step-demo.png");
constexpr int kBadgeSize = 256;

// A canvas point as a unit point of the annotation space (a side of 1 or less counts as 1).
QPointF unitPoint(const QRectF& space, QPointF point)
{
    const double width = space.width() <= 1 ? 1 : space.width();
    const double height = space.height() <= 1 ? 1 : space.height();
    return { (point.x() - space.left()) / width, (point.y() - space.top()) / height };
}

Annotation annotation(const QRectF& space, AnnotationKind kind, QPointF from, QPointF to, double size)
{
    Annotation made;
    made.kind = kind;
    made.start = 0;
    made.end = 1'000'000;
    made.size = size;
    made.from = unitPoint(space, from);
    made.to = unitPoint(space, to);
    return made;
}

} // namespace

void stage(ScreenshotWorkspace& workspace, const std::function<QImage(double seconds)>& still)
{
    const std::function<QImage(double)> frameAt = still ? still : DemoRecording::still;
    ScreenshotLibrary& library = workspace.library();
    std::vector<ScreenshotItem> added;
    const auto store = [&](const QImage& picture, ImageSource source) {
        if (picture.isNull())
            return;
        const std::optional<QByteArray> png = CanvasRenderer::encode(picture, CanvasRenderer::Format::png);
        if (!png)
            return;
        if (std::optional<ScreenshotItem> item = library.addRaw(*png, QStringLiteral("png"), source))
            added.push_back(std::move(*item));
    };
    for (const Still& picture : kStills)
        store(frameAt(picture.seconds), picture.source);
    const QImage whole = frameAt(kCutOutSeconds);
    store(whole.isNull() ? QImage() : whole.copy(kCutOut), ImageSource::pasted);
    if (added.size() < 2)
        throw TourError(QStringLiteral("could not stage images"));

    workspace.open(added.front());
    workspace.add(added.back(), kSecondPictureCentre);

    ScreenshotCanvas canvas = workspace.canvas();
    canvas.render.background = BackgroundStyle::Gradient { GradientPreset::all().front() };
    const QRectF space = canvas.annotationSpace;

    Annotation arrow = annotation(space, AnnotationKind::arrow, { 1900, 180 }, { 2250, 700 }, 0.03);
    arrow.color = { 1, 59.0 / 255, 48.0 / 255, 1 };

    Annotation blur = annotation(space, AnnotationKind::rectangle, { 300, 1000 }, { 1200, 1450 }, 0.055);
    blur.color = { 1, 1, 1, 0 };
    blur.filled = true;

    Annotation caption = annotation(space, AnnotationKind::text, { 1280, 1500 }, { 1280, 1500 }, 0.045);
    caption.text = QStringLiteral("Bulk export is here");
    caption.backdrop = OrvelColor { 1, 75.0 / 255, 43.0 / 255, 0.95 };
    caption.anchor = TextAnchor::bottom;

    // The badge's picture goes beside the canvas's pictures; without it the badge names a missing file, which the
    // canvas draws as nothing.
    if (const std::optional<QByteArray> badge = StepBadge::png(1, StepBadge::color, kBadgeSize)) {
        const QString assets
            = QDir(library.canvasDirectory(canvas.id)).filePath(QLatin1String(CanvasStore::assetsName));
        try {
            AtomicFile::makeFolder(assets);
            AtomicFile::write(QDir(assets).filePath(kBadgeAsset), *badge);
        } catch (const Error&) {
        }
    }
    Annotation step = annotation(space, AnnotationKind::image, { 2280, 110 }, { 2400, 230 }, 0.055);
    step.imageAsset = kBadgeAsset;

    canvas.annotations = { arrow, blur, caption, step };
    canvas.blurRegions = { blur.id };
    canvas.steps = { { step.id, 1 } };
    workspace.setCanvas(canvas);
    workspace.saveNow();
}

} // namespace tavrin::ScreenshotModeTour
