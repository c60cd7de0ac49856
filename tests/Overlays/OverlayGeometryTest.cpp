#include "Overlays/OverlayGeometry.h"
#include "Overlays/RegionSelection.h"
#include "Overlays/RegionSelectionView.h"
#include "Overlays/SelectionAction.h"
#include "Overlays/SelectionOverlay.h"
#include "Overlays/SelectionStageView.h"
#include "Overlays/StartRecordingBar.h"
#include "Overlays/WindowPickerView.h"
#include "Support/NumberText.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/Printers.h"

#include <QApplication>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::OverlayGeometry;

namespace {

const QRectF kScreen(0, 0, 1440, 900);
const QSizeF kBar(400, 100);

// The area picker's shade and size badge with a text of the test's choosing, to compare the preview's badge with.
class BadgeView : public SelectionStageView {
public:
    BadgeView(QSize size, QRectF area, QString text)
        : SelectionStageView(SelectionAction::record, 0)
        , m_area(area)
        , m_text(std::move(text))
    {
        resize(size);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        drawBackground(painter);
        drawShade(painter, 0.40, m_area);
        drawBadge(painter, m_text, areaBadgeCentre(m_area, QRectF(rect())));
    }

private:
    QRectF m_area;
    QString m_text;
};

} // namespace

// The Start bar sits centred on its rectangle, or 18 points under it, above it when there is no room under,
// inside its lower edge when there is none above either, and always 12 points inside the screen.
TEST(StartBarPlacement, FollowsItsFallbacksAndKeepsTwelvePointsFromTheEdges)
{
    struct Case {
        const char* name;
        Placement placement;
        QRectF bounds;
        QRectF expected;
    };
    const Case cases[] = {
        { "centred on the screen", Placement::centered(kScreen), kScreen, { 520, 400, 400, 100 } },
        { "centred, odd sizes made integral", Placement::centered({ 0, 0, 1001, 701 }), kScreen, { 300, 300, 401, 101 } },
        { "under the area", Placement::below({ 500, 200, 440, 300 }), kScreen, { 520, 518, 400, 100 } },
        { "above when no room under", Placement::below({ 500, 600, 440, 250 }), kScreen, { 520, 482, 400, 100 } },
        { "inside when no room above or under", Placement::below({ 500, 50, 440, 820 }), kScreen,
            { 520, 752, 400, 100 } },
        { "left edge", Placement::centered({ 0, 300, 100, 100 }), kScreen, { 12, 300, 400, 100 } },
        { "right edge", Placement::centered({ 1400, 300, 40, 100 }), kScreen, { 1028, 300, 400, 100 } },
        { "bottom edge", Placement::centered({ 500, 880, 400, 20 }), kScreen, { 500, 788, 400, 100 } },
        { "a screen narrower than the bar keeps its right limit", Placement::centered({ 0, 0, 300, 900 }),
            { 0, 0, 300, 900 }, { -112, 400, 400, 100 } },
        { "a second screen's own coordinates", Placement::centered({ 0, 0, 960, 1080 }), { 0, 0, 960, 1080 },
            { 280, 490, 400, 100 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(startBarRect(kBar, c.placement, c.bounds), c.expected) << c.name;
}

TEST(Badges, PadTheTextAndStayEightPointsInside)
{
    struct Case {
        QPointF centre;
        QRectF expected;
    };
    const QSizeF text(100, 16);
    const Case cases[] = {
        { { 720, 450 }, { 660, 436, 120, 28 } },
        { { 0, 450 }, { 8, 436, 120, 28 } },
        { { 1440, 450 }, { 1312, 436, 120, 28 } },
        { { 720, 0 }, { 660, 8, 120, 28 } },
        { { 720, 900 }, { 660, 864, 120, 28 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(badgeRect(text, c.centre, kScreen), c.expected) << c.centre.x() << "," << c.centre.y();
}

TEST(Badges, PixelSizeTextAndTheAreaBadgePlace)
{
    EXPECT_EQ(pixelSizeText({ 1440, 900 }, 2), QStringLiteral("2880 \u00d7 1800"));
    EXPECT_EQ(pixelSizeText({ 100.25, 50.25 }, 2), QStringLiteral("201 \u00d7 101")); // halves away from zero
    EXPECT_EQ(pixelSizeText({ 300, 200 }, 1), QStringLiteral("300 \u00d7 200"));
    // Above the area while its top is more than 22 points below the screen's top, else just inside it.
    EXPECT_EQ(areaBadgeCentre({ 100, 100, 200, 100 }, kScreen), QPointF(200, 80));
    EXPECT_EQ(areaBadgeCentre({ 100, 22, 200, 100 }, kScreen), QPointF(200, 42));
    EXPECT_EQ(areaBadgeCentre({ 100, 23, 200, 100 }, kScreen), QPointF(200, 3));
}

// The size badge keeps its place above the area (or inside its top edge) unless the Start bar stands there; then it
// takes the first place clear of the bar by 4 points: under the area, inside its top edge, inside its bottom edge,
// beside the bar. Each bar is the one the area picker puts under its area.
TEST(Badges, TheAreaBadgeKeepsClearOfTheStartBar)
{
    struct Case {
        const char* name;
        QRectF area;
        QRectF bounds;
        QRectF expected;
    };
    const QSizeF text(100, 16);
    const Case cases[] = {
        { "bar under the area, badge above it", { 500, 200, 440, 300 }, kScreen, { 660, 166, 120, 28 } },
        { "bar above the area, badge under it", { 500, 600, 440, 250 }, kScreen, { 660, 856, 120, 28 } },
        { "area on the bottom edge, badge inside its bottom", { 500, 700, 440, 200 }, kScreen, { 660, 864, 120, 28 } },
        { "the whole screen, badge inside the top, bar inside the bottom", kScreen, kScreen, { 660, 8, 120, 28 } },
        { "a thin area at the top over the bar", { 500, 10, 440, 16 }, kScreen, { 660, 8, 120, 28 } },
        { "a low screen, badge beside the bar", { 500, 30, 440, 70 }, { 0, 0, 1440, 130 }, { 396, 48, 120, 28 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRectF bar = startBarRect(kBar, Placement::below(c.area), c.bounds);
        const QRectF badge = areaBadgeRect(text, c.area, c.bounds, bar);
        EXPECT_EQ(badge, c.expected);
        EXPECT_FALSE(badge.intersects(bar.adjusted(-4, -4, 4, 4)));
        EXPECT_TRUE(c.bounds.adjusted(8, 8, -8, -8).contains(badge));
        EXPECT_EQ(areaBadgeRect(text, c.area, c.bounds, std::nullopt),
            badgeRect(text, areaBadgeCentre(c.area, c.bounds), c.bounds))
            << "without a bar the badge stands where it always did";
    }
}

TEST(SelectionTexts, FollowTheAction)
{
    EXPECT_EQ(SelectionTexts::startTitle(SelectionAction::record), QStringLiteral("Start Recording"));
    EXPECT_EQ(SelectionTexts::startTitle(SelectionAction::screenshot), QStringLiteral("Take Screenshot"));
    EXPECT_EQ(SelectionTexts::windowHint(SelectionAction::record),
        QStringLiteral("Click a window to record it   \u00b7   esc to cancel"));
    EXPECT_EQ(SelectionTexts::windowHint(SelectionAction::screenshot),
        QStringLiteral("Click a window to capture it   \u00b7   esc to cancel"));
    EXPECT_EQ(SelectionTexts::areaHint(SelectionAction::screenshot),
        QStringLiteral("Drag over what to capture   \u00b7   esc to cancel"));
    EXPECT_EQ(SelectionTexts::startTint(SelectionAction::record).red(), 237);
}

// Edges within reach 9 of a press: the nearer of left and right (a tie takes left), the nearer of top and
// bottom (a tie takes bottom), only within the rectangle grown by the reach.
TEST(AreaRules, EdgesWithinReach)
{
    using Edges = RegionSelection::Edges;
    const QRectF r(100, 100, 400, 300);
    struct Case {
        const char* name;
        QPointF press;
        std::optional<Edges> expected;
    };
    const Case cases[] = {
        { "inside, far from the edges", { 300, 250 }, std::nullopt },
        { "5 outside the left edge", { 95, 250 }, Edges{ true, false, false, false } },
        { "9 outside the left edge", { 91, 250 }, Edges{ true, false, false, false } },
        { "10 outside the left edge", { 90, 250 }, std::nullopt },
        { "5 inside the right edge", { 495, 250 }, Edges{ false, true, false, false } },
        { "5 outside left, 20 below", { 95, 420 }, std::nullopt },
        { "top-left corner", { 102, 98 }, Edges{ true, false, true, false } },
        { "bottom-right corner", { 505, 405 }, Edges{ false, true, false, true } },
        { "top edge", { 300, 95 }, Edges{ false, false, true, false } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(RegionSelection::edges(c.press, r), c.expected) << c.name;
    const auto zero = RegionSelection::edges({ 100, 100 }, QRectF(100, 100, 0, 0));
    ASSERT_TRUE(zero);
    EXPECT_TRUE(zero->left && zero->bottom) << "ties take left and bottom";
}

TEST(AreaRules, ResizeStopsSixteenShortOfTheOppositeEdge)
{
    using Edges = RegionSelection::Edges;
    const QRectF r(100, 100, 400, 300);
    struct Case {
        Edges edges;
        QPointF pointer;
        QRectF expected;
    };
    const Case cases[] = {
        { { true, false, false, false }, { 150, 0 }, { 150, 100, 350, 300 } },
        { { true, false, false, false }, { 900, 0 }, { 484, 100, 16, 300 } },
        { { false, true, false, true }, { 600, 450 }, { 100, 100, 500, 350 } },
        { { false, true, false, true }, { 0, 0 }, { 100, 100, 16, 16 } },
        { { true, false, false, true }, { 990, 0 }, { 484, 100, 16, 16 } },
        { { false, false, true, false }, { 0, 50 }, { 100, 50, 400, 350 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(RegionSelection::resize(r, c.edges, c.pointer), c.expected);
}

TEST(AreaRules, GesturesStayOnTheScreenAndTinyDrawingsRestoreTheEarlierArea)
{
    RegionSelection region(QRectF(0, 0, 1000, 700));
    EXPECT_TRUE(region.press({ 900, 600 }));
    region.drag({ 1200, 900 });
    EXPECT_TRUE(region.release());
    EXPECT_EQ(region.selection(), QRectF(900, 600, 100, 100)) << "drawing stops at the screen's edge";

    EXPECT_FALSE(region.press({ 950, 650 }));
    region.drag({ 1500, 660 });
    EXPECT_FALSE(region.release());
    EXPECT_EQ(region.selection(), QRectF(900, 600, 100, 100)) << "moving slides along the edge, keeping its size";

    region.press({ 10, 10 });
    region.drag({ 20, 40 });
    EXPECT_FALSE(region.release());
    EXPECT_EQ(region.selection(), QRectF(900, 600, 100, 100)) << "a 10-point-wide drawing restores the area";

    region.press({ 10.5, 10.25 });
    region.drag({ 110.25, 60.5 });
    EXPECT_TRUE(region.release());
    EXPECT_EQ(region.selection(), QRectF(10, 10, 101, 51)) << "made integral on release";
}

// The pointer on the screen's last column or row of pixels stands on its far edge: a drag between the first and the
// last pixels, either way, takes the whole screen, and so does a corner dragged there; a pixel short stays short.
TEST(AreaRules, ADragToTheLastPixelReachesTheEdge)
{
    struct Case {
        const char* name;
        std::optional<QRectF> before;
        QPointF press;
        QPointF to;
        QRectF expected;
    };
    const Case cases[] = {
        { "top left to bottom right", std::nullopt, { 0, 0 }, { 1919, 1079 }, { 0, 0, 1920, 1080 } },
        { "bottom right to top left", std::nullopt, { 1919, 1079 }, { 0, 0 }, { 0, 0, 1920, 1080 } },
        { "to the right edge", std::nullopt, { 100, 100 }, { 1919, 500 }, { 100, 100, 1820, 400 } },
        { "a corner dragged there", QRectF(100, 100, 400, 300), { 500, 400 }, { 1919, 1079 },
            { 100, 100, 1820, 980 } },
        { "a pixel short", std::nullopt, { 0, 0 }, { 1918, 1078 }, { 0, 0, 1918, 1078 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegionSelection region(QRectF(0, 0, 1920, 1080));
        if (c.before) {
            region.press(c.before->topLeft());
            region.drag(c.before->bottomRight());
            ASSERT_TRUE(region.release());
            ASSERT_EQ(region.selection(), c.before);
        }
        region.press(c.press);
        region.drag(c.to);
        region.release();
        EXPECT_EQ(region.selection(), c.expected);
    }
}

TEST(AreaRules, TheBuiltInCheckOfTenGesturesPasses)
{
    EXPECT_EQ(SelectionOverlay::checkRegionAdjusting(), QStringList());
    const QImage preview = SelectionOverlay::regionPreview(QSize(800, 500), QRectF(200, 150, 300, 200));
    ASSERT_FALSE(preview.isNull());
    test::keepGrab(preview, QStringLiteral("overlays-region-preview.png"));
    // Inside the area nothing is shaded; outside it is black at 40 %; the white outline runs round it.
    EXPECT_EQ(qAlpha(preview.pixel(350, 250)), 0);
    EXPECT_NEAR(qAlpha(preview.pixel(50, 450)), 102, 1);
    EXPECT_EQ(QColor(preview.pixel(260, 149)).lightness(), 255);
}

// The preview's badge gives the area's size in the pixels of the screens the application has (the test's, at
// scale 1), not those of an assumed HiDPI screen: its pixels are those of a badge reading "300 × 200".
TEST(AreaRules, ThePreviewsBadgeCountsThePixelsOfTheApplicationsScreens)
{
    ASSERT_EQ(qApp->devicePixelRatio(), 1.0);
    const QSize size(800, 500);
    const QRectF area(200, 150, 300, 200);
    const QImage preview = SelectionOverlay::regionPreview(size, area).convertToFormat(QImage::Format_ARGB32);
    BadgeView reference(size, area, QStringLiteral("300 \u00d7 200"));
    const QImage expected = reference.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(preview.size(), expected.size());
    // The band of the badge, 20 points above the area, clear of its outline and handles.
    const int centre = qRound(areaBadgeCentre(area, QRectF(QPointF(), QSizeF(size))).y());
    int differing = 0;
    for (int y = centre - 12; y <= centre + 12; ++y)
        for (int x = 0; x < size.width(); ++x)
            differing += preview.pixel(x, y) != expected.pixel(x, y);
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(reference.pixelSizeText(area), QStringLiteral("300 \u00d7 200"));
}

// On the area picker itself: after each drag the Start bar shows and the size badge is drawn whole beside the area
// and clear of the bar, wherever the area lies; the badge's dark body shows where the view says it is.
TEST(AreaRules, TheSizeBadgeIsNeverUnderTheStartBar)
{
    struct Case {
        const char* name;
        QPoint from;
        QPoint to;
    };
    const Case cases[] = {
        { "middle", { 500, 200 }, { 940, 500 } },
        { "near the bottom, the bar above", { 500, 600 }, { 940, 850 } },
        { "on the bottom edge", { 300, 700 }, { 700, 899 } },
        { "the top edge", { 200, 0 }, { 600, 120 } },
        { "a corner", { 1200, 780 }, { 1439, 899 } },
        { "the whole screen", { 0, 0 }, { 1439, 899 } },
    };
    QPixmap white(1440, 900);
    white.fill(Qt::white);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegionSelectionView view(SelectionAction::record, 0, QSize(1440, 900));
        view.setBackdrop(white);
        view.show();
        QTest::mousePress(&view, Qt::LeftButton, {}, c.from);
        QTest::mouseMove(&view, c.to);
        QTest::mouseRelease(&view, Qt::LeftButton, {}, c.to);
        ASSERT_TRUE(view.visibleStartBar());
        const QRectF area = *view.region().selection();
        const QRectF bar(view.visibleStartBar()->geometry());
        const std::optional<QRectF> badge = view.sizeBadgeRect();
        ASSERT_TRUE(badge);
        EXPECT_FALSE(badge->intersects(bar)) << "the bar covers no part of the badge";
        EXPECT_TRUE(QRectF(view.rect()).adjusted(8, 8, -8, -8).contains(*badge));
        EXPECT_TRUE(area.adjusted(-40, -40, 40, 40).contains(*badge)) << "beside the area";

        const QImage grab = view.grab().toImage();
        test::keepGrab(grab, QStringLiteral("overlays-area-badge-%1.png").arg(&c - cases));
        const QPoint body(int(badge->left()) + 3, int(badge->center().y()));
        EXPECT_LT(QColor(grab.pixel(body)).lightness(), 70) << "the badge's body";
        const QPoint above(body.x(), int(badge->top()) - 2);
        EXPECT_GT(QColor(grab.pixel(above)).lightness(), 100) << "the screen just above it";
    }
}

TEST(WindowPicking, FrontmostCandidateWinsAndLabelsNameTheApplication)
{
    WindowInfo front;
    front.id = 1;
    front.frame = QRectF(100, 100, 300, 200);
    front.applicationName = QStringLiteral("Terminal");
    front.title = QStringLiteral("build");
    WindowInfo back;
    back.id = 2;
    back.frame = QRectF(0, 0, 1000, 800);
    const QList<WindowInfo> candidates { front, back };
    EXPECT_EQ(WindowPickerView::windowUnder(candidates, { 200, 200 })->id, 1u);
    EXPECT_EQ(WindowPickerView::windowUnder(candidates, { 100, 100 })->id, 1u) << "left and top edges are inside";
    EXPECT_EQ(WindowPickerView::windowUnder(candidates, { 400, 200 })->id, 2u) << "the right edge is outside";
    EXPECT_FALSE(WindowPickerView::windowUnder(candidates, { 1000, 10 }));

    EXPECT_EQ(WindowPickerView::title(front), QStringLiteral("Terminal \u2014 build"));
    EXPECT_EQ(WindowPickerView::title(back), QStringLiteral("Window"));
    back.title = QStringLiteral("Untitled");
    EXPECT_EQ(WindowPickerView::title(back), QStringLiteral("Window \u2014 Untitled"));
    front.title.clear();
    EXPECT_EQ(WindowPickerView::title(front), QStringLiteral("Terminal"));
}

TEST(Panels, PillAndCountdownPlacesAndTheTimecode)
{
    const QRectF available(0, 0, 1920, 1040);
    EXPECT_EQ(panelOrigin({ 232, 48 }, available, 96), QPointF(844, 896));
    EXPECT_EQ(panelOrigin({ 200, 200 }, available, std::nullopt), QPointF(860, 420));
    EXPECT_EQ(panelOrigin({ 232, 48 }, QRectF(1920, 0, 1280, 800), 96), QPointF(2444, 656));

    const std::pair<double, const char*> times[] = { { 0, "00:00" }, { 59.4, "00:59" }, { 59.5, "01:00" },
        { 3599.4, "59:59" }, { 3599.5, "1:00:00" }, { 3600, "1:00:00" }, { 45296, "12:34:56" },
        { 360000, "100:00:00" } };
    for (const auto& [seconds, text] : times)
        EXPECT_EQ(NumberText::timecode(seconds), QLatin1String(text)) << seconds;
}

// The bubble's side is size × the shorter side between 120 and 240, its inset margin × the shorter side and at
// least 16, in the chosen corner of the target limited to its screen's available area.
TEST(CameraBubble, SizesInsetsAndCorners)
{
    const QList<ScreenArea> one { { { 0, 0, 1920, 1080 }, { 0, 0, 1920, 1000 } } };
    CameraRenderSettings settings;
    settings.size = 0.2;
    settings.margin = 0.03;
    settings.corner = CameraCorner::bottomTrailing;
    EXPECT_EQ(cameraBubbleFrame({ 0, 0, 1920, 1080 }, settings, one), QRectF(1920 - 230, 1000 - 230, 200, 200));
    struct Case {
        double size;
        double margin;
        CameraCorner corner;
        QRectF expected;
    };
    const Case cases[] = {
        { 0.05, 0.03, CameraCorner::topLeading, { 30, 30, 120, 120 } },
        { 0.5, 0.03, CameraCorner::topTrailing, { 1920 - 30 - 240, 30, 240, 240 } },
        { 0.2, 0.0171, CameraCorner::bottomLeading, { 17, 1000 - 17 - 200, 200, 200 } },
        { 0.2, 0, CameraCorner::bottomLeading, { 16, 1000 - 16 - 200, 200, 200 } },
        { 0.2013, 0.03, CameraCorner::topLeading, { 30, 30, 201, 201 } },
    };
    for (const Case& c : cases) {
        settings.size = c.size;
        settings.margin = c.margin;
        settings.corner = c.corner;
        EXPECT_EQ(cameraBubbleFrame({ 0, 0, 1920, 1080 }, settings, one), c.expected) << c.size << " " << c.margin;
    }

    // A target over two screens: the screen holding its centre, inside that screen's part of the target.
    const QList<ScreenArea> two { { { 0, 0, 960, 1080 }, { 0, 0, 960, 1080 } },
        { { 960, 0, 960, 1080 }, { 960, 0, 960, 1040 } } };
    settings = CameraRenderSettings();
    settings.size = 0.2;
    settings.margin = 0.03;
    settings.corner = CameraCorner::bottomLeading;
    EXPECT_EQ(cameraBubbleFrame({ 600, 100, 1000, 600 }, settings, two), QRectF(960 + 18, 700 - 18 - 120, 120, 120));
    EXPECT_FALSE(cameraBubbleFrame({ 5000, 5000, 100, 100 }, settings, two)) << "off every screen";

    EXPECT_EQ(cameraBubbleRadius(CameraShape::circle, 200), 100);
    EXPECT_EQ(cameraBubbleRadius(CameraShape::rounded, 200), 36);
}
