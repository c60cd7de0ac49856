#include "Screenshots/ScreenshotCanvas.h"

#include "Render/AnnotationRenderer.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

// The plane a canvas without visible pictures shows its annotations on, and the content width its captions wrap
// within.
const QRectF kEmptyPlane(0, 0, 1600, 1000);
// A caption's lines are at most this fraction of the pictures' width, and never narrower than this many times its
// font size.
constexpr double kWrapFraction = 0.82;
constexpr double kMinimumWrapFonts = 4;
constexpr double kMinimumFontSize = 4; // canvas pixels
// Room around the from/to box beyond the stroke's own reach: antialiasing, shadows.
constexpr double kEdgeMargin = 6;
constexpr double kArrowHeadFactor = 3.6; // arrow heads stand out this many line widths from the line

QRectF grown(const QRectF& r, double by)
{
    return r.adjusted(-by, -by, by, by);
}

} // namespace

double ScreenshotCanvas::textFontSize(const Annotation& annotation) const
{
    const double scaled = annotationSpace.width() / 5 * annotation.size;
    return std::isfinite(scaled) ? std::max(scaled, kMinimumFontSize) : kMinimumFontSize;
}

double ScreenshotCanvas::textWrapWidth(const Annotation& annotation) const
{
    const std::optional<QRectF> content = contentBounds();
    const double contentWidth = content ? content->width() : kEmptyPlane.width();
    return std::max(kWrapFraction * contentWidth, kMinimumWrapFonts * textFontSize(annotation));
}

std::optional<QRectF> ScreenshotCanvas::extent(std::optional<QUuid> showingUncropped) const
{
    std::vector<QRectF> covered;
    for (const CanvasImage& image : images) {
        if (!image.isHidden)
            covered.push_back(showingUncropped == image.id ? image.uncroppedFrame() : image.frame);
    }
    if (covered.empty() && !annotations.empty())
        covered.push_back(kEmptyPlane);
    for (const Annotation& annotation : annotations) {
        // A blur region changes the pictures beneath it and draws nothing of its own.
        if (!blurRegions.contains(annotation.id))
            covered.push_back(reach(annotation));
    }
    return unionOf(covered);
}

QRectF ScreenshotCanvas::reach(const Annotation& annotation) const
{
    const QRectF& space = annotationSpace;
    const double unit = space.width() / 5;
    const auto onCanvas = [&](QPointF p) {
        return QPointF(space.left() + p.x() * space.width(), space.top() + p.y() * space.height());
    };
    const QPointF from = onCanvas(annotation.from);

    if (annotation.kind != AnnotationKind::text) {
        const double lineWidth = unit * annotation.size;
        double margin = 0;
        switch (annotation.kind) {
        case AnnotationKind::rectangle:
        case AnnotationKind::ellipse:
        case AnnotationKind::freehand:
            margin = lineWidth;
            break;
        case AnnotationKind::arrow:
            margin = kArrowHeadFactor * lineWidth;
            break;
        case AnnotationKind::image:
        case AnnotationKind::text:
            break;
        }
        return grown(QRectF(from, onCanvas(annotation.to)).normalized(), margin + kEdgeMargin);
    }

    const double fontSize = textFontSize(annotation);
    const double wrapWidth = textWrapWidth(annotation);
    // A text longer than the renderer sets is not drawn: it covers no more than an empty caption, and setting it
    // (a crafted file may hold megabytes) would stall every layout of the canvas.
    const bool drawn = annotation.text.trimmed().size() <= AnnotationRenderer::kMaxTextLength;
    const QString text = annotation.text.isEmpty() || !drawn ? QStringLiteral(" ") : annotation.text;
    const QSizeF measured = AnnotationRenderer::measureText(text, fontSize, wrapWidth);
    const QSizeF padding = AnnotationRenderer::textPadding(annotation.backdrop.has_value(), fontSize);
    const QSizeF box(measured.width() + 2 * padding.width(), measured.height() + 2 * padding.height());
    const QRectF placed(from.x() - box.width() / 2, from.y() - box.height() / 2, box.width(), box.height());
    return grown(placed, 0.4 * fontSize);
}

} // namespace tavrin
