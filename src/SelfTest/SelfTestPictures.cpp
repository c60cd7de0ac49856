/*
 * Makes the test pictures the screenshot checks feed in, reads pictures back as plain bytes and
 * measures them, and words values for the checks' messages. Fixtures go from a blank canvas
 * through a fill or stripes into PNG bytes. A picture to be measured goes through rgba first, and
 * contrast then samples that copy through its clamped pixel lookup. Failures of canvas,
 * conversion, encoding or writing end in fail, so callers get a usable result or an exception.
 */
#include "SelfTest/SelfTestPictures.h"

#include "SelfTest/SelfTest.h"
#include "Screenshots/CanvasRenderer.h"
#include "Screenshots/ScreenshotCanvas.h"
#include "Support/FutureWait.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>

#include <algorithm>

namespace tavrin::SelfTest {

Rgb RGBAImage::pixel(int x, int y) const
{
    // Must come before the clamps: with a width of 0 the upper bound would be -1, below the lower
    // one, which std::clamp does not allow.
    if (width <= 0 || height <= 0)
        return {};
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    // Rows lie end to end at 4 bytes a pixel: in a picture 10 wide, pixel (3, 2) starts at byte (2
    // * 10 + 3) * 4 = 92. The alpha byte at p[3] is left out.
    const std::uint8_t* p = bytes.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
    return { p[0], p[1], p[2] };
}

RGBAImage rgba(const QImage& image)
{
    if (image.isNull())
        fail(QStringLiteral("screenshots: could not read pixels"));
    // Fixes the byte order whatever format the picture came in, which the indexing in pixel relies
    // on.
    const QImage converted = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (converted.isNull())
        fail(QStringLiteral("screenshots: could not read pixels"));
    RGBAImage result;
    result.width = converted.width();
    result.height = converted.height();
    const qsizetype row = qsizetype(result.width) * 4;
    result.bytes.resize(size_t(row) * size_t(result.height));
    // Copied row by row because a QImage's scan lines may be further apart than the pixels need,
    // while pixel counts on no gaps.
    for (int y = 0; y < result.height; ++y)
        std::copy_n(converted.constScanLine(y), row, result.bytes.data() + size_t(row) * size_t(y));
    return result;
}

int contrast(const RGBAImage& image, int from, int to)
{
    // Without this an empty range would leave the starting values in place and give 0 - 255 =
    // -255.
    if (from >= to || image.width <= 0 || image.height <= 0)
        return 0;
    const int y = std::min(image.height - 1, 150);
    int lowest = 255;
    int highest = 0;
    for (int x = from; x < to; ++x) {
        const int red = image.pixel(x, y).r;
        lowest = std::min(lowest, red);
        highest = std::max(highest, red);
    }
    return highest - lowest;
}

namespace {

QImage fixtureCanvas(int width, int height)
{
    if (width <= 0 || height <= 0)
        fail(QStringLiteral("screenshots: no context"));
    // A new QImage holds undefined pixels, so both callers fill it before drawing or encoding.
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
        fail(QStringLiteral("screenshots: no context"));
    return image;
}

QByteArray encodePNG(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QImageWriter writer(&buffer, "png");
    if (!buffer.open(QIODevice::WriteOnly) || !writer.write(image) || bytes.isEmpty())
        fail(QStringLiteral("screenshots: could not encode a fixture"));
    return bytes;
}

} // namespace

QByteArray solidPNG(int width, int height, const QColor& colour)
{
    QImage image = fixtureCanvas(width, height);
    image.fill(colour);
    return encodePNG(image);
}

QByteArray stripedPNG(int width, int height)
{
    QImage image = fixtureCanvas(width, height);
    image.fill(Qt::white);
    {
        // The inner scope ends the painter before the image is encoded.
        QPainter painter(&image);
        // A width of 20 gives stripes over columns 0-3, 8-11 and 16-19; the painter clips a stripe
        // that runs past the right edge.
        for (int x = 0; x < width; x += 8)
            painter.fillRect(QRect(x, 0, 4, height), Qt::black);
    }
    return encodePNG(image);
}

void writePNGImage(const QImage& image, const QString& path)
{
    // QSaveFile writes beside the target and replaces it only on commit, so a failed write leaves
    // an earlier file as it was.
    QSaveFile file(path);
    QImageWriter writer(&file, "png");
    if (!file.open(QIODevice::WriteOnly) || !writer.write(image) || !file.commit())
        fail(QStringLiteral("screenshots: could not write ") + QFileInfo(path).fileName());
}

QImage renderCanvasImage(const std::shared_ptr<Compositor>& compositor, const ScreenshotCanvas& canvas,
    const QString& assets)
{
    return awaitTurningEvents(CanvasRenderer::render(canvas, assets, compositor, 8192));
}

namespace ReportText {

QString decimal(double value)
{
    return number(value);
}

QString colour(const Rgb& colour)
{
    return QStringLiteral("(r: %1, g: %2, b: %3)").arg(colour.r).arg(colour.g).arg(colour.b);
}

QString size(const QSizeF& size)
{
    return QLatin1Char('(') + decimal(size.width()) + QStringLiteral(", ") + decimal(size.height()) + QLatin1Char(')');
}

QString point(const QPointF& point)
{
    return QLatin1Char('(') + decimal(point.x()) + QStringLiteral(", ") + decimal(point.y()) + QLatin1Char(')');
}

QString rect(const QRectF& rect)
{
    return QLatin1Char('(') + decimal(rect.x()) + QStringLiteral(", ") + decimal(rect.y()) + QStringLiteral(", ")
        + decimal(rect.width()) + QStringLiteral(", ") + decimal(rect.height()) + QLatin1Char(')');
}

QString names(const QStringList& names)
{
    QStringList quoted;
    for (QString name : names) {
        // Backslashes go first; done second, this would double the ones added in front of
        // quotation marks.
        name.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        name.replace(QLatin1Char('"'), QStringLiteral("\\\""));
        quoted << QLatin1Char('"') + name + QLatin1Char('"');
    }
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace ReportText

} // namespace tavrin::SelfTest
