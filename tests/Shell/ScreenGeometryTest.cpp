/*
 * Checks how the primary display's height is picked and how that height mirrors y coordinates.
 */
#include "Shell/ScreenGeometry.h"

#include <gtest/gtest.h>

using namespace tavrin;

TEST(ScreenGeometry, PrimaryHeightAndFlips)
{
    const QRectF primary(0, 0, 1728, 1117);
    const QRectF left(-1920, 0, 1920, 1080);
    // The display at the origin wins over the second argument, which counts only when none sits
    // there.
    EXPECT_EQ(ScreenGeometry::primaryHeight({ left, primary }, left), 1117);
    EXPECT_EQ(ScreenGeometry::primaryHeight({ QRectF(10, 0, 800, 600) }, QRectF(10, 0, 800, 600)), 600);
    EXPECT_EQ(ScreenGeometry::primaryHeight({ QRectF(10, 0, 800, 600) }, std::nullopt), 0);
    EXPECT_EQ(ScreenGeometry::primaryHeight({}, std::nullopt), 0);

    const QRectF flipped = ScreenGeometry::flipped(QRectF(100, 50, 300, 200), 1117);
    // A rectangle's own height comes off too: 1117 - 50 - 200 = 867.
    EXPECT_EQ(flipped, QRectF(100, 867, 300, 200));
    EXPECT_EQ(ScreenGeometry::flipped(flipped, 1117), QRectF(100, 50, 300, 200));
    EXPECT_EQ(ScreenGeometry::flipped(QPointF(5, 17), 1117), QPointF(5, 1100));
}
