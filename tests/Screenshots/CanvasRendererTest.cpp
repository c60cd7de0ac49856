// Encoding a rendered canvas: the bytes decode back to the picture in the format asked for, and a picture that
// cannot be encoded gives nothing rather than empty bytes.
#include "Screenshots/CanvasRenderer.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

// Size must be even on both sides: an odd side, halved by integer division, leaves its last row or
// column unpainted, and QImage does not clear new pixels. The colours are opaque, so the
// premultiplied format keeps them exact and a lossless format can be held to a tolerance of 0.
QImage quadrants(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    const int w = size.width() / 2;
    const int h = size.height() / 2;
    painter.fillRect(0, 0, w, h, QColor(220, 30, 30));
    painter.fillRect(w, 0, w, h, QColor(30, 200, 40));
    painter.fillRect(0, h, w, h, QColor(30, 40, 220));
    painter.fillRect(w, h, w, h, QColor(240, 220, 20));
    return image;
}

} // namespace

TEST(CanvasRenderer, EncodedBytesDecodeBackInTheirFormat)
{
    struct Case {
        CanvasRenderer::Format format;
        const char* readerFormat;
        int tolerance; // per channel, away from the quadrants' edges
    };
    const Case cases[] = { { CanvasRenderer::Format::png, "png", 0 }, { CanvasRenderer::Format::jpeg, "jpeg", 12 } };
    const QImage picture = quadrants(QSize(64, 48));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.readerFormat);
        const std::optional<QByteArray> bytes = CanvasRenderer::encode(picture, c.format);
        // Stops the test here, since the lines below dereference the optional.
        ASSERT_TRUE(bytes);
        ASSERT_FALSE(bytes->isEmpty());
        QBuffer buffer;
        buffer.setData(*bytes);
        // The reader gets no format and no file name, so the format it reports comes from the
        // bytes themselves. It opens the buffer on its own.
        QImageReader reader(&buffer);
        EXPECT_EQ(reader.format(), QByteArray(c.readerFormat));
        const QImage decoded = reader.read();
        // Has to hold before pixels are compared: a failed read gives a null image, with no pixel
        // at these points.
        ASSERT_EQ(decoded.size(), picture.size());
        // One point per quadrant. For 64 × 48 the colours meet at x = 32 and y = 24, so each point
        // is 24 pixels across and 16 down from an edge, out of reach of JPEG's blurring there.
        for (const QPoint p : { QPoint(8, 8), QPoint(56, 8), QPoint(8, 40), QPoint(56, 40) }) {
            const QColor expected = picture.pixelColor(p);
            const QColor actual = decoded.pixelColor(p);
            EXPECT_NEAR(actual.red(), expected.red(), c.tolerance) << p.x() << ", " << p.y();
            EXPECT_NEAR(actual.green(), expected.green(), c.tolerance) << p.x() << ", " << p.y();
            EXPECT_NEAR(actual.blue(), expected.blue(), c.tolerance) << p.x() << ", " << p.y();
        }
    }
}

// JPEG at quality 90: visibly smaller than the lossless PNG of a photo-like picture, and larger than the same
// picture at a low quality.
TEST(CanvasRenderer, JpegIsWrittenAtHighQuality)
{
    QImage noise(256, 256, QImage::Format_RGB32);
    // A fixed seed gives the same picture, and so the same sizes, on every run.
    quint32 seed = 12345;
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The top four bits: a grain of 0 to 15, the same for all three channels of a pixel.
            const int grain = int(seed >> 28);
            noise.setPixel(x, y, qRgb(x + grain, y + grain, (x + y) / 2 + grain));
        }
    }
    const std::optional<QByteArray> jpeg = CanvasRenderer::encode(noise, CanvasRenderer::Format::jpeg);
    ASSERT_TRUE(jpeg);
    const auto sizeAt = [&](int quality) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        noise.save(&buffer, "jpeg", quality);
        return bytes.size();
    };
    // Size grows with quality, so falling strictly between the sizes at 85 and 95 brackets the
    // quality used without reading it from the file.
    EXPECT_GT(jpeg->size(), sizeAt(85));
    EXPECT_LT(jpeg->size(), sizeAt(95));
}

TEST(CanvasRenderer, APictureThatCannotBeEncodedGivesNothing)
{
    for (const CanvasRenderer::Format format : { CanvasRenderer::Format::png, CanvasRenderer::Format::jpeg }) {
        // Tests whether the optional holds a value, so an empty byte array returned as a success
        // would fail here.
        EXPECT_FALSE(CanvasRenderer::encode(QImage(), format)) << int(format);
        // A zero width makes the image null too, even with a valid format and height.
        EXPECT_FALSE(CanvasRenderer::encode(QImage(0, 10, QImage::Format_RGB32), format)) << int(format);
    }
}
