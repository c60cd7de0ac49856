#include "Screenshots/CanvasRenderer.h"

#include <QBuffer>
#include <QImageWriter>

namespace tavrin::CanvasRenderer {

std::optional<QByteArray> encode(const QImage& image, Format format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return std::nullopt;
    QImageWriter writer(&buffer, format == Format::png ? QByteArrayLiteral("png") : QByteArrayLiteral("jpeg"));
    if (format == Format::jpeg)
        writer.setQuality(kJpegQuality);
    if (!writer.write(image) || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

} // namespace tavrin::CanvasRenderer
