#pragma once

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace tavrin {

class Compositor;
class Texture;
struct ScreenshotCanvas;

// Draws a canvas as it is exported, and encodes the picture for export, the clipboard and the screenshot library.
namespace CanvasRenderer {

enum class Format { png, jpeg };

inline constexpr int kJpegQuality = 90;

// The image as PNG, or as JPEG at quality 90; nothing when the image cannot be encoded (never empty bytes). No
// state; any thread.
std::optional<QByteArray> encode(const QImage& image, Format format);

// The canvas drawn as exported: its canvas rectangle (nothing shown uncropped, nothing left out) at one output pixel
// per canvas pixel, scaled down to a longer side of maxSide (each side rounded, at least 2), with pictures read from
// assetDirectory by a scene builder of its own (nothing shared with a live stage but `textures`). `showingUncropped`
// draws that picture whole inside the same rectangle, as the stage shows the picture being cropped. The scene is built here; the
// draw and the read-back are one render-thread job, so the calling thread never waits for the GPU. The future holds a
// premultiplied ARGB32 image of that size, or ExportFailure::renderFailed when no render target or image could be
// made (the compositor's own errors pass through). `pictures` are the canvas's pictures decoded ahead
// (CanvasSceneBuilder::decodePictures, which may run on any thread); without them they are decoded here, several at
// once. `textures` are pictures' textures a stage already made from the same assets (CanvasSceneBuilder::adopt);
// the pictures among them are neither decoded nor uploaded again. Main thread (the scene builder's).
QFuture<QImage> render(const ScreenshotCanvas& canvas, const QString& assetDirectory,
    const std::shared_ptr<Compositor>& compositor, int maxSide, std::optional<QUuid> showingUncropped = std::nullopt,
    const std::optional<QHash<QString, QImage>>& pictures = std::nullopt,
    const QHash<QString, std::shared_ptr<Texture>>& textures = {});

// Draws a canvas holding one picture of pictureSize into an output of at most maxSide pixels a side, as a shot's
// canvas is at first on the stage, and throws it away: on llvmpipe a program's first draw builds the code it runs,
// and the driver's memory for a picture and a frame of those sizes is taken and touched, which the first shot's
// canvas then finds made. Only the scene is built here; the upload and the draw are render-thread jobs. The future
// finishes once it was drawn (or failed, which is only logged). Main thread (the scene builder's).
QFuture<void> drawAhead(const std::shared_ptr<Compositor>& compositor, QSize pictureSize, int maxSide);

} // namespace CanvasRenderer

} // namespace tavrin
