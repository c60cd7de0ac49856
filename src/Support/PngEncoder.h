#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

namespace tavrin {

// A PNG writer for large pictures. The rows are cut into bands of about 256 KiB; each band is filtered (per row,
// the filter whose output has the smallest sum of magnitudes, as libpng chooses) and deflated at zlib's default
// level on its own core, its stream primed with the 32 KiB of filtered rows before it, and the bands are joined
// into the one zlib stream of the file. A 40-megapixel canvas thus encodes in about an eighth of the time of the
// one-thread writer, and the file barely grows (each band starts a new deflate block).
//
// A picture whose every pixel is opaque is written as 8-bit RGB, any other as 8-bit RGBA with straight alpha
// (unpremultiplied exactly as Qt does it), so what a reader decodes is what QImageWriter's file decodes to, pixel
// for pixel. The image's resolution is kept (pHYs). The bytes depend on the image alone, not on the number of
// cores.
namespace PngEncoder {

// The image as PNG; nothing when the image is null or cannot be encoded (never empty bytes). Images of formats
// other than RGB32, ARGB32 and ARGB32_Premultiplied, or with a colour space or text of their own, go through
// QImageWriter unchanged. Any thread: the bands run on the global thread pool, and the calling thread takes part.
std::optional<QByteArray> encode(const QImage& image);

} // namespace PngEncoder

} // namespace tavrin
