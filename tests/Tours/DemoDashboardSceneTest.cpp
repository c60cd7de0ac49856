#include "Tours/DemoDashboardScene.h"
#include "Tours/DemoRecording.h"

#include "TestSupport/Artefacts.h"

#include <QFontInfo>
#include <QImage>
#include <QRawFont>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

namespace tavrin {
namespace {

using Weight = DemoDashboardScene::Weight;

const QColor kBackground = QColor::fromRgbF(0.965f, 0.969f, 0.984f);
const QColor kPressed = QColor::fromRgbF(0.28f, 0.22f, 0.82f);

// The stills are made once per time: each is a full 2560 x 1600 frame.
const QImage& stillAt(double seconds)
{
    static std::map<double, QImage> stills;
    auto found = stills.find(seconds);
    if (found == stills.end()) {
        found = stills.emplace(seconds, DemoRecording::still(seconds)).first;
        test::keepGrab(found->second, QStringLiteral("demo-scene-%1s.png").arg(seconds, 0, 'f', 2));
    }
    return found->second;
}

// The pixel under a point of the scene (one point is two pixels).
QColor at(double seconds, double x, double y)
{
    return stillAt(seconds).pixelColor(int(std::lround(2 * x)), int(std::lround(2 * y)));
}

bool near(const QColor& a, const QColor& b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// White over which `colour` lies at `alpha`.
QColor overWhite(const QColor& colour, double alpha)
{
    const auto mix = [&](double c) { return float(c * alpha + (1 - alpha)); };
    return QColor::fromRgbF(mix(colour.redF()), mix(colour.greenF()), mix(colour.blueF()));
}

// Whether any pixel of a rectangle of points is within `tolerance` of `colour`.
bool anyPixel(double seconds, const QRectF& points, const QColor& colour, int tolerance = 3)
{
    const QImage& image = stillAt(seconds);
    const QRect pixels(QPoint(int(2 * points.left()), int(2 * points.top())),
        QPoint(int(2 * points.right()) - 1, int(2 * points.bottom()) - 1));
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            if (near(image.pixelColor(x, y), colour, tolerance))
                return true;
    return false;
}

// The darkest grey level (the smallest green value) in a rectangle of points.
int darkest(double seconds, const QRectF& points)
{
    const QImage& image = stillAt(seconds);
    int lowest = 255;
    for (int y = int(2 * points.top()); y < int(2 * points.bottom()); ++y)
        for (int x = int(2 * points.left()); x < int(2 * points.right()); ++x)
            lowest = std::min(lowest, image.pixelColor(x, y).green());
    return lowest;
}

QImage crop(double seconds, const QRectF& points)
{
    return stillAt(seconds).copy(QRectF(2 * points.topLeft(), 2 * points.size()).toRect());
}

TEST(DemoDashboardScene, TextComesFromRealFacesOfOneFamily)
{
    struct Case {
        Weight weight;
        const char* style;
    };
    const Case cases[] = {
        { Weight::regular, "Regular" },
        { Weight::medium, "Medium" },
        { Weight::semibold, "Semi Bold" },
        { Weight::bold, "Bold" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.weight));
        const QFont font = DemoDashboardScene::font(14, c.weight);
        EXPECT_EQ(QFontInfo(font).family(), DemoDashboardScene::family());
        // The face drawn is the file of this weight, not a lighter face made bolder by the renderer.
        const QRawFont face = QRawFont::fromFont(font);
        ASSERT_TRUE(face.isValid());
        EXPECT_EQ(face.familyName(), DemoDashboardScene::family());
        EXPECT_EQ(face.styleName(), QString::fromUtf8(c.style));
    }
}

TEST(DemoDashboardScene, StillsAreWholeFramesAndRepeatExactly)
{
    const QImage first = DemoRecording::still(5.5);
    ASSERT_EQ(first.size(), QSize(2560, 1600));
    EXPECT_EQ(first.format(), QImage::Format_ARGB32_Premultiplied);
    const QImage second = DemoRecording::still(5.5);
    ASSERT_EQ(first.sizeInBytes(), second.sizeInBytes());
    EXPECT_EQ(0, std::memcmp(first.constBits(), second.constBits(), size_t(first.sizeInBytes())));
}

// What shows at the moments where the script changes the picture, probed on solid areas of the elements.
TEST(DemoDashboardScene, ElementsShowAtTheirMoments)
{
    const QColor white = DemoDashboardScene::white;
    const QColor ink = DemoDashboardScene::ink;
    const QColor accent = DemoDashboardScene::accent;
    // The 90-day chart point 11 carries the tooltip; its box lies above and to both sides of it.
    const double tipX = 292 + 680.0 * 11 / 15;
    const double tipY = 512 - 0.69 * 212;
    struct Probe {
        const char* what;
        double seconds;
        QPointF point;
        QColor expected;
    };
    const Probe probes[] = {
        // The range menu covers the gap between two cards; opaque until its fade-out starts at 2.1 s.
        { "no menu at the start", 0, { 1006, 198 }, kBackground },
        { "menu open", 1.7, { 1006, 198 }, white },
        { "menu still opaque at 2.1 s", 2.1, { 1006, 198 }, white },
        { "menu gone", 2.3, { 1006, 198 }, kBackground },
        // The chart's area under the 30-day line is drawn in full; at 2.1 s the 90-day line has two points.
        { "30-day area", 0, { 600, 420 }, overWhite(accent, 0.22 * (1 - (420 - 300) / 212.0)) },
        { "90-day line not grown yet", 2.1, { 600, 420 }, white },
        { "90-day area up to its second point", 2.1, { 320, 470 },
            overWhite(accent, 0.22 * (1 - (470 - 300) / 212.0)) },
        { "90-day area not past its second point", 2.1, { 360, 470 }, white },
        { "90-day area grown", 3.0, { 360, 470 }, overWhite(accent, 0.22 * (1 - (470 - 300) / 212.0)) },
        { "no tooltip at the start", 0, { tipX + 60, tipY - 58 }, white },
        { "tooltip", 3.5, { tipX + 60, tipY - 58 }, ink },
        { "tooltip gone", 4.2, { tipX + 60, tipY - 58 }, white },
        // The export button is inset and darker while pressed.
        { "button pressed", 4.6, { 1150, 62 }, kPressed },
        { "button pressed, edge", 4.6, { 1097, 47 }, kBackground },
        { "button released", 4.75, { 1150, 62 }, accent },
        { "button released, edge", 4.75, { 1097, 47 }, accent },
        // The toast covers the right of the fourth card.
        { "no toast at the start", 0, { 1240, 140 }, white },
        { "toast", 5.5, { 1240, 140 }, ink },
        { "toast gone", 6.7, { 1240, 140 }, white },
        // The first table row is highlighted once the search is typed.
        { "no highlight", 7.0, { 1230, 650 }, white },
        { "highlight", 9.5, { 1230, 650 }, overWhite(accent, 0.08) },
    };
    for (const Probe& probe : probes) {
        SCOPED_TRACE(probe.what);
        EXPECT_TRUE(near(at(probe.seconds, probe.point.x(), probe.point.y()), probe.expected))
            << qPrintable(at(probe.seconds, probe.point.x(), probe.point.y()).name()) << " instead of "
            << qPrintable(probe.expected.name());
    }
}

TEST(DemoDashboardScene, TheMenuAndTheToastCastBlurredShadows)
{
    // Below the toast's bottom edge (148) the fourth card is white; the shadow darkens it a little, less
    // further down.
    const int close = at(5.5, 1128, 151).green();
    const int further = at(5.5, 1128, 160).green();
    EXPECT_LT(close, 252);
    EXPECT_GT(close, 215);
    EXPECT_LT(close, further);
    EXPECT_EQ(at(0, 1128, 151).green(), 255);
}

TEST(DemoDashboardScene, TheSearchFieldShowsThePlaceholderThenTheTypedName)
{
    const QRectF afterFirstLetter(456, 36, 250, 20);
    // The placeholder runs across the field at the start; at 7.0 s only "N" and the caret are there.
    EXPECT_LT(darkest(0, afterFirstLetter), 200);
    EXPECT_EQ(darkest(7.0, afterFirstLetter), 255);
    EXPECT_LT(darkest(7.0, QRectF(438, 36, 12, 20)), 80); // "N" in ink
    EXPECT_TRUE(anyPixel(7.0, QRectF(446, 36, 12, 20), DemoDashboardScene::accent)); // the caret
    // The field's border turns to the accent colour once it is clicked.
    EXPECT_TRUE(near(at(0, 400.5, 47), DemoDashboardScene::line, 4));
    EXPECT_TRUE(near(at(7.0, 400.5, 47), DemoDashboardScene::accent, 4));
    // At 9.5 s all of "Northwind" is typed (the caret shows: 9.5 x 2.4 = 22.8) and rows 1 and 2 are dimmed.
    EXPECT_LT(darkest(9.5, QRectF(490, 36, 20, 20)), 80);
    EXPECT_TRUE(anyPixel(9.5, QRectF(500, 36, 30, 20), DemoDashboardScene::accent));
    EXPECT_LT(darkest(7.0, QRectF(288, 682, 120, 18)), 80);
    EXPECT_GT(darkest(9.5, QRectF(288, 682, 120, 18)), 200);
}

TEST(DemoDashboardScene, TheRangeSwitchesAtTwoPointOneSeconds)
{
    struct Area {
        const char* what;
        QRectF points;
    };
    const Area areas[] = {
        { "range label", { 940, 34, 110, 22 } }, // above the open menu's shadow
        { "first card's value", { 280, 134, 150, 36 } },
        { "chart subtitle", { 286, 266, 120, 18 } },
    };
    for (const Area& area : areas) {
        SCOPED_TRACE(area.what);
        EXPECT_EQ(crop(0, area.points), crop(2.09, area.points));
        EXPECT_NE(crop(2.09, area.points), crop(2.1, area.points));
        EXPECT_EQ(crop(2.1, area.points), crop(9.5, area.points));
    }
}

} // namespace
} // namespace tavrin
