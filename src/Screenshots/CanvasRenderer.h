#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

namespace tavrin {

// Encodes a rendered canvas for export, the clipboard and the screenshot library. No state; any thread.
namespace CanvasRenderer {

enum class Format { png, jpeg };

inline constexpr int kJpegQuality = 90;

// The image as PNG, or as JPEG at quality 90; nothing when the image cannot be encoded (never empty bytes).
std::optional<QByteArray> encode(const QImage& image, Format format);

} // namespace CanvasRenderer

} // namespace tavrin
