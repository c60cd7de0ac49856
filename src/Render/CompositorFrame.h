#pragma once

#include "Project/RenderSettings.h"
#include "Render/AnnotationLayer.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <memory>
#include <optional>
#include <vector>

namespace tavrin
{

class Texture;

// Everything the compositor reads to draw one output frame of a recording: the look, the geometry of the
// output frame, the capture's size, the values of the zoom and pointer tracks at the frame's time, and the
// textures. The render scene fills one per frame; tests and benchmarks fill it by hand.
//
// Positions and sizes are output pixels with the origin at the top-left of the frame unless a field says
// capture pixels. A frame is a plain value: copying it shares the textures.
struct CompositorFrame {
    // One sample of the automatic zoom: `scale` 1 with the centre in the middle of the capture shows the whole
    // capture; the centre is in capture pixels.
    struct Zoom {
        double scale = 1;
        QPointF centre;

        bool operator==(const Zoom&) const = default;
    };

    // One recorded click that may get a ripple.
    struct Click {
        double time = 0; // output time, seconds
        QPointF position; // capture pixels
        bool isSecondary = false; // a right-button click

        bool operator==(const Click&) const = default;
    };

    // The look. The compositor reads the background, the shadow's opacity, the pointer, the camera bubble,
    // whether the zoom is on and the branding.
    RenderSettings settings;

    // Geometry of the output frame, as the composition layout computes it.
    QSizeF outputSize; // the target must have this size (whole pixels)
    QRectF plateRect; // the video area; the title bar is not included
    double titleBarHeight = 0; // height of the title-bar band directly above plateRect; 0: no title bar
    double cornerRadius = 0; // the plate's corner radius
    double shadowBlur = 0; // the plate shadow's blur radius; 0: no shadow
    double shadowOffsetY = 0; // the shadow's downward offset
    double plateScale = 1; // output pixels per capture pixel
    std::optional<QRectF> cameraRect; // where the camera bubble goes; absent: no bubble

    // The capture.
    QSizeF captureSize; // pixels
    double captureScale = 1; // capture pixels per screen point

    // The frame's time and the tracks sampled at it.
    double time = 0; // output time, seconds
    Zoom zoom; // the zoom track at `time`; not used when settings.zoom.enabled is false
    std::optional<QPointF> pointer; // the pointer at `time` in capture pixels; absent: no pointer is drawn
    std::vector<Click> clicks; // the clicks of the pointer track, in order; any that may ripple at `time`

    // Textures (premultiplied BGRA, row 0 at the top).
    std::shared_ptr<Texture> video; // the capture's frame at `time`, opaque (a movie has no alpha); required
    std::shared_ptr<Texture> camera; // the camera's frame at `time`; absent: no bubble
    std::shared_ptr<Texture> background; // the background picture of an image-like background, if it loaded
    std::shared_ptr<Texture> logo; // the branding logo, if it loaded

    // The annotations, one layer per annotation that has one, in the edit's order (later ones on top); the
    // compositor draws those active at `time`.
    std::vector<AnnotationLayer> annotations;

    // The zoom the frame is drawn with: `zoom` while the zoom is on, else the whole capture unzoomed.
    Zoom effectiveZoom() const;

    // Maps a point of the capture (pixels) to the output frame under a zoom: the zoom's centre lands in the
    // middle of the plate, and at scale 1 centred the capture's corners land on the plate's corners.
    QPointF outputPoint(QPointF capturePoint, const Zoom& zoom) const;
};

} // namespace tavrin
