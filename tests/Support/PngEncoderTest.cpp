#include "Support/PngEncoder.h"

#include <QBuffer>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace tavrin;

namespace {

QByteArray qtPng(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

QImage decoded(const QByteArray& png)
{
    return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_ARGB32);
}

// A window-like picture: text lines on panels over a gradient, as shots of a desktop are.
QImage screenLike(QSize size, QImage::Format format)
{
    QImage image(size, format);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(30, 60, 120));
    gradient.setColorAt(1, QColor(200, 120, 40));
    painter.fillRect(image.rect(), gradient);
    painter.fillRect(QRect(20, 20, size.width() / 2, size.height() - 40), QColor(250, 250, 250));
    for (int y = 40; y < size.height() - 30; y += 18)
        painter.drawText(30, y, QStringLiteral("Line %1 of a settings window, with some words").arg(y));
    return image;
}

// Every alpha from 0 to 255 across, colours down: premultiplied values that unpremultiply with rounding.
QImage translucentRamp(QSize size, QImage::Format format)
{
    QImage image(size, format);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const QRgb straight = qRgba((x * 7 + y) & 255, (y * 3) & 255, (x ^ y) & 255, x * 255 / (size.width() - 1));
            row[x] = format == QImage::Format_ARGB32_Premultiplied ? qPremultiply(straight) : straight;
        }
    }
    return image;
}

// Noise that repeats every `period` rows: a band's rows match rows of the band before, so deflate refers back
// across the join between bands.
QImage repeatingNoise(QSize size, int period)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QRandomGenerator random(7);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        if (y >= period) {
            std::memcpy(row, image.constScanLine(y - period), std::size_t(image.bytesPerLine()));
            continue;
        }
        for (int x = 0; x < size.width(); ++x)
            row[x] = 0xff000000u | (random.generate() & 0x00ffffffu);
    }
    return image;
}

// Rows that suit each filter in turn, translucent, 157 pixels wide (neither the row nor its bytes a multiple of
// sixteen): noise (none), a copy of the row above (up), a ramp along the row (sub), a smooth slope in both directions
// (average and Paeth).
QImage rowsForEveryFilter()
{
    QImage image(157, 64, QImage::Format_ARGB32);
    QRandomGenerator random(11);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            switch (y % 4) {
            case 0:
                row[x] = random.generate();
                break;
            case 1:
                row[x] = reinterpret_cast<const QRgb*>(image.constScanLine(y - 1))[x];
                break;
            case 2:
                row[x] = qRgba(x, (3 * x) & 0xff, 255 - x, 128 + x / 2);
                break;
            default:
                row[x] = qRgba((x + y) & 0xff, (2 * x + 3 * y) & 0xff, (x * y / 8) & 0xff, 200 + (x + y) % 50);
                break;
            }
        }
    }
    return image;
}

struct Case {
    const char* name;
    std::function<QImage()> make;
    int colourType; // the file's IHDR colour type: 2 RGB, 6 RGBA
};

const Case kCases[] = {
    { "opaque screen, premultiplied",
        [] {
            return screenLike({ 700, 300 }, QImage::Format_ARGB32_Premultiplied);
        },
        2 },
    { "opaque screen, RGB32",
        [] {
            return screenLike({ 333, 97 }, QImage::Format_RGB32);
        },
        2 },
    { "translucent ramp, premultiplied",
        [] {
            return translucentRamp({ 256, 64 }, QImage::Format_ARGB32_Premultiplied);
        },
        6 },
    { "translucent ramp, straight",
        [] {
            return translucentRamp({ 256, 64 }, QImage::Format_ARGB32);
        },
        6 },
    { "one transparent pixel",
        [] {
            QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            return image;
        },
        6 },
    { "one opaque row wider than a band",
        [] {
            return repeatingNoise({ 70000, 1 }, 1);
        },
        2 },
    { "narrow and tall, several bands",
        [] {
            return screenLike({ 3, 90000 }, QImage::Format_ARGB32_Premultiplied);
        },
        2 },
    { "rows repeating across bands",
        [] {
            return repeatingNoise({ 5000, 200 }, 37);
        },
        2 },
    { "rows for every filter", [] { return rowsForEveryFilter(); }, 6 },
    { "transparency in the last band only",
        [] {
            QImage image = repeatingNoise({ 4096, 120 }, 50);
            image.setPixel(4095, 119, qRgba(0, 0, 0, 0));
            return image;
        },
        6 },
};

// What a reader decodes from the file is what it decodes from Qt's own writer's file, for every kind of picture;
// opaque pictures are RGB, others RGBA.
TEST(PngEncoderTest, DecodesToWhatQtsWriterGives)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const QImage image = c.make();
        const std::optional<QByteArray> png = PngEncoder::encode(image);
        ASSERT_TRUE(png.has_value());
        ASSERT_GT(png->size(), 33);
        EXPECT_EQ(png->left(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
        EXPECT_EQ(int(png->at(25)), c.colourType);
        const QImage ours = decoded(*png);
        const QImage theirs = decoded(qtPng(image));
        ASSERT_FALSE(ours.isNull());
        EXPECT_EQ(ours.size(), image.size());
        EXPECT_TRUE(ours == theirs);
        const QImage read = QImage::fromData(*png, "PNG");
        EXPECT_EQ(read.dotsPerMeterX(), image.dotsPerMeterX());
        EXPECT_EQ(read.dotsPerMeterY(), image.dotsPerMeterY());
    }
}

// An opaque picture costs fewer bytes as RGB than as RGBA, the same picture with one pixel not quite opaque. The
// faster compression keeps the file near Qt's (its slower default level, RGBA): at most a third larger.
TEST(PngEncoderTest, OpaquePicturesAreSmallerThanTheirRgbaFile)
{
    const QImage image = screenLike({ 1920, 1080 }, QImage::Format_ARGB32_Premultiplied);
    QImage almost = image;
    almost.setPixel(0, 0, qPremultiply(qRgba(30, 60, 120, 254)));
    const std::optional<QByteArray> png = PngEncoder::encode(image);
    const std::optional<QByteArray> rgba = PngEncoder::encode(almost);
    ASSERT_TRUE(png && rgba);
    EXPECT_EQ(int(png->at(25)), 2);
    EXPECT_EQ(int(rgba->at(25)), 6);
    EXPECT_LT(png->size(), rgba->size());
    EXPECT_LT(png->size(), qtPng(image).size() * 4 / 3);
}

// The file is the same on one core as on many.
TEST(PngEncoderTest, BytesDoNotDependOnTheCores)
{
    const QImage image = repeatingNoise({ 3000, 300 }, 71);
    const std::optional<QByteArray> many = PngEncoder::encode(image);
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    const std::optional<QByteArray> one = PngEncoder::encode(image);
    pool->setMaxThreadCount(threads);
    ASSERT_TRUE(many && one);
    EXPECT_EQ(*many, *one);
}

// Pictures the fast path does not take go through Qt's writer as before; a null picture gives nothing.
TEST(PngEncoderTest, OtherPicturesGoThroughQtsWriter)
{
    QImage gray = screenLike({ 64, 32 }, QImage::Format_RGB32).convertToFormat(QImage::Format_Grayscale8);
    QImage indexed = screenLike({ 64, 32 }, QImage::Format_RGB32).convertToFormat(QImage::Format_Indexed8);
    QImage described = screenLike({ 64, 32 }, QImage::Format_RGB32);
    described.setText(QStringLiteral("Title"), QStringLiteral("A window"));
    for (const QImage& image : { gray, indexed, described }) {
        const std::optional<QByteArray> png = PngEncoder::encode(image);
        ASSERT_TRUE(png.has_value());
        EXPECT_EQ(*png, qtPng(image));
    }
    EXPECT_FALSE(PngEncoder::encode(QImage()).has_value());
}

} // namespace
