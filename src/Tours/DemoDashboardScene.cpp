/*
 * Paints one frame of a made-up analytics dashboard for a given time in seconds. Nothing is
 * carried from frame to frame: each part compares the time with fixed moments, so frames can be
 * drawn in any order. The story runs from the range menu, through the switch to 90 days at 2.1 s
 * and the export with its toast, to a search that picks out one table row. Several parts repeat
 * the same moments as plain numbers and must be changed together. Positions are fixed scene
 * coordinates that the painter's transform scales; shadow alone works in device pixels.
 */
#include "Tours/DemoDashboardScene.h"

#include "Support/AlphaBlur.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>

namespace tavrin {
namespace {

QColor rgba(double r, double g, double b, double a = 1)
{
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}

// Smooth step from 0 at `from` to 1 at `to`.
double ramp(double t, double from, double to)
{
    // Clamping first holds the result at 0 before the span and at 1 after it. For 2.1 to 3.0, t =
    // 2.55 gives x = 0.5 and a result of 0.5, while x = 0.25 gives about 0.16, as the curve starts
    // and ends flat. The two ends must differ, or this divides by zero.
    const double x = std::clamp((t - from) / (to - from), 0.0, 1.0);
    return x * x * (3 - 2 * x);
}

// The shadow of the menu and the toast, in device pixels.
constexpr double kShadowOffsetY = 8;
// Twice the sigma handed to the blur: 24 gives a sigma of 12.
constexpr double kShadowBlur = 24;
const QColor kShadowColour = rgba(0.1, 0.1, 0.2, 0.18);

// Both series hold heights as fractions of the plot, 0 at the bottom and 1 at the top. The 16
// points make 15 steps, a number the chart's arithmetic relies on.
constexpr std::array<double, 16> kSeries30
    = { 0.40, 0.38, 0.45, 0.43, 0.50, 0.48, 0.55, 0.52, 0.60, 0.58, 0.63, 0.61, 0.68, 0.66, 0.72, 0.70 };
constexpr std::array<double, 16> kSeries90
    = { 0.30, 0.34, 0.31, 0.42, 0.40, 0.52, 0.49, 0.58, 0.55, 0.66, 0.72, 0.69, 0.80, 0.86, 0.83, 0.92 };

// The chart's plot rectangle.
constexpr double kPlotX = 292;
// The plot spans x 292 to 972 and y 300 to 512, inside the chart's card of 264 to 998 by 224 to
// 540.
constexpr double kPlotTop = 300;
constexpr double kPlotWidth = 680;
constexpr double kPlotHeight = 212;
constexpr double kPlotBottom = kPlotTop + kPlotHeight;

} // namespace

// These colours are filled in during static initialisation, so static objects in other source
// files must not read them while they are being built.
const QColor DemoDashboardScene::ink = rgba(0.09, 0.10, 0.16);
const QColor DemoDashboardScene::muted = rgba(0.42, 0.45, 0.53);
const QColor DemoDashboardScene::line = rgba(0.90, 0.91, 0.94);
const QColor DemoDashboardScene::accent = rgba(0.36, 0.30, 0.95);
const QColor DemoDashboardScene::green = rgba(0.10, 0.62, 0.40);
const QColor DemoDashboardScene::white = rgba(1, 1, 1);

// The painter is held by reference, so it must stay alive and active until draw has returned.
DemoDashboardScene::DemoDashboardScene(QPainter& painter, double time)
    : m_painter(painter)
    , m_time(time)
{
}

// The order is the stacking order: the menu and the toast both overlap the cards, so they come
// last.
void DemoDashboardScene::draw()
{
    m_painter.setRenderHint(QPainter::Antialiasing);
    m_painter.setRenderHint(QPainter::TextAntialiasing);
    sidebar();
    header();
    cards();
    chart();
    table();
    rangeMenu();
    toast();
}

const QString& DemoDashboardScene::family()
{
    static const QString name = QStringLiteral("Inter");
    return name;
}

QFont DemoDashboardScene::font(double size, Weight weight)
{
    QFont font(family());
    font.setPointSizeF(size);
    // Indexed by the Weight value, so the enumerators must run regular, medium, semibold, bold
    // from 0.
    static constexpr QFont::Weight kWeights[] = { QFont::Normal, QFont::Medium, QFont::DemiBold, QFont::Bold };
    font.setWeight(kWeights[int(weight)]);
    // Typographic widths and glyph shapes, the same at every scale the scene is drawn at.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// Uses the same font as text() and the painter's own device, because a size in points becomes
// pixels through the device's resolution. Measured otherwise, the search caret would drift from
// the end of the typed text.
double DemoDashboardScene::measure(const QString& text, double size, Weight weight) const
{
    return QFontMetricsF(font(size, weight), m_painter.device()).horizontalAdvance(text);
}

// y is the baseline, not the top of the letters. The font and pen stay set on the painter
// afterwards, so code that draws shapes sets its own pen first.
void DemoDashboardScene::text(const QString& text, double x, double y, double size, Weight weight, const QColor& colour)
{
    m_painter.setFont(font(size, weight));
    m_painter.setPen(colour);
    m_painter.drawText(QPointF(x, y), text);
}

// fillPath uses neither the painter's pen nor its brush, so a box gets no outline and leaves both
// as they were.
void DemoDashboardScene::box(const QRectF& rect, double radius, const QColor& colour)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(rect, radius, radius);
    m_painter.fillPath(path, colour);
}

// The path is pulled in by half a unit so that the line, 1 wide, lies wholly inside the rectangle:
// a left edge at 400 is stroked from 400 to 401.
void DemoDashboardScene::border(const QRectF& rect, double radius, const QColor& colour)
{
    QPainterPath path;
    path.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    m_painter.strokePath(path, QPen(colour, 1));
}

void DemoDashboardScene::shadow(const QRectF& rect, double radius)
{
    // Drawn in device pixels: the blur is as wide on any scale, and the shape is made at full resolution.
    const QTransform toDevice = m_painter.deviceTransform();
    // The determinant is the factor by which areas grow, so its root is the length factor: at
    // double scale it is 4, giving 2, and a radius of 10 becomes 20 pixels.
    const double scale = std::sqrt(std::abs(toDevice.determinant()));
    const QRectF shape = toDevice.mapRect(rect);
    const double sigma = kShadowBlur / 2;
    // Three sigmas, 36 pixels, on every side give the blur room to fade out before the picture's
    // edge would cut it.
    const int margin = int(std::ceil(3 * sigma));
    // Whole numbers keep the picture aligned with the device pixels, so drawing it needs no
    // resampling.
    const QPoint origin(int(std::floor(shape.x())) - margin, int(std::floor(shape.y())) - margin);
    // For the menu at scale 1, the shape runs from 930 to 1080 and the origin is at 894, so the
    // width is 1080 + 36 - 894 + 1 = 223.
    QImage picture(int(std::ceil(shape.right())) + margin - origin.x() + 1,
        int(std::ceil(shape.bottom())) + margin - origin.y() + 1, QImage::Format_ARGB32_Premultiplied);
    // An image that could not be allocated is null; the panel is then drawn without its shadow.
    if (picture.isNull())
        return;
    picture.fill(Qt::transparent);
    {
        // The braces end this painter before the blur works on the picture's pixels, and the next
        // pair does so before the picture is drawn.
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(shape.translated(-origin), radius * scale, radius * scale);
        painter.fillPath(path, Qt::black);
    }
    blurBlackImage(picture, sigma);
    {
        QPainter painter(&picture);
        // SourceIn keeps the blurred alpha and replaces the black: where the mask is full the
        // result has the shadow colour's own alpha of 0.18, and less towards the edge.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(picture.rect(), kShadowColour);
    }
    m_painter.save();
    // The picture is already in device pixels, so the scene's scale must not apply again. The
    // opacity is not part of the transform, so the shadow still fades with its panel.
    m_painter.resetTransform();
    m_painter.drawImage(QPointF(origin.x(), origin.y() + kShadowOffsetY), picture);
    m_painter.restore();
}

void DemoDashboardScene::sidebar()
{
    m_painter.fillRect(QRectF(0, 0, 232, 800), white);
    m_painter.fillRect(QRectF(231, 0, 1, 800), line);
    box(QRectF(24, 26, 30, 30), 9, accent);
    // drawEllipse outlines with the current pen, which earlier drawing may have left set.
    m_painter.setPen(Qt::NoPen);
    m_painter.setBrush(white);
    m_painter.drawEllipse(QRectF(32, 34, 14, 14));
    text(QStringLiteral("Acme"), 64, 50, 19, Weight::bold, ink);

    static const QString kRows[] = { QStringLiteral("Overview"), QStringLiteral("Customers"), QStringLiteral("Revenue"),
        QStringLiteral("Reports"), QStringLiteral("Integrations"), QStringLiteral("Settings") };
    for (int i = 0; i < 6; ++i) {
        // The baseline of the row's label. Row 0 has 108, so its highlight covers 82 to 120; the
        // rows are 44 apart, which would leave 6 between two highlights.
        const double y = 108 + 44 * i;
        if (i == 0) {
            box(QRectF(14, y - 26, 204, 38), 9, rgba(0.36, 0.30, 0.95, 0.1));
            box(QRectF(30, y - 16, 16, 16), 4, accent);
            text(kRows[i], 58, y - 2, 14.5, Weight::semibold, accent);
        } else {
            box(QRectF(30, y - 16, 16, 16), 4, rgba(0.78, 0.80, 0.86));
            text(kRows[i], 58, y - 2, 14.5, Weight::regular, muted);
        }
    }

    box(QRectF(18, 700, 196, 72), 12, rgba(0.96, 0.96, 1.0));
    m_painter.setPen(Qt::NoPen);
    m_painter.setBrush(rgba(0.98, 0.62, 0.35));
    m_painter.drawEllipse(QRectF(30, 720, 32, 32));
    text(QStringLiteral("Lio Marrent"), 72, 732, 13.5, Weight::semibold, ink);
    text(QStringLiteral("Growth team"), 72, 751, 12, Weight::regular, muted);
}

void DemoDashboardScene::header()
{
    const double t = m_time;
    text(QStringLiteral("Overview"), 264, 56, 26, Weight::bold, ink);

    const QRectF search(400, 28, 330, 38);
    box(search, 10, white);
    // The field takes focus just before the first letter appears at 7 s.
    border(search, 10, t > 6.95 ? accent : line);
    m_painter.setPen(QPen(muted, 1.6));
    m_painter.setBrush(Qt::NoBrush);
    m_painter.drawEllipse(QRectF(416, 39, 12, 12));

    // One character of "Northwind" every 0.13 s from 7 s on, in step with the key presses of the timeline.
    const int k = int(std::max((t - 7) / 0.13, 0.0));
    // The extra 1 makes the first letter appear at 7 s itself. At 7.3 s, 0.3 / 0.13 is cut to 2,
    // so 3 letters show; the ninth comes at 8.04 s, and the limit of 9 holds from there.
    const int typed = std::min(9, std::max(0, k + (t >= 7 ? 1 : 0)));
    if (typed > 0) {
        const QString shown = QStringLiteral("Northwind").left(typed);
        text(shown, 438, 52, 14, Weight::medium, ink);
        // The caret blinks by the parity of t * 2.4, so it is on and off for about 0.42 s each: on
        // at 7 s (16.8, cut to 16) and off from about 7.08 s (17).
        if (static_cast<long long>(t * 2.4) % 2 == 0)
            m_painter.fillRect(QRectF(440 + measure(shown, 14, Weight::medium), 36, 1.5, 20), accent);
    } else {
        text(QStringLiteral("Search customers, reports…"), 438, 52, 14, Weight::regular, muted);
    }

    const QRectF range(930, 28, 150, 38);
    box(range, 10, white);
    border(range, 10, line);
    text(t >= 2.1 ? QStringLiteral("Last 90 days") : QStringLiteral("Last 30 days"), 948, 52, 14, Weight::medium, ink);
    text(QStringLiteral("▾"), 1058, 52, 12, Weight::regular, muted);

    // For 0.15 s the button is darker and 2 units smaller on each side, as if pressed; the toast
    // starts to appear right after, at 4.8 s.
    if (t >= 4.6 && t < 4.75)
        box(QRectF(1098, 30, 156, 34), 10, rgba(0.28, 0.22, 0.82));
    else
        box(QRectF(1096, 28, 160, 38), 10, accent);
    text(QStringLiteral("Export report"), 1124, 52, 14, Weight::semibold, white);
}

void DemoDashboardScene::cards()
{
    struct Card {
        const char* title;
        const char* values[2];
        const char* deltas[2];
    };
    static constexpr Card kCards[] = {
        { "Revenue", { "$128.4k", "$384.2k" }, { "+12.5%", "+18.4%" } },
        { "Active users", { "24,310", "71,902" }, { "+6.2%", "+9.1%" } },
        { "Conversion", { "3.8%", "4.1%" }, { "+0.4pt", "+0.6pt" } },
        { "Churn", { "1.2%", "1.1%" }, { "\u22120.1pt", "\u22120.2pt" } },
    };
    // The same 2.1 s at which the header's label and the chart's series change and the menu starts
    // to close.
    const int set = m_time >= 2.1 ? 1 : 0;
    for (int i = 0; i < 4; ++i) {
        const double x = 264 + 250 * i;
        const QRectF card(x, 92, 234, 112);
        box(card, 14, white);
        border(card, 14, line);
        text(QString::fromUtf8(kCards[i].title), x + 20, 124, 13.5, Weight::medium, muted);
        text(QString::fromUtf8(kCards[i].values[set]), x + 20, 164, 28, Weight::bold, ink);
        box(QRectF(x + 20, 176, 64, 20), 10, rgba(0.10, 0.62, 0.40, 0.12));
        text(QString::fromUtf8(kCards[i].deltas[set]), x + 28, 190, 11.5, Weight::semibold, green);
    }
}

void DemoDashboardScene::chart()
{
    const double t = m_time;
    const bool ninety = t >= 2.1;
    const QRectF card(264, 224, 734, 316);
    box(card, 14, white);
    border(card, 14, line);
    text(QStringLiteral("Revenue"), 288, 258, 16, Weight::semibold, ink);
    text(ninety ? QStringLiteral("Last 90 days") : QStringLiteral("Last 30 days"), 288, 280, 12.5, Weight::regular,
        muted);

    for (int k = 0; k <= 3; ++k)
        m_painter.fillRect(QRectF(kPlotX, kPlotTop + kPlotHeight * k / 3, kPlotWidth, 1), line);

    const auto& series = ninety ? kSeries90 : kSeries30;
    // Point 0 of the 30-day series, 0.40, lies at x 292 and y 512 - 84.8 = 427.2; point 15 lies at
    // the right edge, 972.
    const auto point
        = [&](int i) { return QPointF(kPlotX + kPlotWidth * i / 15, kPlotBottom - series[size_t(i)] * kPlotHeight); };
    // The 30-day curve is shown whole; the 90-day one grows from the left over 0.9 s.
    const double progress = ninety ? ramp(t, 2.1, 3.0) : 1.0;
    const int reached = int(std::ceil(progress * 15));
    // The curve grows by whole points: at 2.55 s the progress of 0.5 makes 7.5, rounded up to 8,
    // so 9 points show. At least 2 are kept, so there is a segment to draw even at progress 0.
    const int visible = std::min(16, std::max(reached + 1, 2));

    QPainterPath curve(point(0));
    for (int j = 1; j < visible; ++j) {
        const QPointF from = point(j - 1);
        const QPointF to = point(j);
        // Both control points sit halfway across, each at the height of its own end. The curve is
        // therefore level at every data point and does not overshoot between two of them.
        const double middle = (from.x() + to.x()) / 2;
        curve.cubicTo(QPointF(middle, from.y()), QPointF(middle, to.y()), to);
    }

    // The curve is closed down to the plot's bottom and used as a clip for the gradient. The
    // gradient spans the full plot height, so its shade at a given height stays the same while the
    // curve grows; restore then drops the clip.
    QPainterPath area = curve;
    area.lineTo(point(visible - 1).x(), kPlotBottom);
    area.lineTo(point(0).x(), kPlotBottom);
    area.closeSubpath();
    area.setFillRule(Qt::WindingFill);
    m_painter.save();
    m_painter.setClipPath(area);
    QLinearGradient fade(QPointF(0, kPlotTop), QPointF(0, kPlotBottom));
    fade.setColorAt(0, rgba(0.36, 0.30, 0.95, 0.22));
    fade.setColorAt(1, rgba(0.36, 0.30, 0.95, 0));
    m_painter.fillRect(area.boundingRect(), fade);
    m_painter.restore();

    QPen stroke(accent, 3);
    stroke.setCapStyle(Qt::RoundCap);
    m_painter.strokePath(curve, stroke);

    // The product fades the callout in from 2.9 to 3.2 s and out from 3.9 to 4.1 s. At 2.9 s the
    // growth stands at about 0.97, so all 16 points already show; the check on visible keeps the
    // callout off a point not yet drawn if these times change.
    const double alpha = ramp(t, 2.9, 3.2) * (1 - ramp(t, 3.9, 4.1));
    if (alpha > 0.01 && visible > 11) {
        m_painter.setOpacity(alpha);
        const QPointF p = point(11);
        m_painter.fillRect(QRectF(p.x() - 0.5, kPlotTop, 1, kPlotHeight), line);
        m_painter.setPen(Qt::NoPen);
        m_painter.setBrush(white);
        m_painter.drawEllipse(QRectF(p.x() - 7, p.y() - 7, 14, 14));
        m_painter.setBrush(accent);
        m_painter.drawEllipse(QRectF(p.x() - 4.5, p.y() - 4.5, 9, 9));
        const QRectF tip(p.x() - 70, p.y() - 64, 140, 48);
        box(tip, 9, ink);
        text(QStringLiteral("Mar 12"), tip.x() + 14, tip.y() + 19, 11.5, Weight::medium, rgba(1, 1, 1, 0.7));
        text(QStringLiteral("$31,840"), tip.x() + 14, tip.y() + 38, 15, Weight::bold, white);
        // The opacity is set outright, not multiplied, so it must go back to 1 here or all that is
        // drawn later would be faint.
        m_painter.setOpacity(1);
    }

    const QRectF plans(1014, 224, 234, 316);
    box(plans, 14, white);
    border(plans, 14, line);
    text(QStringLiteral("Plan mix"), 1036, 258, 16, Weight::semibold, ink);
    struct Plan {
        const char* label;
        double share;
        QColor colour;
    };
    const Plan kPlans[] = {
        { "Enterprise", 0.46, accent },
        { "Team", 0.32, rgba(0.98, 0.62, 0.35) },
        { "Starter", 0.22, rgba(0.20, 0.74, 0.82) },
    };
    for (int row = 0; row < 3; ++row) {
        const double y = 300 + 66 * row;
        const Plan& plan = kPlans[row];
        text(QString::fromUtf8(plan.label), 1036, y, 13.5, Weight::medium, ink);
        text(QString::number(int(plan.share * 100)) + QLatin1Char('%'), 1196, y, 13.5, Weight::semibold, muted);
        box(QRectF(1036, y + 12, 190, 8), 4, line);
        // Bars are scaled to the largest share, 0.46, which fills the track of 190; 0.32 gives
        // about 132. A larger share would run past the track unless the divisor changes with it.
        box(QRectF(1036, y + 12, plan.share * 190 / 0.46, 8), 4, plan.colour);
    }
}

void DemoDashboardScene::table()
{
    const QRectF card(264, 556, 984, 220);
    box(card, 14, white);
    border(card, 14, line);
    text(QStringLiteral("Recent customers"), 288, 590, 16, Weight::semibold, ink);

    static constexpr double kColumns[] = { 288, 560, 760, 960, 1140 };
    static constexpr const char* kHeaders[] = { "Company", "Plan", "Seats", "MRR", "Status" };
    for (int c = 0; c < 5; ++c)
        text(QString::fromUtf8(kHeaders[c]), kColumns[c], 622, 12, Weight::semibold, muted);

    static constexpr const char* kRows[3][5] = {
        { "Northwind Traders", "Enterprise", "240", "$12,400", "Active" },
        { "Globex Corporation", "Team", "58", "$2,900", "Active" },
        { "Initech", "Team", "31", "$1,550", "Trial" },
    };
    // By 7.4 s four letters, "Nort", have been typed. The first row is then highlighted and the
    // others turn pale but keep their places.
    const bool focused = m_time >= 7.4;
    for (int r = 0; r < 3; ++r) {
        const double y = 656 + 40 * r;
        const bool dimmed = focused && r > 0;
        if (focused && r == 0)
            box(QRectF(276, y - 24, 960, 36), 8, rgba(0.36, 0.30, 0.95, 0.08));
        m_painter.fillRect(QRectF(276, y - 28, 960, 1), line);
        // The fifth column is left out here, as the status is drawn below as a pill.
        for (int c = 0; c < 4; ++c) {
            const QColor colour = dimmed ? line : c == 0 ? ink : muted;
            text(QString::fromUtf8(kRows[r][c]), kColumns[c], y, 13.5, c == 0 ? Weight::semibold : Weight::regular,
                colour);
        }
        const QString status = QString::fromUtf8(kRows[r][4]);
        QColor pill;
        QColor label;
        // Tested before the status, so a dimmed row loses its status colour whichever word it
        // holds.
        if (dimmed) {
            pill = line;
            label = white;
        } else if (status == QLatin1String("Trial")) {
            pill = rgba(0.98, 0.62, 0.35, 0.18);
            label = rgba(0.78, 0.40, 0.10);
        } else {
            pill = rgba(0.10, 0.62, 0.40, 0.14);
            label = green;
        }
        box(QRectF(1140, y - 15, 58, 22), 11, pill);
        text(status, 1150, y + 1, 11.5, Weight::semibold, label);
    }
}

void DemoDashboardScene::rangeMenu()
{
    const double alpha = ramp(m_time, 1.45, 1.6) * (1 - ramp(m_time, 2.1, 2.25));
    // Returning early also spares building and blurring a shadow that could not be seen.
    if (alpha <= 0.01)
        return;
    m_painter.setOpacity(alpha);
    // Same left edge and width as the range button in the header, which ends at y 66, so the menu
    // hangs 6 below it.
    const QRectF panel(930, 72, 150, 132);
    shadow(panel, 10);
    box(panel, 10, white);
    border(panel, 10, line);
    static constexpr const char* kItems[] = { "Last 7 days", "Last 30 days", "Last 90 days", "This year" };
    // The highlight moves from "Last 30 days" to "Last 90 days" at 1.8 s, before the range itself
    // changes at 2.1 s.
    const int highlighted = m_time > 1.8 ? 2 : 1;
    for (int i = 0; i < 4; ++i) {
        const double y = 98 + 30 * i;
        if (i == highlighted)
            box(QRectF(936, y - 19, 138, 26), 6, rgba(0.36, 0.30, 0.95, 0.1));
        text(QString::fromUtf8(kItems[i]), 948, y, 13.5, Weight::regular, ink);
    }
    m_painter.setOpacity(1);
}

void DemoDashboardScene::toast()
{
    const double alpha = ramp(m_time, 4.8, 5.05) * (1 - ramp(m_time, 6.4, 6.6));
    if (alpha <= 0.01)
        return;
    m_painter.setOpacity(alpha);
    // It slides 10 points down into place while it fades in, and back up while it fades out.
    const double top = 84 - 10 * (1 - alpha);
    const QRectF panel(1000, top, 256, 64);
    shadow(panel, 12);
    box(panel, 12, ink);
    // The toast's contents are placed from this line, so they slide with the panel: at an alpha of
    // 0.5 the top is 79 and the middle 111.
    const double middle = top + 32;
    m_painter.setPen(Qt::NoPen);
    m_painter.setBrush(green);
    m_painter.drawEllipse(QRectF(1018, middle - 12, 24, 24));
    text(QStringLiteral("✓"), 1024, middle + 5, 13, Weight::bold, white);
    text(QStringLiteral("Report exported"), 1054, middle - 3, 14, Weight::semibold, white);
    text(QStringLiteral("revenue-q1.pdf · 2.4 MB"), 1054, middle + 15, 12, Weight::regular, rgba(1, 1, 1, 0.65));
    m_painter.setOpacity(1);
}

} // namespace tavrin
