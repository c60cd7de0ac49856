#include "Screenshots/CanvasSceneBuilder.h"

#include "Platform/Gpu/Texture.h"
#include "Render/BackgroundImageResolver.h"
#include "Render/ImageFileLimits.h"
#include "Support/FileNames.h"
#include "Support/PendingPictureFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointF>
#include <QTimer>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

namespace tavrin {

namespace {

// A side used as a divisor: at most 1 counts as 1.
double side(double length)
{
    return length > 1 ? length : 1;
}

// Pictures and annotations are drawn at this moment, inside the scene's two seconds, so that nothing timed is
// at its very start or end.
constexpr double kDrawingTime = 1;
constexpr double kSceneDuration = 2;
// Below this padding the pictures sit flush with the output: square corners, no shadow.
constexpr double kMinimumPadding = 0.001;
constexpr double kSizeRounding = 1e-9; // relative

// The look the canvas is drawn with: its own, without the recording's aspect, pointer, camera, zoom and title
// bar, whatever the canvas holds.
RenderSettings canvasSettings(const RenderSettings& render)
{
    RenderSettings settings = render;
    settings.aspect = AspectPreset::original;
    settings.cursor.enabled = false;
    settings.camera.enabled = false;
    settings.zoom.enabled = false;
    settings.titleBar = TitleBarStyle::none;
    return settings;
}

// A resize that keeps the output's shape gives the same sizes in output units, up to rounding in the last digits;
// those keep the previous build's values, so that the layers compare as looking the same and are kept.
void keepSizes(std::vector<Annotation>& overlays, const std::vector<Annotation>& previous)
{
    QHash<QUuid, double> sizes;
    for (const Annotation& annotation : previous)
        sizes.insert(annotation.id, annotation.size);
    for (Annotation& annotation : overlays) {
        const auto found = sizes.constFind(annotation.id);
        if (found != sizes.constEnd() && std::abs(*found - annotation.size) <= kSizeRounding * std::abs(*found))
            annotation.size = *found;
    }
}

// A picture of the assets folder as the canvas draws it: at most kMaxPictureSide on its longer side. Null when the
// file is missing or cannot be read.
QImage readPicture(const QString& folder, const QString& asset)
{
    // A picture still being copied into the folder (a screenshot just taken) is drawn from memory.
    if (const QString path = QDir(folder).filePath(asset); FileNames::isPlain(asset) && PendingPictureFiles::find(path))
        return ImageFileLimits::readImage(path, CanvasSceneBuilder::kMaxPictureSide);
    const std::optional<QString> path = ImageFileLimits::fileInFolder(folder, asset);
    return path ? ImageFileLimits::readImage(*path, CanvasSceneBuilder::kMaxPictureSide) : QImage();
}

} // namespace

namespace {

// The one picture uploaded ahead, by its image data's key, on its device.
struct Ahead {
    qint64 key = 0;
    std::weak_ptr<GpuDevice> device;
    std::shared_ptr<Texture> texture;
    std::uint64_t serial = 0;
};

std::mutex aheadMutex;
Ahead ahead;

} // namespace

std::shared_ptr<Texture> CanvasSceneBuilder::uploadAhead(const QImage& picture, const std::shared_ptr<GpuDevice>& device)
{
    // A picture the builder would scale down is read as another image: nothing to take then.
    if (!device || picture.isNull() || std::max(picture.width(), picture.height()) > kMaxPictureSide)
        return nullptr;
    std::shared_ptr<Texture> texture = Texture::makeTextureQueued(picture, *device, true);
    if (!texture)
        return nullptr;
    std::uint64_t serial = 0;
    {
        const std::lock_guard lock(aheadMutex);
        serial = ahead.serial + 1;
        ahead = { picture.cacheKey(), device, texture, serial };
    }
    // Never drawn (the window did not open): its memory goes.
    QTimer::singleShot(kAheadKeptMs, QCoreApplication::instance(), [serial] {
        std::shared_ptr<Texture> expired;
        const std::lock_guard lock(aheadMutex);
        if (ahead.serial == serial)
            expired = std::exchange(ahead.texture, nullptr);
    });
    return texture;
}

std::shared_ptr<Texture> CanvasSceneBuilder::takeAhead(const QImage& picture, const GpuDevice* device)
{
    const std::lock_guard lock(aheadMutex);
    if (!ahead.texture || ahead.key != picture.cacheKey() || ahead.device.lock().get() != device)
        return nullptr;
    return std::exchange(ahead.texture, nullptr);
}

void CanvasSceneBuilder::preload(const QHash<QString, QImage>& pictures)
{
    for (auto picture = pictures.constBegin(); picture != pictures.constEnd(); ++picture)
        if (!m_textures.contains(picture.key()) && !picture.value().isNull())
            m_preloaded.insert(picture.key(), picture.value());
}

void CanvasSceneBuilder::startUploads(const ScreenshotCanvas& canvas)
{
    for (const CanvasImage& image : canvas.visibleImages())
        pictureTexture(image.asset);
}

void CanvasSceneBuilder::adopt(const QHash<QString, std::shared_ptr<Texture>>& textures)
{
    for (auto texture = textures.constBegin(); texture != textures.constEnd(); ++texture)
        if (texture.value()) {
            m_textures.insert(texture.key(), texture.value());
            m_preloaded.remove(texture.key());
        }
}

QHash<QString, QImage> CanvasSceneBuilder::decodePictures(
    const ScreenshotCanvas& canvas, const QString& assetDirectory, const QStringList& except)
{
    std::vector<std::pair<QString, QImage>> pictures;
    for (const CanvasImage& image : canvas.visibleImages())
        if (!except.contains(image.asset)
            && std::none_of(pictures.begin(), pictures.end(), [&](const auto& p) { return p.first == image.asset; }))
            pictures.emplace_back(image.asset, QImage());
    QtConcurrent::blockingMap(pictures,
        [&assetDirectory](std::pair<QString, QImage>& p) { p.second = readPicture(assetDirectory, p.first); });
    QHash<QString, QImage> decoded;
    for (auto& [asset, picture] : pictures)
        if (!picture.isNull())
            decoded.insert(asset, std::move(picture));
    return decoded;
}

CanvasSceneBuilder::CanvasSceneBuilder(std::shared_ptr<GpuDevice> device, QString assetDirectory)
    : m_device(std::move(device))
    , m_assetDirectory(std::move(assetDirectory))
{
}

void CanvasSceneBuilder::setAssetDirectory(const QString& assetDirectory)
{
    m_assetDirectory = assetDirectory;
    m_textures.clear();
    m_preloaded.clear();
    m_previous.reset();
}

CanvasRenderScene CanvasSceneBuilder::build(const ScreenshotCanvas& canvas, const CanvasLayout& layout,
    std::optional<QUuid> showingUncropped, std::optional<QUuid> leavingOut)
{
    const QSizeF output = layout.outputSize();
    const double width = side(output.width());
    const double height = side(output.height());
    const QRectF& space = canvas.annotationSpace;
    const RenderSettings& render = canvas.render;
    const bool padded = render.padding > kMinimumPadding;

    // The plate is what the pictures cover as cropped, also while one of them is shown whole.
    std::vector<QRectF> frames;
    for (const CanvasImage& image : canvas.images) {
        if (!image.isHidden)
            frames.push_back(layout.toOutput(image.frame));
    }
    const QRectF plate = unionOf(frames).value_or(QRectF(QPointF(0, 0), output));
    const double cornerRadius = padded ? render.cornerRadius * std::min(plate.width(), plate.height()) : 0;

    CanvasRenderScene result;
    for (const CanvasImage& image : canvas.images) {
        if (image.isHidden)
            continue;
        std::shared_ptr<Texture> texture = pictureTexture(image.asset);
        if (!texture)
            continue;
        CanvasRenderScene::Image drawn;
        drawn.id = image.id;
        drawn.texture = std::move(texture);
        if (showingUncropped == image.id) {
            drawn.rect = layout.toOutput(image.uncroppedFrame());
            drawn.uvRect = QRectF(0, 0, 1, 1);
            drawn.cornerRadius = 0;
        } else {
            drawn.rect = layout.toOutput(image.frame);
            drawn.uvRect = image.crop;
            drawn.cornerRadius = cornerRadius;
        }
        result.images.push_back(std::move(drawn));
    }

    // Annotations move from unit coordinates of the annotation space to unit coordinates of the output; their
    // sizes from units of the space's width / 5 to fractions of the output height, as the project renderer
    // reads them.
    const auto mapped = [&](QPointF unit) {
        return layout.toOutput(
            QPointF(space.left() + unit.x() * space.width(), space.top() + unit.y() * space.height()));
    };
    std::vector<Annotation> overlays;
    QHash<QUuid, QPointF> textCentres;
    QHash<QUuid, double> wrapFractions;
    for (const Annotation& annotation : canvas.annotations) {
        if (leavingOut == annotation.id)
            continue;
        const QPointF from = mapped(annotation.from);
        const QPointF to = mapped(annotation.to);
        if (canvas.blurRegions.contains(annotation.id)) {
            result.blurRects.push_back(QRectF(from, to).normalized());
            continue;
        }
        Annotation overlay = annotation;
        overlay.size = layout.scale() * annotation.size * space.width() / 5 / height;
        if (annotation.kind == AnnotationKind::text) {
            // Placed by its centre below, once its layer's size is known, whatever its anchor on the canvas.
            textCentres.insert(annotation.id, QPointF(from.x() / width, from.y() / height));
            overlay.anchor = TextAnchor::center;
            overlay.placedFreely = false;
            overlay.from = QPointF(0, 0);
            overlay.to = QPointF(0, 0);
            // Lines wrap as the canvas measures the text's reach, so that what is drawn stays inside it.
            wrapFractions.insert(annotation.id, canvas.textWrapWidth(annotation) * layout.scale() / width);
        } else {
            overlay.from = QPointF(from.x() / width, from.y() / height);
            overlay.to = QPointF(to.x() / width, to.y() / height);
            overlay.anchoredToContent = false;
        }
        overlays.push_back(std::move(overlay));
    }

    RenderScene scene;
    scene.settings = canvasSettings(render);
    scene.layout.outputSize = output;
    scene.layout.plateRect = plate;
    scene.layout.titleBarHeight = 0;
    scene.layout.cornerRadius = cornerRadius;
    scene.layout.shadowBlur = 0;
    scene.layout.shadowOffsetY = 0;
    scene.layout.plateScale = layout.scale();
    scene.captureSize = space.size();
    scene.captureScale = 1;
    scene.zoomTrack = ZoomTrack::identity(space.size());
    scene.device = m_device;
    scene.assetDirectory = m_assetDirectory;
    scene.backgroundTexture = backgroundTexture(scene.settings.background);
    scene.logoTexture = logoTexture(scene.settings.branding.logoPath);
    scene.duration = kSceneDuration;
    scene.textWrapFractions = std::move(wrapFractions);
    scene.queuesLayerUploads = true;
    // Starting from the previous layers, those whose annotation looks the same are kept; without them (the
    // output changed too much to reuse any) every layer is made anew.
    if (keepsLayersFor(output)) {
        scene.annotations = m_previous->annotations;
        scene.overlays = m_previous->overlays;
        keepSizes(overlays, m_previous->overlays);
    }
    scene = scene.updatingAnnotations(overlays);
    for (AnnotationLayer& layer : scene.annotations) {
        const auto centre = textCentres.constFind(layer.id);
        if (layer.kind == AnnotationKind::text && centre != textCentres.constEnd())
            layer.unitRect.moveCenter(*centre);
    }
    m_previous = scene;

    if (padded) {
        const double shorter = std::min(output.width(), output.height());
        result.shadowOpacity = render.shadow.opacity;
        result.shadowBlur = shorter * render.shadow.radius;
        result.shadowOffsetY = shorter * render.shadow.offsetY;
    }
    result.time = kDrawingTime;
    result.overlays = scene.overlays;
    result.frame = scene.frame(kDrawingTime, nullptr, nullptr);
    return result;
}

bool CanvasSceneBuilder::keepsLayersFor(QSizeF outputSize) const
{
    if (!m_previous)
        return false;
    const QSizeF previous = m_previous->layout.outputSize;
    const double oldAspect = previous.width() / side(previous.height());
    const double newAspect = outputSize.width() / side(outputSize.height());
    return std::abs(oldAspect - newAspect) <= RenderScene::kRelayoutTolerance * oldAspect
        && std::abs(previous.height() - outputSize.height()) <= kLayerHeightTolerance * previous.height();
}

std::shared_ptr<Texture> CanvasSceneBuilder::pictureTexture(const QString& asset)
{
    if (const auto found = m_textures.constFind(asset); found != m_textures.constEnd())
        return *found;
    if (!m_device || m_assetDirectory.isEmpty())
        return nullptr;
    QImage picture = m_preloaded.take(asset);
    if (picture.isNull()) {
        // Nothing is remembered for a file that cannot be read: it may be written later (a picture still being
        // copied into the assets folder).
        picture = readPicture(m_assetDirectory, asset);
        if (picture.isNull())
            return nullptr;
    }
    // Mipmapped: the canvas pass blurs from a coarser level.
    std::shared_ptr<Texture> texture = takeAhead(picture, m_device.get());
    if (!texture)
        texture = Texture::makeTextureQueued(picture, *m_device, true);
    if (texture)
        m_textures.insert(asset, texture);
    return texture;
}

std::shared_ptr<Texture> CanvasSceneBuilder::backgroundTexture(const BackgroundStyle& style)
{
    if (m_background && m_background->first == style)
        return m_background->second;
    std::shared_ptr<Texture> texture;
    const QImage picture = BackgroundImageResolver::image(style);
    if (!picture.isNull() && m_device)
        texture = Texture::makeTextureQueued(picture, *m_device, false);
    m_background.emplace(style, texture);
    return texture;
}

std::shared_ptr<Texture> CanvasSceneBuilder::logoTexture(const std::optional<QString>& path)
{
    if (m_logo && m_logo->first == path)
        return m_logo->second;
    std::shared_ptr<Texture> texture;
    if (path && m_device) {
        const QImage logo = BackgroundImageResolver::loadPicture(*path, RenderScene::kLogoMaxPixelSize);
        if (!logo.isNull())
            texture = Texture::makeTextureQueued(logo, *m_device, true);
    }
    m_logo.emplace(path, texture);
    return texture;
}

} // namespace tavrin
