#pragma once

#include "Render/CompositorFrame.h"

#include <QRectF>
#include <QSizeF>

#include <array>
#include <span>
#include <vector>

namespace tavrin
{

// The records the compositor's shaders read: packed 32-bit floats in rows of four, uploaded with
// RenderPass::setRows() and read as `u_rows[row]` (lanes x, y, z, w). Positions and sizes are output pixels
// from the top-left of the frame, and every record carries the output size. Colours are straight (not
// premultiplied) red, green, blue, alpha; the shaders premultiply.

// compositeFragment, compositeLayersFragment, plateVertex and compositePlateFragment (128 bytes):
//   0: output width, output height, plate x, plate y
//   1: plate width, plate height, corner radius, 0
//   2: shadow opacity, shadow blur, shadow offset y, 0
//   3: colour A        4: colour B
//   5: gradient direction x, y, background kind (0 none, 1 solid A, 2 gradient A to B, 3 image), 0
//   6: zoom centre x, y (unit coordinates of the video), zoom scale, 0
//   7: title-bar height, title-bar style (1 light, 2 dark), 0, 0
using CompositeUniforms = std::array<float, 32>;
// spriteVertex/spriteFragment (32 bytes): 0: quad x, y, width, height; 1: output width, height, opacity, 0.
using SpriteUniforms = std::array<float, 8>;
// cameraVertex/cameraFragment (32 bytes): 0: bubble x, y, width, height; 1: output width, height,
// corner radius, mirrored (1 or 0).
using CameraUniforms = std::array<float, 8>;
// rippleVertex/rippleFragment (48 bytes): 0: centre x, y, radius, line width; 1: output width, height, alpha, 0;
// 2: colour.
using RippleUniforms = std::array<float, 12>;
// shapeVertex with rectangleFragment, ellipseFragment, arrowFragment (96 bytes):
//   0: quad top-left x, y, top-right x, y     1: quad bottom-left x, y, bottom-right x, y
//   2: output width, height, line width, opacity
//   3: rectangle and ellipse: centre x, y, half width, half height; arrow: start x, y, end x, end y
//   4: colour          5: corner radius (0 for arrows), filled (1 or 0), 0, 0
using ShapeUniforms = std::array<float, 24>;
// watermarkFragment, fragment stage (64 bytes):
//   0: output width, height, plate x, plate y   1: plate width, height, corner radius, 0
//   2: tile width, tile height, tile spacing, rotation (radians)   3: opacity, diagonal, tiled, 0
using WatermarkUniforms = std::array<float, 16>;
// canvasImageVertex/canvasImageFragment (96 bytes):
//   0: quad x, y, width, height   1: picture x, y, width, height
//   2: output width, height, corner radius, blur level (mip level)
//   3: shadow opacity, shadow blur, shadow offset y, 0
//   4: crop x, y, width, height (unit coordinates of the texture)   5: number of blur rectangles, 0, 0, 0
// The blur rectangles are a second record (x, y, width, height each), read as u_rows1.
using CanvasImageUniforms = std::array<float, 24>;

inline constexpr int kMaxCanvasBlurRects = 32;

static_assert(sizeof(CompositeUniforms) == 128 && sizeof(SpriteUniforms) == 32 && sizeof(CameraUniforms) == 32
    && sizeof(RippleUniforms) == 48 && sizeof(ShapeUniforms) == 96 && sizeof(WatermarkUniforms) == 64
    && sizeof(CanvasImageUniforms) == 96);

// The background, shadow, title bar and zoomed plate of a frame under a zoom sample.
CompositeUniforms compositeUniforms(const CompositorFrame& frame, const CompositorFrame::Zoom& zoom);

SpriteUniforms spriteUniforms(const QRectF& quad, QSizeF outputSize, double opacity);
CameraUniforms cameraUniforms(const QRectF& bubble, QSizeF outputSize, double cornerRadius, bool mirrored);
RippleUniforms rippleUniforms(
    QPointF centre, double radius, double lineWidth, QSizeF outputSize, double alpha, const OrvelColor& colour);
// `quad` is the area drawn (its four corners in triangle-strip order); `geometry` is row 3 as listed above.
ShapeUniforms shapeUniforms(const QRectF& quad, QSizeF outputSize, double lineWidth, double opacity,
    const std::array<double, 4>& geometry, const OrvelColor& colour, double cornerRadius, bool filled);
WatermarkUniforms watermarkUniforms(QSizeF outputSize, const QRectF& plate, double cornerRadius, QSizeF tileSize,
    double tileSpacing, double rotation, double opacity, bool diagonal, bool tiled);
CanvasImageUniforms canvasImageUniforms(const QRectF& quad, const QRectF& picture, QSizeF outputSize,
    double cornerRadius, double blurLevel, double shadowOpacity, double shadowBlur, double shadowOffsetY,
    const QRectF& crop, int blurRectCount);
// The second record of a canvas picture: the first kMaxCanvasBlurRects rectangles (at least one row, zeros
// when there are none, so the record is always bound).
std::vector<float> canvasBlurRects(std::span<const QRectF> rects);

} // namespace tavrin
