#pragma once

#include "Render/CompositorFrame.h"
#include "Render/CompositorUniforms.h"

#include <QRect>
#include <QRectF>
#include <QSize>

#include <optional>

namespace tavrin
{

struct AnnotationLayer;
struct CanvasRenderScene;

// The geometry and records of the steps drawn over the picture (watermark, annotations, logo) and of the
// screenshot canvas pass. The compositor draws with them; they are here, apart, so each rule can be checked
// without a GPU.

// Annotations fade in and out over this many seconds.
inline constexpr double kAnnotationFade = 0.18;

// How opaque a layer is at an output time: 0 outside [start, end); otherwise the smaller of the fade in (none
// for a layer starting at 0.001 s or earlier) and the fade out over the last 0.18 s. The compositor skips
// layers at 0.01 or less.
double annotationOpacity(const AnnotationLayer& layer, double time);

// A layer's from/to in output pixels: for a layer anchored to the content, unit points of the capture mapped
// through the zoom onto the plate; otherwise unit points of the output frame.
std::pair<QPointF, QPointF> projectedPoints(
    const AnnotationLayer& layer, const CompositorFrame& frame, const CompositorFrame::Zoom& zoom);

// Where a freehand or image layer's texture goes: the rectangle between its projected points grown by its pad
// fractions; absent when not wider and higher than 0.5 px.
std::optional<QRectF> texturedLayerQuad(
    const AnnotationLayer& layer, const CompositorFrame& frame, const CompositorFrame::Zoom& zoom);

// A text layer's quad: its unit rectangle in output pixels.
QRectF textLayerQuad(const AnnotationLayer& layer, QSizeF outputSize);

// The line width of a shape in output pixels: at least 1.5, and for a layer anchored to the content grown
// with the zoom.
double shapeLineWidth(const AnnotationLayer& layer, const CompositorFrame& frame, const CompositorFrame::Zoom& zoom);

// The record of a rectangle, ellipse or arrow layer: the quad covers the shape with room for its line (and an
// arrow's head), cut to the plate for a layer anchored to the content; absent when nothing would show.
std::optional<ShapeUniforms> shapeRecord(const AnnotationLayer& layer, const CompositorFrame& frame,
    const CompositorFrame::Zoom& zoom, double opacity);

// A rectangle as a scissor box of a target: intersected with the target and truncated to whole pixels; an
// empty intersection gives an empty box at the origin.
QRect scissorBox(const QRectF& rect, QSize target);

// The watermark's record, or absent when nothing is drawn: the watermark is off, the frame has no logo, the
// logo is empty, the opacity is 0.001 or less, or a mark would be less than 2 px high. A centred mark is four
// times the set size but at most 60 % of the plate's height and width.
std::optional<WatermarkUniforms> watermarkRecord(const CompositorFrame& frame);

// The logo's rectangle, or absent when the logo is off or there is no logo image.
std::optional<QRectF> logoQuad(const CompositorFrame& frame);

// The screenshot canvas pass.
// The background of a canvas: the frame's composite record with the plate moved out of sight and without
// shadow or title bar.
CompositeUniforms canvasBackgroundRecord(const CompositorFrame& frame);
// A picture's quad: its rectangle, grown by room for the shadow when the canvas has one.
QRectF canvasPictureQuad(const QRectF& picture, const CanvasRenderScene& canvas);
// The mipmap level whose texels are as large as a blur radius of 2 % of the output's longer side, for a
// texture of `textureWidth` texels shown over `picture` through the crop.
double canvasBlurLevel(double textureWidth, const QRectF& picture, const QRectF& crop, QSizeF outputSize);
// The record of a picture (image is one of canvas.images), with the count of the blur rectangles it reads
// (at most 32); absent for a picture without texture or not wider and higher than 0.5 px.
std::optional<CanvasImageUniforms> canvasPictureRecord(const CanvasRenderScene& canvas, size_t image);

} // namespace tavrin
