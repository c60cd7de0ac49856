// Frames converted to 4:2:0 on the GPU for the video encoder: known colours give the BT.709 limited-range codes,
// and the planes decode back to the colours they came from.
#include "RenderTestKit.h"

#include "Platform/Gpu/GpuDevice.h"
#include "Platform/Media/MediaOwners.h"
#include "Render/Yuv420Conversion.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <QPainter>

#include <stdexcept>
#include <vector>

using namespace tavrin;
using namespace tavrin::rendertest;

namespace {

// Even, so that block edges fall between chroma samples and no 2 × 2 group mixes two colours; each
// block is 8 × 8 chroma samples.
constexpr int kBlock = 16;
const QColor kPattern[] = {
    QColor(255, 255, 255),
    QColor(0, 0, 0),
    QColor(255, 0, 0),
    QColor(0, 255, 0),
    QColor(0, 0, 255),
    QColor(128, 128, 128),
    QColor(255, 200, 40),
    QColor(30, 160, 220),
};
constexpr int kColours = int(std::size(kPattern));

// Blocks of the pattern's colours, kColours across and two rows (the second row shifted by one colour).
QImage patternImage()
{
    // With eight colours of 16 pixels the image is 128 × 32. The shift makes the second row run
    // from black round to white, so each block has a different colour below it.
    QImage image(kColours * kBlock, 2 * kBlock, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    for (int row = 0; row < 2; ++row) {
        for (int i = 0; i < kColours; ++i)
            painter.fillRect(i * kBlock, row * kBlock, kBlock, kBlock, kPattern[(i + row) % kColours]);
    }
    return image;
}

// One converted frame in a single buffer, addressed by pixel position in the full-size image. The
// accessors do no range checks, so callers must stay within layout.frame.
struct Planes {
    Yuv420Conversion::Layout layout;
    std::vector<std::uint8_t> bytes; // Y, then Cb, then Cr, at the layout's strides

    int y(int x, int row) const { return bytes[std::size_t(row * layout.lumaStride + x)]; }
    int cb(int x, int row) const { return bytes[layout.blueOffset() + chroma(x, row)]; }
    int cr(int x, int row) const { return bytes[layout.redOffset() + chroma(x, row)]; }
    // Both coordinates are halved with integer division before the stride is applied, so four
    // pixels share a sample. Pixel (5, 3) reads chroma row 1, column 2, the same sample as pixel
    // (4, 2).
    std::size_t chroma(int x, int row) const { return std::size_t(row / 2 * layout.chromaStride + x / 2); }
};

// Runs the whole path once: upload the image, convert it on the GPU, then copy the three planes
// into memory. The image needs even sides, as encode() refuses odd ones.
Planes convert(const QImage& image)
{
    Compositor& shared = compositor();
    const Yuv420Conversion conversion(shared);
    const auto texture = Compositor::makeTexture(image, shared.device(), false);
    const Yuv420Conversion::Targets targets = Yuv420Conversion::makeTargets(shared.device(), image.size());
    // Throws because gtest's ASSERT macros return without a value and cannot be used in a function
    // that returns Planes.
    if (!texture || !targets)
        throw std::runtime_error("no texture or targets");
    shared.device().run([&] { conversion.encode(*texture, targets); });
    const Yuv420Conversion::Layout layout = Yuv420Conversion::layout(image.size());
    // readBack() receives only a pointer, so the buffer must already have the full size the layout
    // asks for.
    Planes planes { layout, std::vector<std::uint8_t>(layout.bytes()) };
    Yuv420Conversion::readBack(targets, planes.bytes.data());
    return planes;
}

// The planes turned back into colours by libswscale, as a player decodes BT.709 limited-range video.
QImage decode(const Planes& planes)
{
    const int width = planes.layout.frame.width();
    const int height = planes.layout.frame.height();
    // Source and target have the same size, so nothing is scaled but the chroma, which is stored
    // at half size in both directions.
    ScalerContext scaler(sws_getContext(width, height, AV_PIX_FMT_YUV420P, width, height, AV_PIX_FMT_BGRA,
        SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    // Without this call swscale would use its default BT.601 coefficients and shift the colours.
    // The 0 after the first table marks limited-range input, the 1 after the second full-range
    // output; brightness 0 and 1 << 16 (1.0 in 16.16 fixed point) for contrast and saturation
    // leave the values alone.
    sws_setColorspaceDetails(scaler.get(), bt709, 0, bt709, 1, 0, 1 << 16, 1 << 16);
    QImage image(planes.layout.frame, QImage::Format_ARGB32_Premultiplied);
    const std::uint8_t* source[3] = { planes.bytes.data(), planes.bytes.data() + planes.layout.blueOffset(),
        planes.bytes.data() + planes.layout.redOffset() };
    const int strides[3] = { planes.layout.lumaStride, planes.layout.chromaStride, planes.layout.chromaStride };
    std::uint8_t* target[1] = { image.bits() };
    const int targetStride[1] = { int(image.bytesPerLine()) };
    sws_scale(scaler.get(), source, strides, 0, height, target, targetStride);
    return image;
}

TEST(Yuv420Conversion, GivesTheBt709LimitedRangeCodesOfKnownColours)
{
    // Luma is 16 + 219 × (0.2126 R + 0.7152 G + 0.0722 B) with channels from 0 to 1: red gives
    // 62.6, so 63, and green 172.6, so 173. Greys have neutral chroma of 128, and pure red and
    // blue reach the upper limit of 240 in Cr and Cb.
    const struct {
        QColor colour;
        int y, cb, cr;
    } cases[] = {
        { QColor(255, 255, 255), 235, 128, 128 },
        { QColor(0, 0, 0), 16, 128, 128 },
        { QColor(255, 0, 0), 63, 102, 240 },
        { QColor(0, 255, 0), 173, 42, 26 },
        { QColor(0, 0, 255), 32, 240, 118 },
        { QColor(128, 128, 128), 126, 128, 128 },
    };
    for (const auto& c : cases) {
        // Widths whose rows fill whole groups of four samples and widths whose last group is partly padding.
        for (const QSize size : { QSize(16, 4), QSize(4, 4), QSize(10, 6), QSize(6, 2) }) {
            SCOPED_TRACE(c.colour.name().toStdString() + " at " + std::to_string(size.width()));
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            image.fill(c.colour);
            const Planes planes = convert(image);
            for (int row = 0; row < size.height(); ++row) {
                // Checks up to the last real column but not into the padding: at width 10, columns
                // 8 and 9 share their group of four with two padding samples.
                for (int x = 0; x < size.width(); ++x) {
                    EXPECT_NEAR(planes.y(x, row), c.y, 1) << x << "," << row;
                    EXPECT_NEAR(planes.cb(x, row), c.cb, 1) << x << "," << row;
                    EXPECT_NEAR(planes.cr(x, row), c.cr, 1) << x << "," << row;
                }
            }
        }
    }
}

TEST(Yuv420Conversion, APatternDecodesToItsColours)
{
    const QImage pattern = patternImage();
    const QImage decoded = decode(convert(pattern));
    for (int row = 0; row < 2; ++row) {
        for (int i = 0; i < kColours; ++i) {
            // Inside a block, away from the edges where the filtered chroma of two colours meets.
            for (const QPoint offset : { QPoint(6, 6), QPoint(8, 8), QPoint(6, 10) }) {
                // For block 2 of row 1, offset (8, 8) is pixel (40, 24), and the expected colour
                // is entry (2 + 1) % 8 = 3, green. The offsets stay at least five pixels inside
                // the block.
                const QPoint p(i * kBlock + offset.x(), row * kBlock + offset.y());
                EXPECT_TRUE(pixelNear(decoded, p, bgraOf(kPattern[(i + row) % kColours]), 2))
                    << "block " << i << " of row " << row;
            }
        }
    }
}

TEST(Yuv420Conversion, ChromaIsTheMeanOfItsFourPixels)
{
    // Columns of black and white: every 2 × 2 block holds two of each, so its chroma is neutral and its luma
    // is each pixel's own.
    QImage image(8, 4, QImage::Format_ARGB32_Premultiplied);
    for (int x = 0; x < 8; ++x) {
        for (int y = 0; y < 4; ++y)
            image.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    }
    const Planes planes = convert(image);
    for (int x = 0; x < 8; ++x) {
        // Luma is compared exactly, since black and white fall on the whole codes 16 and 235;
        // chroma may be off by one from rounding.
        EXPECT_EQ(planes.y(x, 1), x % 2 ? 235 : 16);
        EXPECT_NEAR(planes.cb(x, 1), 128, 1);
        EXPECT_NEAR(planes.cr(x, 1), 128, 1);
    }
}

TEST(Yuv420Conversion, RefusesOddSidesAndWrongTargets)
{
    Compositor& shared = compositor();
    GpuDevice& device = shared.device();
    const Yuv420Conversion conversion(shared);
    // Only the width is odd here: 5 pixels cannot be split into chroma columns of two.
    const auto odd = solidTexture(QSize(5, 4), Qt::red);
    const auto even = solidTexture(QSize(8, 4), Qt::red);
    const Yuv420Conversion::Targets fitting = Yuv420Conversion::makeTargets(device, QSize(8, 4));
    const Yuv420Conversion::Targets larger = Yuv420Conversion::makeTargets(device, QSize(16, 4));
    ASSERT_TRUE(fitting && larger);
    // The exception is thrown inside the job and has to come out of run() on the calling side for
    // these checks to see it.
    EXPECT_THROW(device.run([&] { conversion.encode(*odd, fitting); }), std::invalid_argument);
    EXPECT_THROW(device.run([&] { conversion.encode(*even, larger); }), std::invalid_argument);
    EXPECT_THROW(device.run([&] { conversion.encode(*even, Yuv420Conversion::Targets {}); }), std::invalid_argument);
    // Comes last on purpose: the same conversion and targets must still work after three refused
    // calls.
    EXPECT_NO_THROW(device.run([&] { conversion.encode(*even, fitting); }));
}

} // namespace
