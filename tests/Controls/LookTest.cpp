#include "Controls/Look.h"
#include "Controls/CaptureChip.h"
#include "Controls/DrawnSymbols.h"
#include "Controls/Icons.h"
#include "Controls/LabeledSlider.h"
#include "Controls/LevelBars.h"
#include "Controls/SectionHeader.h"
#include "TestSupport/Artefacts.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmapCache>
#include <QSlider>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

QColor white(double opacity)
{
    QColor color(Qt::white);
    color.setAlphaF(float(opacity));
    return color;
}

QColor green(double opacity)
{
    QColor color = CaptureStyle::green();
    color.setAlphaF(float(opacity));
    return color;
}

} // namespace

// Every symbol of the table has an icon in the theme Tavrin installs, also where no desktop names a theme,
// and a tinted symbol is drawn in the colour asked for.
TEST(Icons, EveryMappedSymbolIsFound)
{
    Icons::install();
    EXPECT_EQ(QIcon::fallbackThemeName(), QStringLiteral("Adwaita"));
    for (const auto& [symbol, name] : Icons::table()) {
        SCOPED_TRACE(symbol.toStdString());
        EXPECT_TRUE(QIcon::hasThemeIcon(name)) << name.toStdString();
        EXPECT_FALSE(Icons::icon(symbol).pixmap(16, 16).isNull());
    }
    EXPECT_TRUE(Icons::icon(QStringLiteral("no.such.symbol")).isNull());

    const QImage tinted = Icons::tinted(QStringLiteral("record.circle"), CaptureStyle::red(), 16, 2).toImage();
    EXPECT_EQ(tinted.size(), QSize(32, 32));
    const QColor centre = tinted.pixelColor(16, 16);
    EXPECT_EQ(centre.alpha(), 255);
    EXPECT_EQ(centre.rgb(), CaptureStyle::red().rgb());
}

// Windows built again and again ask for the same tinted symbols: each request gets the pixmap the first one got,
// so what Qt derives from a pixmap and caches under its key (an icon's disabled look, its size for a button) is
// not made anew for every window. A request that differs in anything gets a picture of its own, and the pixmap is
// drawn again once Qt's cache has let it go.
TEST(Icons, ATintedSymbolAskedForAgainIsTheSamePixmap)
{
    Icons::install();
    const QString symbol = QStringLiteral("record.circle");
    const QPixmap first = Icons::tinted(symbol, CaptureStyle::red(), 16, 2);
    EXPECT_EQ(Icons::tinted(symbol, CaptureStyle::red(), 16, 2).cacheKey(), first.cacheKey());

    struct Case {
        const char* name;
        QString symbol;
        QColor color;
        int size;
        double ratio;
        QSize pixels;
    };
    const QRgba64 red = CaptureStyle::red().rgba64();
    const Case cases[] = {
        { "another symbol", QStringLiteral("stop.fill"), CaptureStyle::red(), 16, 2, QSize(32, 32) },
        { "another colour", symbol, Qt::white, 16, 2, QSize(32, 32) },
        { "a colour a little apart", symbol, QColor::fromRgba64(red.red() ^ 1, red.green(), red.blue()), 16, 2,
            QSize(32, 32) },
        { "another size", symbol, CaptureStyle::red(), 24, 2, QSize(48, 48) },
        { "another pixel ratio", symbol, CaptureStyle::red(), 16, 1.5, QSize(24, 24) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QPixmap other = Icons::tinted(c.symbol, c.color, c.size, c.ratio);
        EXPECT_NE(other.cacheKey(), first.cacheKey());
        EXPECT_EQ(other.size(), c.pixels);
        EXPECT_DOUBLE_EQ(other.devicePixelRatio(), c.ratio);
        const QImage image = other.toImage();
        EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2).rgb(), c.color.rgb());
    }

    QPixmapCache::clear();
    const QImage again = Icons::tinted(symbol, CaptureStyle::red(), 16, 2).toImage();
    EXPECT_EQ(again, first.toImage());
    EXPECT_EQ(again.pixelColor(16, 16).rgb(), CaptureStyle::red().rgb());
}

// The symbols the theme has no fitting icon for are drawn, and say what they mean: the area target is a dashed
// frame with nothing inside, the centred watermark a frame with one block in its middle, the logo a seal with a
// star in its middle and room between the two. Each reaches any size and takes a tint.
TEST(Icons, DrawnSymbolsShowTheirShape)
{
    Icons::install();
    const auto inked = [](const QImage& image, double x, double y) {
        return qAlpha(image.pixel(int(x * image.width() / 16), int(y * image.height() / 16))) > 128;
    };
    QImage sheet(int(DrawnSymbols::symbols().size()) * 64, 64, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    int x = 0;
    for (const QString& symbol : DrawnSymbols::symbols()) {
        SCOPED_TRACE(symbol.toStdString());
        const QImage image = Icons::tinted(symbol, Qt::black, 64).toImage();
        ASSERT_EQ(image.size(), QSize(64, 64));
        painter.drawImage(x, 0, image);
        x += 64;
        if (symbol == QLatin1String("rectangle.dashed")) {
            EXPECT_TRUE(inked(image, 1.25, 5.5) || inked(image, 1.25, 6.5) || inked(image, 1.25, 7.5)
                || inked(image, 1.25, 8.5))
                << "the left edge";
            EXPECT_FALSE(inked(image, 8, 8)) << "empty inside";
            int gaps = 0;
            for (double along = 2; along < 14; along += 0.25)
                gaps += !inked(image, along, 2.75);
            EXPECT_GT(gaps, 4) << "the top edge is dashed";
        } else if (symbol == QLatin1String("square.center")) {
            EXPECT_TRUE(inked(image, 8, 8));
            EXPECT_TRUE(inked(image, 1.75, 8));
            EXPECT_FALSE(inked(image, 3.75, 8)) << "space between the frame and the block";
        } else if (symbol == QLatin1String("seal")) {
            EXPECT_TRUE(inked(image, 8, 8));
            EXPECT_FALSE(inked(image, 8, 5)) << "room between the star and the rim";
            EXPECT_TRUE(inked(image, 8, 1.5));
        }
    }
    painter.end();
    keepGrab(sheet, QStringLiteral("drawn-symbols.png"));
}

// The chip's colours by precedence: live before hovered before on before idle; no border when off and quiet.
TEST(CaptureChip, LookFollowsThePrecedence)
{
    struct Case {
        const char* name;
        bool live, hovered, on;
        QColor fill, border;
    };
    const Case cases[] = {
        { "idle", false, false, false, CaptureStyle::chipFill(), white(0) },
        { "on", false, false, true, white(0.10), white(0.22) },
        { "on and hovered", false, true, true, CaptureStyle::hoverFill(), white(0.22) },
        { "hovered", false, true, false, CaptureStyle::hoverFill(), white(0) },
        { "live", true, false, false, green(0.10), green(0.45) },
        { "live and hovered", true, true, true, green(0.16), green(0.45) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CaptureChip::Look look = CaptureChip::look(c.live, c.hovered, c.on);
        EXPECT_EQ(look.fill.rgba(), c.fill.rgba());
        EXPECT_EQ(look.border.rgba(), c.border.rgba());
    }
}

// Drawn on black: an off chip shows its faint fill up to the edge (no border); an on chip a brighter border;
// a live one turns green once its 0.4 s fade has run.
TEST(CaptureChip, PaintsItsStateEdgeToEdge)
{
    Icons::install();
    QWidget back;
    back.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::black);
    back.setPalette(palette);
    auto* chip = new CaptureChip(&back);
    chip->setTitle(QStringLiteral("Built-in Microphone"));
    chip->setLeadingSymbol(QStringLiteral("mic"));
    chip->setGeometry(0, 0, 200, 32);
    back.resize(200, 32);

    const auto edgeAndInside = [&] {
        const QImage grab = back.grab().toImage();
        return std::pair(grab.pixelColor(100, 0), grab.pixelColor(100, 4));
    };
    auto [edge, inside] = edgeAndInside();
    EXPECT_EQ(edge, inside) << "an idle chip has no border";

    chip->setOn(true);
    std::tie(edge, inside) = edgeAndInside();
    EXPECT_GT(edge.lightness(), inside.lightness() + 20);

    chip->setLive(true);
    auto* bars = new LevelBars(2, 2, 7, true);
    bars->setLevels({ 0.2f, 0.6f, 1, 0.5f, 0.1f });
    chip->setBelow(bars, false);
    QTest::qWait(450);
    keepGrab(back.grab().toImage(), QStringLiteral("chip-live.png"));
    std::tie(edge, inside) = edgeAndInside();
    EXPECT_GT(inside.green(), inside.red() + 5);
    EXPECT_GT(edge.green(), edge.red() + 40);
}

TEST(LevelBars, OpacitiesFallFromTheCentre)
{
    using V = std::vector<double>;
    struct Case {
        int count;
        bool fades;
        V expected;
    };
    const Case cases[] = {
        { 2, true, { 1, 1 } },
        { 5, true, { 0.4, 0.7, 1, 0.7, 0.4 } },
        { 4, true, { 0.4, 0.8, 0.8, 0.4 } },
        { 5, false, { 1, 1, 1, 1, 1 } },
        { 0, true, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const V got = LevelBars::opacities(c.count, c.fades);
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.expected[i], 1e-9) << i;
    }
    EXPECT_EQ(LevelBars::barHeight(0, 2, 7), 2);
    EXPECT_EQ(LevelBars::barHeight(0.5f, 2, 7), 3.5);
    EXPECT_EQ(LevelBars::barHeight(1, 2, 7), 7);
}

// Bars of 0, 1 and 0.5 drawn 4 px wide, 4 apart, in a row 20 tall: a dot, a full bar, a half bar.
TEST(LevelBars, DrawsEachLevel)
{
    LevelBars bars(4, 4, 20, false);
    bars.setLevels({ 0, 1, 0.5f });
    QTest::qWait(60);
    EXPECT_EQ(bars.sizeHint(), QSize(20, 20));
    bars.resize(bars.sizeHint());
    const QImage grab = bars.grab().toImage();
    const auto lit = [&](int x, int y) { return qAlpha(grab.pixel(x, y)) > 128; };
    EXPECT_TRUE(lit(2, 10));
    EXPECT_FALSE(lit(2, 5));
    EXPECT_TRUE(lit(10, 1));
    EXPECT_TRUE(lit(10, 18));
    EXPECT_TRUE(lit(18, 8));
    EXPECT_FALSE(lit(18, 2));
    EXPECT_FALSE(lit(6, 10)) << "the gap stays clear";
}

TEST(SectionHeader, ShowsTheTitleInCapitals)
{
    const SectionHeader header(QStringLiteral("Camera & mic"));
    EXPECT_EQ(header.shownText(), QStringLiteral("CAMERA & MIC"));
    EXPECT_EQ(header.accessibleName(), QStringLiteral("Camera & mic"));
}

TEST(Glass, SolidWithoutACompositingManager)
{
    EXPECT_EQ(Glass::fill(CaptureStyle::glass(), true).rgba(), CaptureStyle::glass().rgba());
    const QColor solid = Glass::fill(CaptureStyle::glass(), false);
    EXPECT_EQ(solid.alpha(), 255);
    EXPECT_EQ(solid.rgb(), qRgb(20, 20, 26));
}

TEST(Palette, FollowsTheDesktopScheme)
{
    const QPalette before = QApplication::palette();
    QPalette dark = before;
    dark.setColor(QPalette::Window, QColor(35, 35, 38));
    QApplication::setPalette(dark);
    EXPECT_TRUE(Palette::current().dark);
    QPalette light = before;
    light.setColor(QPalette::Window, QColor(239, 239, 239));
    QApplication::setPalette(light);
    EXPECT_FALSE(Palette::current().dark);
    EXPECT_NE(Palette::light().text, Palette::dark_().text);
    QApplication::setPalette(before);
}

TEST(LabeledSlider, MapsValuesAndPositions)
{
    struct Case {
        double value, minimum, maximum;
        int position;
    };
    const Case cases[] = {
        { 0, 0, 1, 0 },
        { 1, 0, 1, LabeledSlider::kSteps },
        { 0.25, 0, 1, 2500 },
        { -5, 0, 1, 0 },
        { 7, 0, 1, LabeledSlider::kSteps },
        { 0, -1, 1, 5000 },
        { 3, 3, 3, 0 },
        { std::nan(""), 0, 1, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(LabeledSlider::positionFor(c.value, c.minimum, c.maximum), c.position);
    }
    EXPECT_EQ(LabeledSlider::valueAt(0, 0.5, 2), 0.5);
    EXPECT_EQ(LabeledSlider::valueAt(LabeledSlider::kSteps, 0.5, 2), 2);
    EXPECT_DOUBLE_EQ(LabeledSlider::valueAt(5000, -1, 1), 0);
}

// Only moving the slider writes the value; showing one writes nothing back.
TEST(LabeledSlider, WritesOnlyWhenMoved)
{
    LabeledSlider row(QStringLiteral("Padding"), 0, 0.5);
    std::vector<double> written;
    QObject::connect(&row, &LabeledSlider::valueChanged, [&](double value) { written.push_back(value); });
    row.setValue(0.25);
    row.setValue(9);
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(row.slider()->width(), 140);

    row.slider()->setValue(0);
    row.slider()->triggerAction(QAbstractSlider::SliderToMaximum);
    ASSERT_GE(written.size(), 2u);
    EXPECT_EQ(written.back(), 0.5);
    row.slider()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(row.value(), 0.5) << "never past the range";
}
