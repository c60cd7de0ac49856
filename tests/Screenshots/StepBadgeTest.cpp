// The numbered step badge drawn in code: its rings and disc where they belong, its digits at their sizes and
// centred by their ink, and the PNG the step placement stores.
#include "Screenshots/StepBadge.h"

#include "TestSupport/Artefacts.h"

#include <QBuffer>
#include <QImageReader>

#include <gtest/gtest.h>

#include <cmath>

using namespace tavrin;

namespace {

bool isWhite(QRgb pixel)
{
    return qAlpha(pixel) == 255 && qRed(pixel) > 245 && qGreen(pixel) > 245 && qBlue(pixel) > 245;
}

bool isDisc(QRgb pixel)
{
    return qAlpha(pixel) == 255 && std::abs(qRed(pixel) - 255) <= 2 && std::abs(qGreen(pixel) - 75) <= 2
        && std::abs(qBlue(pixel) - 43) <= 2;
}

// The box of the digits' ink: the whitish pixels well inside the disc (the ring left out).
QRectF inkBox(const QImage& badge)
{
    const double centre = badge.width() / 2.0;
    const double inner = badge.width() * (0.5 - StepBadge::kDiscInset) - 3;
    int left = badge.width(), right = -1, top = badge.height(), bottom = -1;
    for (int y = 0; y < badge.height(); ++y) {
        for (int x = 0; x < badge.width(); ++x) {
            if (std::hypot(x + 0.5 - centre, y + 0.5 - centre) > inner)
                continue;
            const QRgb pixel = badge.pixel(x, y);
            // Half-covered edge pixels count: the ink is where white outweighs the disc's green.
            if (qGreen(pixel) < 165)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return right < 0 ? QRectF() : QRectF(left, top, right - left + 1, bottom - top + 1);
}

} // namespace

// At 256 pixels the disc starts about 17.9 pixels and the white ring about 7.2 pixels in from every side: probes
// two pixels either side of each edge, along the middle row and column.
TEST(StepBadge, DiscAndRingSitWhereTheirInsetsSay)
{
    const QImage badge = StepBadge::image(1, StepBadge::color, 256);
    ASSERT_EQ(badge.size(), QSize(256, 256));
    test::keepGrab(badge, QStringLiteral("step-badge-1.png"));
    EXPECT_NEAR(StepBadge::kDiscInset * 256, 17.9, 0.05);
    EXPECT_NEAR((StepBadge::kDiscInset - StepBadge::kRingGrowth) * 256, 7.2, 0.05);

    struct Probe {
        const char* where;
        int inset; // pixels in from the side
        bool white;
        bool disc;
    };
    const Probe probes[] = {
        { "outside the ring", 4, false, false },
        { "ring, outer part", 10, true, false },
        { "ring, inner part", 15, true, false },
        { "disc", 21, false, true },
    };
    for (const Probe& probe : probes) {
        SCOPED_TRACE(probe.where);
        const QPoint sides[] = { { probe.inset, 128 }, { 255 - probe.inset, 128 }, { 128, probe.inset },
            { 128, 255 - probe.inset } };
        for (const QPoint& at : sides) {
            SCOPED_TRACE(testing::Message() << at.x() << ", " << at.y());
            const QRgb pixel = badge.pixel(at);
            EXPECT_EQ(isWhite(pixel), probe.white);
            EXPECT_EQ(isDisc(pixel), probe.disc);
            if (!probe.white && !probe.disc) {
                EXPECT_LT(qAlpha(pixel), 128) << "only the faint shadow outside the ring";
            }
        }
    }
    // The shadow falls downwards: more of it below the ring than above.
    EXPECT_GT(qAlpha(badge.pixel(128, 254)), qAlpha(badge.pixel(128, 1)));
    // The colour's alpha is not used.
    OrvelColor faint = StepBadge::color;
    faint.a = 0.2;
    EXPECT_TRUE(isDisc(StepBadge::image(1, faint, 256).pixel(21, 128)));
}

// One-digit numbers are drawn at 0.52 of the side and longer ones at 0.42, and whatever the number its ink is
// centred within a pixel.
TEST(StepBadge, DigitsAreSizedByTheirCountAndCentredByTheirInk)
{
    EXPECT_DOUBLE_EQ(StepBadge::digitSize(9, 256), 0.52 * 256);
    EXPECT_DOUBLE_EQ(StepBadge::digitSize(10, 256), 0.42 * 256);
    EXPECT_DOUBLE_EQ(StepBadge::digitSize(1, 100), 52);
    EXPECT_DOUBLE_EQ(StepBadge::digitSize(250, 100), 42);
    EXPECT_GE(StepBadge::digitFont().weight(), QFont::Bold);

    QRectF nine;
    QRectF ten;
    for (const int number : { 1, 4, 7, 9, 10, 38, 88, 120 }) {
        SCOPED_TRACE(number);
        const QImage badge = StepBadge::image(number, StepBadge::color, 256);
        const QRectF ink = inkBox(badge);
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_NEAR(ink.center().x(), 128, 1.0);
        EXPECT_NEAR(ink.center().y(), 128, 1.0);
        if (number == 9)
            nine = ink;
        if (number == 10)
            ten = ink;
    }
    // Digits of one face stand equally tall, so the ink heights keep the sizes' ratio.
    EXPECT_NEAR(nine.height() / ten.height(), 0.52 / 0.42, 0.04);
    test::keepGrab(StepBadge::image(10, StepBadge::color, 256), QStringLiteral("step-badge-10.png"));
}

// The PNG is the 256-pixel picture; a side that is not positive gives nothing.
TEST(StepBadge, PngHoldsThePictureAndNothingForNoSize)
{
    const std::optional<QByteArray> png = StepBadge::png(3, StepBadge::color, 256);
    ASSERT_TRUE(png);
    QBuffer buffer;
    buffer.setData(*png);
    QImageReader reader(&buffer, "png");
    const QImage read = reader.read();
    ASSERT_FALSE(read.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(read.size(), QSize(256, 256));
    EXPECT_TRUE(read.hasAlphaChannel());
    EXPECT_TRUE(isDisc(read.convertToFormat(QImage::Format_ARGB32).pixel(21, 128)));

    for (const int size : { 0, -4 }) {
        SCOPED_TRACE(size);
        EXPECT_FALSE(StepBadge::png(1, StepBadge::color, size));
        EXPECT_TRUE(StepBadge::image(1, StepBadge::color, size).isNull());
    }
}
