/*
 * Works out where overlays land in a frame's output pixels and packs the values for drawing them
 * into uniform records. Annotation points are first projected, through the zoom when the layer is
 * anchored to content, then spanned into a box, padded, and for shapes clipped. Watermark, logo
 * and canvas pictures are sized from the frame's output size, plate or picture rectangle instead.
 * An empty optional means there is nothing to draw. The functions keep nothing between calls, so
 * the caller passes the same frame and zoom to those whose results must line up.
 */
#include "Render/OverlayRecords.h"

#include "Platform/Gpu/Texture.h"
#include "Render/AnnotationLayer.h"
#include "Render/CanvasRenderScene.h"
#include "Render/CompositionLayout.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tavrin
{

namespace
{

// The rectangle between two points, whatever their order.
QRectF spanned(QPointF a, QPointF b)
{
    return QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
        QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

// Both sides must exceed half a pixel; a NaN side fails the comparison and counts as nothing to
// show.
bool showsSomething(const QRectF& rect)
{
    return rect.width() > 0.5 && rect.height() > 0.5;
}

// QRectF::intersected treats rectangles without area as empty; here only the extents matter.
QRectF intersection(const QRectF& a, const QRectF& b)
{
    const double left = std::max(a.left(), b.left());
    const double top = std::max(a.top(), b.top());
    const double right = std::min(a.right(), b.right());
    const double bottom = std::min(a.bottom(), b.bottom());
    // Rectangles that don't meet get zero width or height here, not a negative one: spans 0 to 10
    // and 15 to 20 give left 15 and width 0.
    return QRectF(left, top, std::max(right - left, 0.0), std::max(bottom - top, 0.0));
}

} // namespace

// The end time is exclusive, so of two layers that meet at one instant only the later shows. The
// lower ramp wins: a layer lasting exactly kAnnotationFade peaks at 0.5 halfway through.
double annotationOpacity(const AnnotationLayer& layer, double time)
{
    if (!(layer.start <= time && time < layer.end))
        return 0;
    // A layer present from the very start skips the fade-in, otherwise it would have opacity 0 in
    // the first frame.
    const double fadeIn = layer.start <= 0.001 ? 1 : std::min((time - layer.start) / kAnnotationFade, 1.0);
    const double fadeOut = std::min((layer.end - time) / kAnnotationFade, 1.0);
    return std::min(fadeIn, fadeOut);
}

std::pair<QPointF, QPointF> projectedPoints(
    const AnnotationLayer& layer, const CompositorFrame& frame, const CompositorFrame::Zoom& zoom)
{
    // Anchored points are fractions of the capture and follow the zoom; the others are fractions
    // of the output and stay put while the content zooms.
    if (layer.anchoredToContent) {
        const auto project = [&](QPointF unit) {
            return frame.outputPoint(
                QPointF(unit.x() * frame.captureSize.width(), unit.y() * frame.captureSize.height()), zoom);
        };
        return {project(layer.from), project(layer.to)};
    }
    const double W = frame.outputSize.width();
    const double H = frame.outputSize.height();
    return {QPointF(layer.from.x() * W, layer.from.y() * H), QPointF(layer.to.x() * W, layer.to.y() * H)};
}

std::optional<QRectF> texturedLayerQuad(
    const AnnotationLayer& layer, const CompositorFrame& frame, const CompositorFrame::Zoom& zoom)
{
    const auto [from, to] = projectedPoints(layer, frame, zoom);
    const QRectF box = spanned(from, to);
    // The padding is a fraction of the box and goes on each side: a 200 × 100 box with 0.1 both
    // ways becomes 240 × 120.
    const double dx = box.width() * layer.padFraction.width();
    const double dy = box.height() * layer.padFraction.height();
    const QRectF quad = box.adjusted(-dx, -dy, dx, dy);
    if (!showsSomething(quad))
        return std::nullopt;
    return quad;
}

QRectF textLayerQuad(const AnnotationLayer& layer, QSizeF outputSize)
{
    const double W = outputSize.width();
    const double H = outputSize.height();
    return {W * layer.unitRect.x(), H * layer.unitRect.y(), W * layer.unitRect.width(), H * layer.unitRect.height()};
}

double shapeLineWidth(const AnnotationLayer& layer, const CompositorFrame& frame, const CompositorFrame::Zoom& zoom)
{
    double width = std::max(frame.outputSize.height() * layer.strokeWidth, 1.5);
    // The minimum is applied again because a scale below 1 could thin the line under 1.5 pixels.
    if (layer.anchoredToContent)
        width = std::max(width * zoom.scale, 1.5);
    return width;
}

std::optional<ShapeUniforms> shapeRecord(const AnnotationLayer& layer, const CompositorFrame& frame,
    const CompositorFrame::Zoom& zoom, double opacity)
{
    const auto [from, to] = projectedPoints(layer, frame, zoom);
    const double lineWidth = shapeLineWidth(layer, frame, zoom);
    // std::max returns a NaN given as its first argument, so the minimum in shapeLineWidth does
    // not catch one.
    if (!std::isfinite(lineWidth))
        return std::nullopt;
    const bool arrow = layer.kind == AnnotationKind::arrow;
    // The margin also gives a level or upright arrow, whose box has no height or width, a quad
    // with area. A line width of 5 gives 21 for an arrow and 8 otherwise.
    const double margin = arrow ? lineWidth * 3.6 + 3 : lineWidth + 3;
    const QRectF box = spanned(from, to);
    // Anchored shapes are cut at the plate's edge. For the rest the output is widened by the
    // margin, so the clip does not trim the padding of a shape that touches the border.
    const QRectF clip = layer.anchoredToContent
        ? frame.plateRect
        : QRectF(QPointF(0, 0), frame.outputSize).adjusted(-margin, -margin, margin, margin);
    const QRectF quad = intersection(box.adjusted(-margin, -margin, margin, margin), clip);
    if (!showsSomething(quad))
        return std::nullopt;

    std::array<double, 4> geometry;
    double cornerRadius = 0;
    if (arrow) {
        // An arrow keeps its two ends in order, since the spanned box loses its direction; other
        // shapes pass centre and half size.
        geometry = {from.x(), from.y(), to.x(), to.y()};
    } else {
        const QPointF centre = box.center();
        geometry = {centre.x(), centre.y(), box.width() / 2, box.height() / 2};
        // A 100 × 50 box with a line width of 4 gets min(14, 6.4) = 6.4.
        cornerRadius = std::min(std::min(box.width(), box.height()) * 0.28, lineWidth * 1.6);
    }
    return shapeUniforms(
        quad, frame.outputSize, lineWidth, opacity, geometry, layer.color, cornerRadius, layer.filled);
}

QRect scissorBox(const QRectF& rect, QSize target)
{
    const QRectF clipped = intersection(rect.normalized(), QRectF(0, 0, target.width(), target.height()));
    if (!(clipped.width() > 0) || !(clipped.height() > 0))
        return QRect(0, 0, 0, 0);
    // Position and size are truncated separately, so the box never reaches past the target: x 10.7
    // with width 20.6 becomes 10 to 30.
    return QRect(int(clipped.x()), int(clipped.y()), int(clipped.width()), int(clipped.height()));
}

std::optional<WatermarkUniforms> watermarkRecord(const CompositorFrame& frame)
{
    const WatermarkSettings& watermark = frame.settings.branding.watermark;
    if (!watermark.enabled || !frame.logo)
        return std::nullopt;
    const QSize logo = frame.logo->size();
    if (logo.height() < 1)
        return std::nullopt;
    const double aspect = double(logo.width()) / logo.height();
    if (!(aspect > 0.001) || !(watermark.opacity > 0.001))
        return std::nullopt;
    const QRectF& plate = frame.plateRect;
    double height = watermark.size * frame.outputSize.height();
    // A centred mark is four times the set size, but at most 60% of the plate either way. On a
    // 1600 × 900 plate with aspect 5, a height of 54 would give 216, and the width limit lowers it
    // to 192.
    if (watermark.pattern == WatermarkPattern::centre)
        height = std::min({height * 4, plate.height() * 0.6, plate.width() * 0.6 / aspect});
    if (!(height >= 2))
        return std::nullopt;
    const bool diagonal = watermark.pattern == WatermarkPattern::diagonal;
    const double rotation = diagonal ? -std::numbers::pi / 6 : 0;
    return watermarkUniforms(frame.outputSize, plate, frame.cornerRadius, QSizeF(aspect * height, height),
        watermark.spacing * height, rotation, watermark.opacity, diagonal, watermark.pattern != WatermarkPattern::centre);
}

std::optional<QRectF> logoQuad(const CompositorFrame& frame)
{
    if (!frame.logo)
        return std::nullopt;
    const QSize size = frame.logo->size();
    // A logo without height gets aspect 0, which avoids dividing by zero.
    const double aspect = size.height() >= 1 ? double(size.width()) / size.height() : 0;
    CompositionLayout layout;
    layout.outputSize = frame.outputSize;
    layout.plateRect = frame.plateRect;
    return layout.logoRect(frame.settings.branding.logo, aspect);
}

CompositeUniforms canvasBackgroundRecord(const CompositorFrame& frame)
{
    const CompositorFrame::Zoom zoom{1, QPointF(frame.captureSize.width() * 0.5, frame.captureSize.height() * 0.5)};
    CompositeUniforms record = compositeUniforms(frame, zoom);
    // The plate is a 1 × 1 square far outside the frame, without corner radius, shadow or title bar.
    record[2] = -100000;
    record[3] = -100000;
    // This clears slots 4 to 7, so it must run before the plate's width and height are written to
    // 4 and 5.
    std::fill(record.begin() + 4, record.begin() + 8, 0.0f);
    record[4] = 1;
    record[5] = 1;
    std::fill(record.begin() + 8, record.begin() + 12, 0.0f);
    std::fill(record.begin() + 28, record.begin() + 32, 0.0f);
    return record;
}

QRectF canvasPictureQuad(const QRectF& picture, const CanvasRenderScene& canvas)
{
    if (!(canvas.shadowOpacity > 0))
        return picture;
    // The same growth on every side covers an offset of either sign: blur 20 and offset -6 grow
    // the quad by 28.
    const double grow = canvas.shadowBlur + std::abs(canvas.shadowOffsetY) + 2;
    return picture.adjusted(-grow, -grow, grow, grow);
}

double canvasBlurLevel(double textureWidth, const QRectF& picture, const QRectF& crop, QSizeF outputSize)
{
    // Texture pixels per output pixel; a picture at most one pixel wide counts as one, which keeps
    // the division finite.
    const double texelsPerPixel = textureWidth * crop.width() / (picture.width() > 1 ? picture.width() : 1);
    const double longer = std::max(outputSize.width(), outputSize.height());
    // The blur spans 2% of the longer output side, measured in texels, and the level is its base-2
    // logarithm, never below 0. At 4 texels per pixel and 1920 × 1080 that is 153.6 texels, level
    // 7.26.
    return std::log2(std::max(0.02 * longer * texelsPerPixel, 1.0));
}

std::optional<CanvasImageUniforms> canvasPictureRecord(const CanvasRenderScene& canvas, size_t index)
{
    // An index past the last image throws std::out_of_range.
    const CanvasRenderScene::Image& image = canvas.images.at(index);
    if (!image.texture || !showsSomething(image.rect))
        return std::nullopt;
    const QSizeF output = canvas.frame.outputSize;
    const double blurLevel = canvasBlurLevel(image.texture->size().width(), image.rect, image.uvRect, output);
    const int blurCount = int(std::min(canvas.blurRects.size(), size_t(kMaxCanvasBlurRects)));
    return canvasImageUniforms(canvasPictureQuad(image.rect, canvas), image.rect, output, image.cornerRadius,
        blurLevel, canvas.shadowOpacity, canvas.shadowBlur, canvas.shadowOffsetY, image.uvRect, blurCount);
}

} // namespace tavrin
