/*
 * Gathers what drawing a project's frames needs into one value and derives changed copies of it.
 * make fills a scene from the project; updating, relaidOut and updatingAnnotations copy the
 * current scene and replace parts of the copy, leaving the original untouched; frame samples the
 * tracks at one time and returns them with the geometry and textures for the compositor. The
 * annotation list is kept as given in overlays while layers are made from restyled captions, so a
 * relayout can style the list again. Existing layers are carried over where their look still fits,
 * which saves making their textures again.
 */
#include "Render/RenderScene.h"

#include "Platform/Gpu/Texture.h"
#include "Project/RecordingProject.h"
#include "Render/AnnotationRenderer.h"
#include "Render/BackgroundImageResolver.h"
#include "Render/Compositor.h"
#include "Zoom/ZoomPlanner.h"

#include <QHash>

#include <cmath>

namespace tavrin {
namespace {

// A caption as the subtitle style shows it: its colour, backdrop, size and anchor come from the style, and it
// is never placed freely. Every other annotation is drawn as it is.
Annotation restyled(const Annotation& annotation, const SubtitleStyle& style)
{
    if (!annotation.isSubtitle)
        return annotation;
    Annotation caption = annotation;
    caption.color = style.color;
    caption.backdrop = style.backdrop;
    caption.size = style.size;
    caption.anchor = style.anchor;
    caption.placedFreely = false;
    return caption;
}

// The wrap width the scene gives a text, output pixels; absent: the renderer's own.
std::optional<double> wrapWidthOf(const QHash<QUuid, double>& fractions, const QUuid& id, QSizeF outputSize)
{
    const auto found = fractions.constFind(id);
    if (found == fractions.constEnd())
        return std::nullopt;
    // The fraction becomes pixels of the size being laid out: 0.4 of a 1920 px wide output gives
    // 768 px.
    return *found * outputSize.width();
}

AnnotationRenderer::Upload uploadOf(bool queued)
{
    return queued ? AnnotationRenderer::Upload::queued : AnnotationRenderer::Upload::wait;
}

// Every layer made afresh (make, a relayout to another aspect, a cut edit); none without a device.
std::vector<AnnotationLayer> makeLayers(const std::vector<Annotation>& overlays, const SubtitleStyle& style,
    QSizeF outputSize, QSizeF captureSize, GpuDevice* device, const std::optional<QString>& assetDirectory,
    const QHash<QUuid, double>& wrapFractions, bool queuesUploads)
{
    std::vector<AnnotationLayer> layers;
    if (!device)
        return layers;
    for (const Annotation& annotation : overlays) {
        if (auto layer = AnnotationRenderer::makeLayer(restyled(annotation, style), outputSize, captureSize,
                assetDirectory.value_or(QString()), *device, wrapWidthOf(wrapFractions, annotation.id, outputSize),
                uploadOf(queuesUploads)))
            layers.push_back(std::move(*layer));
    }
    return layers;
}

double aspectOf(QSizeF size)
{
    // A height of 1 or less gives no useful ratio and could divide by zero, so the width stands in
    // for it.
    return size.height() > 1 ? size.width() / size.height() : size.width();
}

// Whether a layer's text breaks its lines as it would within the wrap width now asked for (other kinds always do).
bool wrapsAlike(const AnnotationLayer& layer, std::optional<double> wrapWidth, QSizeF outputSize)
{
    // Without a positive width there is no fraction to compare, so the layer counts as fitting and
    // is kept.
    if (layer.kind != AnnotationKind::text || !(outputSize.width() > 0))
        return true;
    const double wanted = wrapWidth ? *wrapWidth / outputSize.width() : AnnotationRenderer::kTextWrapFraction;
    // The tolerance is relative to the wanted fraction: for 0.4 it is 0.002, so a layer wrapped at
    // 0.401 stays and one at 0.403 is made again.
    return std::abs(layer.wrapFraction - wanted) <= RenderScene::kRelayoutTolerance * wanted;
}

} // namespace

RenderScene RenderScene::make(const RecordingProject& project, int outputHeight, const QImage& backgroundImage,
    std::shared_ptr<GpuDevice> device, CompositionLayout::SideRounding rounding)
{
    RenderScene scene;
    scene.settings = project.render;
    scene.captureSize = project.metadata.pixelSize;
    const QSizeF outputSize
        = CompositionLayout::outputSizeFor(scene.captureSize, project.render.aspect, outputHeight, rounding);
    scene.layout = CompositionLayout::make(scene.captureSize, project.render, outputSize);
    scene.captureScale = project.metadata.scale;
    scene.zoomTrack = plannedZoom(project, project.render.zoom);
    scene.cursorTrack = pointerTrack(project, project.render.cursor);
    scene.assetDirectory = project.path(RecordingProject::assetsFolder);
    scene.overlays = project.edits.annotations;
    // textWrapFractions and queuesLayerUploads still hold their defaults here, so texts wrap at
    // the renderer's own width and uploads are waited for. A holder that sets them on the returned
    // scene affects the layers made by later updates.
    scene.annotations = makeLayers(scene.overlays, project.render.subtitles, outputSize, scene.captureSize,
        device.get(), scene.assetDirectory, scene.textWrapFractions, scene.queuesLayerUploads);
    if (device && !backgroundImage.isNull())
        scene.backgroundTexture = Compositor::makeTexture(backgroundImage, *device, false);
    scene.logoTexture = makeLogoTexture(project.render.branding.logoPath, device);
    scene.duration = project.outputDuration();
    // Moved last, since the layers, the background and the logo above still use the device.
    scene.device = std::move(device);
    return scene;
}

RenderScene RenderScene::updating(const RenderSettings& newSettings, const RecordingProject& project) const
{
    RenderScene scene = *this;
    scene.settings = newSettings;
    // The unqualified settings are the old look; scene.settings already holds the new one, so
    // comparing against that would find no change and leave stale tracks and logo.
    if (!(newSettings.zoom == settings.zoom))
        scene.zoomTrack = plannedZoom(project, newSettings.zoom);
    if (!(newSettings.cursor == settings.cursor))
        scene.cursorTrack = pointerTrack(project, newSettings.cursor);
    scene.layout = CompositionLayout::make(captureSize, newSettings, layout.outputSize);
    if (newSettings.branding.logoPath != settings.branding.logoPath)
        scene.logoTexture = makeLogoTexture(newSettings.branding.logoPath, device);
    // Called on the copy rather than on this scene, so the captions are styled with the new
    // subtitle settings and wrapped for the new layout. When the style is unchanged, the project's
    // annotation list is not read and the present layers stay.
    if (!(newSettings.subtitles == settings.subtitles))
        return scene.updatingAnnotations(project.edits.annotations);
    return scene;
}

RenderScene RenderScene::relaidOut(QSizeF outputSize) const
{
    RenderScene scene = *this;
    scene.layout = CompositionLayout::make(captureSize, settings, outputSize);
    const double oldAspect = aspectOf(layout.outputSize);
    // From 1920 × 1080 to 1280 × 720 both ratios are 1.778 and the layers stay; to 1080 × 1080 the
    // ratio moves by 0.778, far over the limit of about 0.009, and they are made again.
    const double newAspect = aspectOf(outputSize);
    // A plain resize redraws nothing: the layers are sized in unit coordinates of the frame.
    if (std::abs(oldAspect - newAspect) > kRelayoutTolerance * oldAspect)
        scene.annotations = makeLayers(
            overlays, settings.subtitles, outputSize, captureSize, device.get(), assetDirectory, textWrapFractions,
            queuesLayerUploads);
    return scene;
}

RenderScene RenderScene::updatingAnnotations(const std::vector<Annotation>& newAnnotations,
    std::shared_ptr<GpuDevice> newDevice, const std::vector<AnnotationLayer>& prepared) const
{
    // A device passed in serves for making layers in this call; the returned scene keeps the
    // device it had.
    GpuDevice* maker = newDevice ? newDevice.get() : device.get();
    // The pointers lead into this scene's own list and into prepared, neither of which changes
    // during the call. Clearing scene.annotations below empties the copy's list, so they stay
    // valid.
    QHash<QUuid, const AnnotationLayer*> current;
    for (const AnnotationLayer& layer : annotations) {
        if (!current.contains(layer.id))
            current.insert(layer.id, &layer);
    }
    // Entered after the scene's own layers, so a prepared layer does not displace one the scene
    // already has for that id.
    for (const AnnotationLayer& layer : prepared) {
        if (!current.contains(layer.id))
            current.insert(layer.id, &layer);
    }

    RenderScene scene = *this;
    scene.overlays = newAnnotations;
    scene.annotations.clear();
    for (const Annotation& stored : newAnnotations) {
        // Layers were made from restyled captions, so the stored annotation must be restyled
        // before its appearance is compared; a plain caption could differ from its own layer and
        // be redrawn for nothing.
        const Annotation annotation = restyled(stored, settings.subtitles);
        const Annotation::Appearance appearance = annotation.appearance();
        const std::optional<double> wrapWidth = wrapWidthOf(textWrapFractions, annotation.id, layout.outputSize);
        // An id without a layer yields a null pointer and falls through to making one.
        if (const AnnotationLayer* layer = current.value(annotation.id)) {
            // The wrap width is checked apart from the appearance because textWrapFractions can
            // change while the annotation itself does not.
            if (layer->appearance == appearance && wrapsAlike(*layer, wrapWidth, layout.outputSize)) {
                // Start and end are taken from the new list, so shifting an annotation in time
                // costs no redraw.
                AnnotationLayer reused = *layer;
                reused.start = annotation.start;
                reused.end = annotation.end;
                scene.annotations.push_back(std::move(reused));
                continue;
            }
            // Moving, resizing or restyling an image never reloads its picture.
            if (layer->kind == AnnotationKind::image && annotation.kind == AnnotationKind::image
                && layer->appearance.imageAsset == annotation.imageAsset) {
                AnnotationLayer moved = *layer;
                moved.start = annotation.start;
                moved.end = annotation.end;
                // Stored so that the next update compares against the look now shown; with the old
                // appearance an unchanged image would fail the reuse test above each time.
                moved.appearance = appearance;
                moved.from = annotation.from;
                moved.to = annotation.to;
                moved.color = annotation.color;
                moved.anchoredToContent = annotation.anchoredToContent;
                scene.annotations.push_back(std::move(moved));
                continue;
            }
        }
        // Without a device, layers that could be carried over above are still kept; annotations
        // that need a new one are left out.
        if (!maker)
            continue;
        if (auto layer = AnnotationRenderer::makeLayer(
                annotation, layout.outputSize, captureSize, assetDirectory.value_or(QString()), *maker, wrapWidth,
                uploadOf(queuesLayerUploads)))
            scene.annotations.push_back(std::move(*layer));
    }
    return scene;
}

ZoomTrack RenderScene::plannedZoom(const RecordingProject& project, const ZoomSettings& zoom)
{
    // The plan is made over the whole timeline first and the cuts are applied to the finished
    // track, which moves it into output time.
    return ZoomPlanner::plan(project.timeline, project.metadata, zoom, project.edits.removedZoomRanges())
        .resampled(project.edits.cuts);
}

CursorTrack RenderScene::pointerTrack(const RecordingProject& project, const CursorRenderSettings& cursor)
{
    return CursorTrack::build(project.timeline, project.metadata, cursor).resampled(project.edits.cuts);
}

std::shared_ptr<Texture> RenderScene::makeLogoTexture(
    const std::optional<QString>& path, const std::shared_ptr<GpuDevice>& device)
{
    if (!path || !device)
        return nullptr;
    const QImage logo = BackgroundImageResolver::loadPicture(*path, kLogoMaxPixelSize);
    if (logo.isNull())
        return nullptr;
    // The last argument asks for mipmaps, unlike for the background in make: a logo may be drawn
    // much smaller than its picture.
    return Compositor::makeTexture(logo, *device, true);
}

CompositorFrame RenderScene::frame(double time, std::shared_ptr<Texture> video, std::shared_ptr<Texture> camera) const
{
    CompositorFrame frame;
    frame.settings = settings;
    frame.outputSize = layout.outputSize;
    frame.plateRect = layout.plateRect;
    frame.titleBarHeight = layout.titleBarHeight;
    frame.cornerRadius = layout.cornerRadius;
    frame.shadowBlur = layout.shadowBlur;
    frame.shadowOffsetY = layout.shadowOffsetY;
    frame.plateScale = layout.plateScale;
    frame.cameraRect = layout.cameraRect(settings.camera);
    frame.captureSize = captureSize;
    frame.captureScale = captureScale;
    frame.time = time;
    // Zoom and pointer are sampled at the same output time, so they match each other and the video
    // frame the caller passes for that time.
    const ZoomSample zoom = zoomTrack.sample(time);
    frame.zoom = { zoom.scale, zoom.center };
    frame.pointer = cursorTrack.position(time);
    // All of them: the compositor picks those whose ripple shows at the time.
    frame.clicks.reserve(cursorTrack.clicks.size());
    for (const ClickRipple& click : cursorTrack.clicks)
        frame.clicks.push_back({ click.time, click.position, click.isSecondary });
    frame.video = std::move(video);
    frame.camera = std::move(camera);
    frame.background = backgroundTexture;
    frame.logo = logoTexture;
    // Handed over whole, whatever the time; the compositor leaves out layers whose opacity at
    // frame.time is too low.
    frame.annotations = annotations;
    return frame;
}

} // namespace tavrin
