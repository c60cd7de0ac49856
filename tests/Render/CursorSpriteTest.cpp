/*
 * Checks the pointer arrow both as a GPU sprite and as the picture drawn on the CPU. Both tests
 * use an arrow height of 220, which gives a 194 × 282 picture with the tip at (31, 31). The
 * sprite's proportions are checked as fractions, the picture by sampling single pixels.
 */
#include "RenderTestKit.h"

#include "Platform/Gpu/Texture.h"
#include "Render/CursorSprite.h"

using namespace tavrin;
using namespace tavrin::rendertest;

TEST(CursorSprite, HasTheArrowsSizeTipAndHeightFraction)
{
    for (CursorStyle style : {CursorStyle::white, CursorStyle::black}) {
        SCOPED_TRACE(toString(style).toStdString());
        const auto sprite = CursorSprite::make(compositor().device(), style, 220);
        ASSERT_TRUE(sprite);
        EXPECT_EQ(sprite->size, QSizeF(194, 282));
        EXPECT_EQ(sprite->texture->size(), QSize(194, 282));
        EXPECT_DOUBLE_EQ(sprite->hotspotUV.x(), 31.0 / 194);
        EXPECT_DOUBLE_EQ(sprite->hotspotUV.y(), 31.0 / 282);
        // The arrow takes 220 of the 282 rows, from 31 to 251, which leaves a margin of 31 above
        // and below.
        EXPECT_NEAR(sprite->arrowHeightFraction, 220.0 / 282, 1e-12);
    }
    EXPECT_FALSE(CursorSprite::make(compositor().device(), CursorStyle::white, 0));
    EXPECT_FALSE(CursorSprite::make(compositor().device(), CursorStyle::white, -5));
}

TEST(CursorSprite, DrawsAFilledOutlinedArrowWithASoftShadowBelow)
{
    struct Case {
        CursorStyle style;
        QRgb fill;
        QRgb outline;
    };
    const Case cases[] = {{CursorStyle::white, qRgb(255, 255, 255), qRgb(0, 0, 0)},
        {CursorStyle::black, qRgb(0, 0, 0), qRgb(255, 255, 255)}};
    // The arrow is 18.6 units tall, so one unit is about 11.8 pixels. The fill sample below lands
    // on (54, 125).
    const double u = 220 / 18.6;
    for (const Case& c : cases) {
        SCOPED_TRACE(toString(c.style).toStdString());
        const QImage image = CursorSprite::draw(c.style, 220);
        ASSERT_EQ(image.size(), QSize(194, 282));
        ASSERT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
        // The tip at (31, 31) is outline, the inside is fill.
        EXPECT_EQ(image.pixel(31, 31), c.outline);
        EXPECT_EQ(image.pixel(int(31 + 2 * u), int(31 + 8 * u)), c.fill);
        // Left of the tip nothing; below the arrow's bottom edge only translucent black shadow.
        EXPECT_EQ(qAlpha(image.pixel(10, 31)), 0);
        // The row is 31 + 220 + 4 = 255, four pixels under the arrow's bottom edge.
        const QRgb shadow = image.pixel(int(31 + 7.5 * u), int(31 + 18.6 * u + 4));
        EXPECT_GT(qAlpha(shadow), 20);
        EXPECT_LT(qAlpha(shadow), 108); // at most 0.42
        EXPECT_EQ(qRed(shadow) + qGreen(shadow) + qBlue(shadow), 0);
        // The margin's far corners are empty.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(image.pixel(193, 281)), 0);
    }
}
