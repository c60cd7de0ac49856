#pragma once

#include "Cursor/CursorTrack.h"
#include "Project/Annotation.h"
#include "Project/RenderSettings.h"
#include "Render/AnnotationLayer.h"
#include "Render/CompositionLayout.h"
#include "Render/CompositorFrame.h"
#include "Zoom/ZoomTrack.h"

#include <QHash>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

namespace tavrin {

class GpuDevice;
class Texture;
struct RecordingProject;

// Everything the compositor needs to draw any frame of one project: the look, the output frame's layout, the
// zoom and pointer tracks already in output time, the annotation layers with their textures, the background
// and logo textures and the output's length. Made once per project and output height (make), then replaced by
// cheaper updated copies as the user edits; each update rebuilds only what its input can change and shares
// the rest (above all the textures) with the scene it came from.
//
// A plain value: copying shares the textures and the device. Every field may be set by a caller that
// assembles a scene itself (the screenshot canvas). Built and used on the caller's thread (never the render
// thread: making textures waits for render-thread jobs). Nothing here fails: without a device a scene has no
// annotation layers, background or logo; an annotation or logo that cannot be drawn is left out.
struct RenderScene {
    RenderSettings settings; // the look the scene was made or last updated for
    CompositionLayout layout;
    QSizeF captureSize; // pixels
    double captureScale = 1; // capture pixels per screen point
    ZoomTrack zoomTrack; // output time
    CursorTrack cursorTrack; // output time
    // One layer per entry of `overlays` that has one, in the same order, made from the entry as the subtitle
    // style shows it.
    std::vector<AnnotationLayer> annotations;
    std::vector<Annotation> overlays; // the edit's annotation list as given (captions not restyled)
    std::shared_ptr<GpuDevice> device; // textures are made on it; absent for a scene without GPU
    std::optional<QString> assetDirectory; // the bundle's assets folder, where image annotations find files
    std::shared_ptr<Texture> backgroundTexture; // the picture of an image-like background, when one was given
    std::shared_ptr<Texture> logoTexture; // the branding logo
    double duration = 0; // the output's length, seconds
    // The width a text annotation's lines wrap within, by annotation id, as a fraction of the output width; a
    // text not listed wraps within AnnotationRenderer::kTextWrapFraction. The screenshot canvas wraps its texts
    // with its content rather than with the output. A text layer whose width moved by more than
    // kRelayoutTolerance is made again by updatingAnnotations.
    QHash<QUuid, double> textWrapFractions;
    // Whether layers made for the scene queue their texture uploads on the render thread instead of waiting for
    // them (AnnotationRenderer::Upload): for a holder that draws only through jobs queued later.
    bool queuesLayerUploads = false;

    // A scene for the project at an output height in pixels: the layout for the project's capture and look,
    // the zoom planned (leaving out the removed zooms) and the pointer track built, both re-timed through the
    // cut list, the annotation layers, the background texture from `backgroundImage` (the caller resolves it,
    // for instance with BackgroundImageResolver) and the logo. The frame's sides are rounded as `rounding` says
    // (CompositionLayout::outputSizeFor).
    static RenderScene make(const RecordingProject& project, int outputHeight, const QImage& backgroundImage,
        std::shared_ptr<GpuDevice> device,
        CompositionLayout::SideRounding rounding = CompositionLayout::SideRounding::even);

    // For new render settings: the zoom is re-planned only when the zoom settings changed, the pointer track
    // rebuilt only when the pointer settings changed, the logo reloaded only when its path changed, and the
    // captions redrawn only when the subtitle style changed (other layers are kept). The layout follows the new
    // look at the current output size (an aspect change waits for relaidOut). The background texture stays:
    // replacing it after a background change is the holder's job. `project` gives the pointer timeline,
    // metadata, removed zooms, cuts and annotations.
    RenderScene updating(const RenderSettings& newSettings, const RecordingProject& project) const;

    // Laid out for another output size. A size whose aspect ratio is within 0.5 % of the current one keeps
    // every layer; otherwise the layers are made again for the new size.
    RenderScene relaidOut(QSizeF outputSize) const;

    // With a new annotation list. A layer is reused (only its times updated) when its annotation looks the
    // same; an image layer whose file stays the same keeps its textures when the image is moved, resized or
    // restyled; other layers are made anew. Without `device` the scene's own is used. `prepared` holds layers
    // made beforehand (off the main thread) for annotations the scene has no layer for yet: each is taken as the
    // layer its id had, so a picture decoded there is not decoded again here.
    RenderScene updatingAnnotations(const std::vector<Annotation>& newAnnotations,
        std::shared_ptr<GpuDevice> newDevice = nullptr, const std::vector<AnnotationLayer>& prepared = {}) const;

    // The tracks a cut list re-times, made apart from any scene so that a holder can make them off its own
    // thread (an hour's pointer takes a while): the zoom planned with `zoom` leaving out the project's removed
    // zooms, and the pointer track built with `cursor`, both in output time through the project's cuts. Pure:
    // any thread. A holder puts them in its scene with the project's outputDuration(); the annotation layers
    // stay, since a cut edit that moves annotations changes the annotation list too (updatingAnnotations).
    static ZoomTrack plannedZoom(const RecordingProject& project, const ZoomSettings& zoom);
    static CursorTrack pointerTrack(const RecordingProject& project, const CursorRenderSettings& cursor);

    // The branding logo as a mipmapped texture, its file read as a picture of at most 1024 pixels on its
    // longer side (a regular file within the size limits; see BackgroundImageResolver::loadPicture). nullptr
    // without a path, without a device or when the file cannot be read.
    static std::shared_ptr<Texture> makeLogoTexture(
        const std::optional<QString>& path, const std::shared_ptr<GpuDevice>& device);

    // What the compositor reads to draw the frame at an output time: the look, the layout's geometry, the
    // tracks sampled at that time and the textures. `video` is the recording's frame at that time (required by
    // the compositor), `camera` the camera's (nullptr: no bubble).
    CompositorFrame frame(double time, std::shared_ptr<Texture> video, std::shared_ptr<Texture> camera) const;

    static constexpr int kLogoMaxPixelSize = 1024;
    static constexpr double kRelayoutTolerance = 0.005; // of the aspect ratio
};

} // namespace tavrin
