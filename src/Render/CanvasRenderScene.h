#pragma once

#include "Project/Annotation.h"
#include "Render/CompositorFrame.h"

#include <QRectF>
#include <QUuid>

#include <memory>
#include <vector>

namespace tavrin
{

class Texture;

// What the compositor draws for one screenshot canvas (Compositor::renderCanvas): the canvas's background,
// watermark, annotations and logo as for a recording, but instead of the video plate any number of pictures,
// each with its own rectangle, crop and rounded corners, a shared drop shadow, and rectangles in which the
// pictures show blurred. Made by the canvas's scene builder; a plain value that shares its textures.
struct CanvasRenderScene {
    // One picture of the canvas.
    struct Image {
        QUuid id;
        // Premultiplied BGRA with mipmaps (the blur samples a coarser level); a picture without one is skipped.
        std::shared_ptr<Texture> texture;
        QRectF rect; // output pixels
        QRectF uvRect{0, 0, 1, 1}; // the visible crop, unit coordinates of the texture
        double cornerRadius = 0; // pixels
    };

    // The canvas as a frame: look settings, output size, the plate (the canvas's annotation area, which the
    // watermark covers and anchored annotations map onto), capture size, annotation layers, background and logo
    // textures. No video is needed; the zoom is never applied and the pointer, camera and frame time are
    // not read.
    CompositorFrame frame;
    // The annotations the frame's layers were made from, in unit coordinates of the output (a text's position
    // is its layer's unitRect), sizes as fractions of the output height; blur regions are not among them.
    std::vector<Annotation> overlays;
    std::vector<Image> images; // drawn in order, later ones on top
    std::vector<QRectF> blurRects; // output pixels; only the first 32 are used
    double shadowOpacity = 0; // 0 to 1; 0: the pictures have no shadow
    double shadowBlur = 0; // pixels
    double shadowOffsetY = 0; // pixels, downwards
    double time = 0; // seconds: when the annotations are evaluated (fades, animations)
};

} // namespace tavrin
