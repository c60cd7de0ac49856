// The composite step of a frame: background, window shadow, title bar and the zoomed video plate.
#include "RenderTestKit.h"

#include <numbers>

using namespace tavrin;
using namespace tavrin::rendertest;

namespace
{

// Red, green and blue all differ, so a mix-up of channels shows: in the BGRA order of the probes
// this is {200, 90, 40, 255}.
const QColor kVideo(40, 90, 200);

// The angle is in radians: 0 runs from left to right, pi/2 from top to bottom. The alpha of both
// colours is dropped.
GradientPreset twoStops(QColor from, QColor to, double angle)
{
    return {"test", "Test",
        {OrvelColor::bytes(from.red(), from.green(), from.blue()), OrvelColor::bytes(to.red(), to.green(), to.blue())},
        angle};
}

std::array<int, 4> bgraOf(const OrvelColor& colour)
{
    // The qualification is needed: inside this unnamed namespace an unqualified name lookup stops
    // at the function being defined and does not reach the kit's overload for QColor.
    return rendertest::bgraOf(colour.toQColor());
}

} // namespace

TEST(Composite, DrawsEachKindOfBackgroundAroundThePlate)
{
    // 200 × 100 frame, 100 × 50 capture, padding 0.2: the plate is 120 × 60 at (40, 20); no shadow.
    struct Probe {
        QPointF at;
        // Blue, green, red, alpha, with the colours already multiplied by alpha.
        std::array<int, 4> bgra;
    };
    struct Case {
        const char* name;
        BackgroundStyle background;
        QColor picture; // invalid: no background texture
        std::vector<Probe> probes;
    };
    // The expected fallback for pictures that did not load: its first colour shows at the left
    // edge and its last at the right, read at mid-height.
    const GradientPreset& dusk = GradientPreset::defaultPreset();
    const std::array<int, 4> transparent{0, 0, 0, 0};
    // Clamping comes before premultiplying: {2, -1, 0.5, 0.5} becomes {1, 0, 0.5, 0.5}, then red
    // 0.5 and blue 0.25, hence the bytes 64, 0, 128, 128. Multiplying first would have given red
    // 255. Gradients are read at pixel centres, so the leftmost of 200 pixels is at 0.5 / 200 and
    // is 1 off the pure colour, not 0. The diagonal uses atan2(1, 2) because the frame is twice as
    // wide as high.
    const Case cases[] = {
        {"none is transparent", BackgroundStyle::None{}, {}, {{{2, 2}, transparent}, {{197, 97}, transparent}}},
        {"solid", BackgroundStyle::Solid{{1, 0.5, 0, 1}}, {},
            {{{2, 2}, {0, 128, 255, 255}}, {{197, 97}, {0, 128, 255, 255}}}},
        {"solid, half transparent, is premultiplied", BackgroundStyle::Solid{{0, 0, 1, 0.5}}, {},
            {{{2, 2}, {128, 0, 0, 128}}}},
        {"solid with components out of range is clamped", BackgroundStyle::Solid{{2, -1, 0.5, 0.5}}, {},
            {{{2, 2}, {64, 0, 128, 128}}}},
        {"gradient left to right", BackgroundStyle::Gradient{twoStops(Qt::red, Qt::blue, 0)}, {},
            {{{0, 50}, {1, 0, 254, 255}}, {{199, 50}, {254, 0, 1, 255}}, {{100, 5}, {128, 0, 128, 255}}}},
        {"gradient top to bottom", BackgroundStyle::Gradient{twoStops(Qt::red, Qt::blue, std::numbers::pi / 2)}, {},
            {{{20, 0}, {3, 0, 252, 255}}, {{20, 99}, {252, 0, 3, 255}}}},
        {"gradient along the diagonal runs corner to corner",
            BackgroundStyle::Gradient{twoStops(Qt::black, Qt::white, std::atan2(1, 2))}, {},
            {{{0, 0}, {1, 1, 1, 255}}, {{199, 99}, {254, 254, 254, 255}}}},
        {"gradient without colours is black to white", BackgroundStyle::Gradient{{"empty", "Empty", {}, 0}}, {},
            {{{0, 50}, {0, 0, 0, 255}}, {{199, 50}, {255, 255, 255, 255}}}},
        {"picture covers the frame", BackgroundStyle::Image{"/pictures/beach.jpg"}, QColor(0, 200, 0),
            {{{2, 2}, {0, 200, 0, 255}}, {{197, 97}, {0, 200, 0, 255}}}},
        {"picture that did not load is the default gradient", BackgroundStyle::Image{"/missing.png"}, {},
            {{{0, 50}, bgraOf(dusk.colors.front())}, {{199, 50}, bgraOf(dusk.colors.back())}}},
        {"wallpaper that did not load is the default gradient", BackgroundStyle::Wallpaper{}, {},
            {{{0, 50}, bgraOf(dusk.colors.front())}, {{199, 50}, bgraOf(dusk.colors.back())}}},
        {"system wallpaper that loaded", BackgroundStyle::System{"ocean"}, QColor(10, 20, 30),
            {{{100, 95}, {30, 20, 10, 255}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderSettings settings = bareSettings();
        settings.padding = 0.2;
        settings.background = c.background;
        CompositorFrame frame = layoutFrame({200, 100}, {100, 50}, settings, kVideo);
        // The probes depend on this place: each lies left of 40, right of 160, above 20 or below
        // 80. With another layout they could hit the video instead of the background.
        ASSERT_EQ(frame.plateRect, QRectF(40, 20, 120, 60));
        // Rows without a valid colour leave the texture unset, which is what sends the picture and
        // wallpaper styles to the default gradient.
        if (c.picture.isValid())
            frame.background = solidTexture({64, 16}, c.picture);
        const QImage image = render(frame);
        for (const Probe& probe : c.probes)
            EXPECT_TRUE(pixelNear(image, probe.at, probe.bgra, 3));
        EXPECT_TRUE(pixelNear(image, {100, 50}, rendertest::bgraOf(kVideo), 0)) << "the plate shows the video";
    }
}

// Scaled to the frame's width the square becomes 200 × 200, of which the middle 100 rows show.
// These are rows 16 to 48 of the picture, exactly the green ones.
TEST(Composite, BackgroundPictureIsCroppedToFillTheFrame)
{
    // A 2:1 frame over a square picture whose top and bottom quarters are red and the middle half green: the
    // picture is scaled to the frame's width, so only its green middle shows.
    QImage picture(64, 64, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    for (int y = 16; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            picture.setPixel(x, y, qRgb(0, 255, 0));
    RenderSettings settings = bareSettings();
    settings.padding = 0.2;
    settings.background = BackgroundStyle::Image{"/p.png"};
    CompositorFrame frame = layoutFrame({200, 100}, {100, 50}, settings, kVideo);
    frame.background = Compositor::makeTexture(picture, compositor().device(), false);
    const QImage image = render(frame);
    // Row 10 of the frame reads row 19 of the picture, which is green. If the picture were
    // stretched to the frame instead of cropped, it would read row 6, which is red.
    for (QPointF p : {QPointF(1, 10), QPointF(198, 10), QPointF(1, 89), QPointF(198, 89)})
        EXPECT_TRUE(pixelNear(image, p, {0, 255, 0, 255}, 3));
}

TEST(Composite, ThePlateShowsTheWholeVideoUnlessZoomed)
{
    // Padding 0.1 and a title bar on a 400 × 300 frame; the video's quadrants are red, green, blue, yellow.
    struct Case {
        const char* name;
        bool zoomOn;
        CompositorFrame::Zoom zoom;
        std::array<QColor, 4> quarters; // what the plate's quarters show: top-left, top-right, bottom-left, ...
    };
    const QSizeF capture(320, 180);
    const auto& q = kQuadrants;
    // The zoom's point is the centre of the visible part, in capture pixels. Scale 2 at (240, 45)
    // shows 160 × 90 pixels, x 160 to 320 and y 0 to 90, which is just the top-right quadrant.
    // Scale 1.5 at the middle shows x 53 to 267 and y 30 to 150, so the quadrants still meet in
    // the plate's centre.
    const Case cases[] = {
        {"zoom off ignores the track", false, {2, {240, 45}}, {q[0], q[1], q[2], q[3]}},
        {"zoom on at scale 1", true, {1, {160, 90}}, {q[0], q[1], q[2], q[3]}},
        {"zoom 2 on the top-right quadrant", true, {2, {240, 45}}, {q[1], q[1], q[1], q[1]}},
        {"zoom 2 on the bottom-left quadrant", true, {2, {80, 135}}, {q[2], q[2], q[2], q[2]}},
        {"zoom 1.5 on the middle keeps the quadrants", true, {1.5, {160, 90}}, {q[0], q[1], q[2], q[3]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderSettings settings = bareSettings();
        settings.padding = 0.1;
        settings.titleBar = TitleBarStyle::light;
        settings.background = BackgroundStyle::Solid{{1, 1, 1, 1}};
        settings.zoom.enabled = c.zoomOn;
        CompositorFrame frame = layoutFrame({400, 300}, capture, settings);
        frame.video = quadrantTexture(capture.toSize());
        frame.zoom = c.zoom;
        // Square corners and no blur, set after the layout, let the pixels at the plate's very
        // edge be compared below.
        frame.cornerRadius = 0;
        frame.shadowBlur = 0;
        const QImage image = render(frame);
        const QRectF plate = frame.plateRect;
        // Each point is the centre of a quarter, far from the seams, so filtering between two
        // quadrants cannot tint it.
        const QPointF quarters[4] = {plate.topLeft() + QPointF(plate.width() * 0.25, plate.height() * 0.25),
            plate.topLeft() + QPointF(plate.width() * 0.75, plate.height() * 0.25),
            plate.topLeft() + QPointF(plate.width() * 0.25, plate.height() * 0.75),
            plate.topLeft() + QPointF(plate.width() * 0.75, plate.height() * 0.75)};
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(pixelNear(image, quarters[i], rendertest::bgraOf(c.quarters[i]), 1)) << "quarter " << i;
        // The corner colours below hold only while the whole capture is visible. With scale 2 on
        // one quadrant, all corners would show that quadrant's colour.
        if (!c.zoomOn || c.zoom.scale == 1) {
            // The video fills the plate exactly: its corner pixels are the quadrants' colours, the pixels
            // beside the plate are background.
            EXPECT_TRUE(pixelNear(image, plate.topLeft(), rendertest::bgraOf(q[0]), 1));
            // The right and bottom of a QRectF lie one past the last pixel. So one step back in
            // both directions is still video, while x at the right edge, or y at the bottom edge,
            // is already background.
            EXPECT_TRUE(pixelNear(image, plate.bottomRight() - QPointF(1, 1), rendertest::bgraOf(q[3]), 1));
            EXPECT_TRUE(pixelNear(image, plate.bottomRight() - QPointF(0, 1), {255, 255, 255, 255}, 0));
            EXPECT_TRUE(pixelNear(image, plate.bottomLeft(), {255, 255, 255, 255}, 0));
        }
    }
}

// The frame is 40 pixels higher than the capture, so even without padding there is background
// above and below the plate to probe.
TEST(Composite, RoundedCornersAndShadowComeOnlyWithPadding)
{
    // 400 × 240 frame of a 400 × 200 capture on a white background, with a strong shadow.
    struct Case {
        const char* name;
        double padding;
        BackgroundStyle background;
        bool rounded;
        bool shadowed;
    };
    const Case cases[] = {
        {"padded", 0.1, BackgroundStyle::Solid{{1, 1, 1, 1}}, true, true},
        {"padded without background", 0.1, BackgroundStyle::None{}, true, true},
        {"no padding", 0, BackgroundStyle::Solid{{1, 1, 1, 1}}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderSettings settings = bareSettings();
        settings.padding = c.padding;
        // Radius and shadow are set in every case, so in the unpadded one only the missing padding
        // can account for their absence.
        settings.cornerRadius = 0.1;
        settings.shadow = {0.6, 0.05, 0.02};
        settings.background = c.background;
        const CompositorFrame frame = layoutFrame({400, 240}, {400, 200}, settings, kVideo);
        const bool transparentBackground = c.background == BackgroundStyle(BackgroundStyle::None{});
        const std::array<int, 4> background
            = transparentBackground ? std::array<int, 4>{0, 0, 0, 0} : std::array<int, 4>{255, 255, 255, 255};
        const QImage image = render(frame);
        const QRectF plate = frame.plateRect;

        // The plate's corner pixel: cut away by the rounding (and then only a little shadowed), or video.
        const auto corner = bgraAt(image, plate.topLeft());
        if (c.rounded)
            EXPECT_NE(corner, rendertest::bgraOf(kVideo));
        else
            EXPECT_EQ(corner, rendertest::bgraOf(kVideo));
        EXPECT_TRUE(pixelNear(image, plate.center(), rendertest::bgraOf(kVideo), 0));

        // Just below the plate's bottom edge: shadow, or plain background.
        const auto below = bgraAt(image, QPointF(plate.center().x(), plate.bottom() + 3));
        if (c.shadowed && transparentBackground) {
            // Black multiplied by any alpha stays 0, so over a transparent background the shadow
            // shows in the alpha byte alone.
            EXPECT_EQ((std::array<int, 3>{below[0], below[1], below[2]}), (std::array<int, 3>{0, 0, 0}));
            EXPECT_GT(below[3], 60) << "a shadow over nothing is translucent black";
        } else if (c.shadowed) {
            EXPECT_LT(below[2], 200) << "the shadow darkens the background";
            // Over an opaque background the shadow changes the colour but must not lower the
            // alpha.
            EXPECT_EQ(below[3], 255);
        } else {
            EXPECT_EQ(below, background);
        }
        // Far from the plate: untouched background, exactly.
        EXPECT_EQ(bgraAt(image, 1, 1), background);
        // Compared without tolerance, in two opposite corners: the shadow has to fade out
        // completely before it reaches them.
        EXPECT_EQ(bgraAt(image, 398, 238), background);
    }
}

TEST(Composite, TitleBarSitsAboveThePlateInALightOrDarkLook)
{
    struct Case {
        const char* name;
        TitleBarStyle style;
        bool light;
    };
    const Case cases[] = {{"light", TitleBarStyle::light, true}, {"dark", TitleBarStyle::dark, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderSettings settings = bareSettings();
        settings.padding = 0.1;
        settings.cornerRadius = 0.05;
        // On black, a shadow cannot be seen, so whatever is bright above the plate belongs to the
        // title bar.
        settings.background = BackgroundStyle::Solid{{0, 0, 0, 1}};
        settings.titleBar = c.style;
        const CompositorFrame frame = layoutFrame({800, 480}, {800, 400}, settings, kVideo);
        const double bar = frame.titleBarHeight;
        // The button probes scale with the bar. At 14 pixels the buttons are only about 10 pixels
        // apart, and with a lower bar the probes would come too close together to tell button from
        // band.
        ASSERT_GE(bar, 14);
        const QImage image = render(frame);
        const QRectF plate = frame.plateRect;
        // The bar lies outside plateRect, directly above its top edge, so its middle is half a bar
        // height up.
        const double middle = plate.top() - bar * 0.5;

        // Taken at the horizontal centre, far from the buttons, and used again below as the
        // reference for the gap between two buttons.
        const auto band = bgraAt(image, QPointF(plate.center().x(), middle));
        for (int i = 0; i < 3; ++i) {
            if (c.light)
                EXPECT_GT(band[i], 215) << "byte " << i;
            else
                EXPECT_LT(band[i], 75) << "byte " << i;
        }
        // The three window buttons at the left end: red, yellow, green.
        std::vector<std::array<int, 4>> buttons;
        // Button centres are at 0.62, 1.34 and 2.06 bar heights from the left. The later probe at
        // 0.98 is midway between the first two.
        for (int i = 0; i < 3; ++i)
            buttons.push_back(bgraAt(image, QPointF(plate.left() + bar * (0.62 + 0.72 * i), middle)));
        // Index 2 is red, 1 green, 0 blue. Yellow needs red and green high with blue low; the
        // limits are loose, so the exact shades may change.
        EXPECT_GT(buttons[0][2], 220);
        EXPECT_LT(buttons[0][1], 120);
        EXPECT_GT(buttons[1][2], 220);
        EXPECT_GT(buttons[1][1], 150);
        EXPECT_LT(buttons[1][0], 90);
        EXPECT_LT(buttons[2][2], 90);
        EXPECT_GT(buttons[2][1], 170);
        // Between the buttons, the band again.
        EXPECT_EQ(bgraAt(image, QPointF(plate.left() + bar * 0.98, middle)), band);

        // The video begins right below the band; above the band is background (but for the shadow).
        EXPECT_TRUE(pixelNear(image, QPointF(plate.center().x(), plate.top()), rendertest::bgraOf(kVideo), 0));
        // Two pixels above the band rather than one, to stay clear of its edge.
        const auto above = bgraAt(image, QPointF(plate.center().x(), plate.top() - bar - 2));
        EXPECT_LT(std::max({above[0], above[1], above[2]}), 8);
        // The band's top corners are rounded with the window.
        EXPECT_LT(bgraAt(image, QPointF(plate.left(), plate.top() - bar))[2], 60);
    }
}

TEST(Composite, WithoutTitleBarTheBackgroundMeetsThePlate)
{
    RenderSettings settings = bareSettings();
    settings.padding = 0.1;
    settings.background = BackgroundStyle::Solid{{0, 0, 0, 1}};
    const CompositorFrame frame = layoutFrame({800, 480}, {800, 400}, settings, kVideo);
    // The height must be exactly 0, not just small, since the pixel directly above the plate is
    // checked next.
    ASSERT_EQ(frame.titleBarHeight, 0);
    const QImage image = render(frame);
    // Exactly black one pixel above the plate and exactly the video in its first row: no strip of
    // a bar and no blended edge in between.
    EXPECT_EQ(bgraAt(image, QPointF(frame.plateRect.center().x(), frame.plateRect.top() - 1)),
        (std::array<int, 4>{0, 0, 0, 255}));
    EXPECT_TRUE(
        pixelNear(image, QPointF(frame.plateRect.center().x(), frame.plateRect.top()), rendertest::bgraOf(kVideo), 0));
}
