#pragma once

#include "Project/BackgroundStyle.h"
#include "Render/CanvasRenderScene.h"
#include "Render/RenderScene.h"
#include "Screenshots/CanvasLayout.h"
#include "Screenshots/ScreenshotCanvas.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>
#include <utility>

namespace tavrin {

class GpuDevice;
class Texture;

// Turns a screenshot canvas and its layout into what the compositor's canvas pass draws: the pictures and blur
// regions in output pixels, the annotations converted from the canvas's annotation space into the output's unit
// coordinates with their layers, and a render scene for the background, watermark, logo and annotations. One
// builder serves one canvas view or render job and keeps caches, so that a rebuild on every edit or drag step
// reads no picture twice, makes no background or logo texture while their style stays, and keeps the layers
// of annotations whose look did not change.
//
// Main thread. Nothing here waits for the GPU: textures, the annotation layers' among them, are uploaded (and
// their mipmaps made) by jobs queued on the device, which run before any draw queued after the build.
class CanvasSceneBuilder {
public:
    // Pictures are read from files named by their asset in `assetDirectory` and made into textures on `device`
    // (the compositor's).
    CanvasSceneBuilder(std::shared_ptr<GpuDevice> device, QString assetDirectory);

    // The scene of the canvas for the layout's output. `showingUncropped` names the picture being cropped, drawn
    // whole with square corners (the plate keeps its cropped frame); `leavingOut` names the caption being typed
    // in place, which is not drawn. A picture whose file is missing or unreadable is left out, and the next
    // build tries it again.
    CanvasRenderScene build(const ScreenshotCanvas& canvas, const CanvasLayout& layout,
        std::optional<QUuid> showingUncropped = std::nullopt, std::optional<QUuid> leavingOut = std::nullopt);

    // Starts the uploads of the canvas's visible pictures that have no texture yet, before any build: a window
    // whose view has no size yet has them on the GPU by its first frame.
    void startUploads(const ScreenshotCanvas& canvas);

    // Pictures decoded ahead (by asset file name, as decodePictures gives them), used in place of reading their
    // files; the build uploads each once, as it would a file's.
    void preload(const QHash<QString, QImage>& pictures);
    // The canvas's visible pictures read from their files in assetDirectory, several at once on the global thread
    // pool (the calling thread takes part), by asset file name; a picture that cannot be read is left out. Any
    // thread.
    static QHash<QString, QImage> decodePictures(
        const ScreenshotCanvas& canvas, const QString& assetDirectory, const QStringList& except = {});

    // The pictures' textures made so far, by asset file name. A picture's texture never changes: an asset file is
    // written once.
    const QHash<QString, std::shared_ptr<Texture>>& pictureTextures() const { return m_textures; }
    // Pictures' textures another builder made on the same device from the same assets folder, used as this
    // builder's own: a render of the canvas a stage shows reads and uploads none of them again.
    void adopt(const QHash<QString, std::shared_ptr<Texture>>& textures);

    // Starts the upload of a picture about to go on a canvas (a screenshot just taken) while the canvas is still
    // being made, so that its first frame need not wait for it: the next builder on `device` that reads this very
    // picture (the same image data, as the files still being written give it) takes the texture. Only the newest
    // picture is kept, until it is taken or kAheadKeptMs has passed. The texture started (none when the picture is
    // unusable or larger than a builder draws it). Main thread.
    static std::shared_ptr<Texture> uploadAhead(const QImage& picture, const std::shared_ptr<GpuDevice>& device);
    static constexpr int kAheadKeptMs = 5000;

    // For another canvas: its assets folder; the pictures and the previous scene are forgotten.
    void setAssetDirectory(const QString& assetDirectory);
    QString assetDirectory() const { return m_assetDirectory; }

    // A picture's side is at most this many pixels; a larger one is scaled down.
    static constexpr int kMaxPictureSide = 8192;
    // The previous build's layers are kept while the output's height stays within this fraction of its height
    // (and its aspect within RenderScene::kRelayoutTolerance).
    static constexpr double kLayerHeightTolerance = 0.1;

private:
    std::shared_ptr<Texture> pictureTexture(const QString& asset);
    static std::shared_ptr<Texture> takeAhead(const QImage& picture, const GpuDevice* device);
    std::shared_ptr<Texture> backgroundTexture(const BackgroundStyle& style);
    std::shared_ptr<Texture> logoTexture(const std::optional<QString>& path);
    bool keepsLayersFor(QSizeF outputSize) const;

    std::shared_ptr<GpuDevice> m_device;
    QString m_assetDirectory;
    QHash<QString, std::shared_ptr<Texture>> m_textures; // by asset file name
    QHash<QString, QImage> m_preloaded; // by asset file name, until uploaded
    std::optional<std::pair<BackgroundStyle, std::shared_ptr<Texture>>> m_background;
    std::optional<std::pair<std::optional<QString>, std::shared_ptr<Texture>>> m_logo;
    std::optional<RenderScene> m_previous;
};

} // namespace tavrin
