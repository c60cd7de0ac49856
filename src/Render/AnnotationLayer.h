#pragma once

#include "Project/Annotation.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QUuid>

#include <memory>
#include <vector>

namespace tavrin
{

class Texture;

// One annotation made ready to draw (AnnotationRenderer makes them): text and freehand strokes rasterised into
// a texture, an image decoded into one texture or one per animation frame, a rectangle, ellipse or arrow as
// plain geometry that the shape shaders draw every frame. A plain value: copying shares the textures, which
// are premultiplied BGRA, row 0 at the top, without mipmaps.
struct AnnotationLayer {
    QUuid id; // the annotation's id
    AnnotationKind kind = AnnotationKind::text;
    double start = 0; // output seconds, inclusive
    double end = 0; // output seconds, exclusive
    // What the layer was made from; the render scene compares it to decide whether a layer can be reused.
    Annotation::Appearance appearance;
    // The rasterised text or stroke, the still image, or an animation's first frame; absent for shapes.
    std::shared_ptr<Texture> texture;
    // Every frame of an animated image (empty otherwise) and the cumulative end of each within one loop, in
    // seconds; the two have the same length.
    std::vector<std::shared_ptr<Texture>> frames;
    std::vector<double> frameEnds;
    QRectF unitRect; // text only: the placement in unit coordinates of the output frame
    double wrapFraction = 0; // text only: the width its lines were wrapped within, a fraction of the output width
    // Freehand only: how far the texture reaches beyond the from/to box, as fractions of the box's size.
    QSizeF padFraction{0, 0};
    QPointF from; // a box's corner (freehand, image) or a shape's start, in unit coordinates
    QPointF to; // the opposite corner or the end point
    OrvelColor color{1, 1, 1, 1}; // the shape's colour; white for text
    double strokeWidth = 0; // shapes: line width as a fraction of the output height; 0 otherwise
    bool filled = false; // rectangles and ellipses
    // from/to are unit coordinates of the capture and follow the zoom, clipped to the plate; else of the output.
    bool anchoredToContent = false;

    // The texture shown at an output time: for an animation the frame whose end first exceeds the time since
    // `start` within the loop (the last frame when none does), otherwise `texture`. May be null.
    const std::shared_ptr<Texture>& textureAt(double time) const;
};

} // namespace tavrin
