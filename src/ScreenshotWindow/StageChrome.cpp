/*
 * Measures and paints what surrounds the canvas, on a painter the caller supplies; all that is
 * kept between calls is the list of hint bar forms. Capsules, key labels and the bar are measured
 * by the functions and fonts their painting uses, so a size asked for beforehand matches what is
 * painted, provided the same stage or strip and text are passed. The public functions that change
 * the painter's state save it first and restore it at the end.
 */
#include "ScreenshotWindow/StageChrome.h"

#include "Controls/Icons.h"
#include "Controls/Look.h"
#include "Support/PlainText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <variant>
#include <vector>

namespace tavrin::StageChrome {

namespace {

constexpr double kHintBarSpacing = 6;
constexpr double kHintBarSymbol = 14;
constexpr double kHintBarMargin = 12; // the least room left on either side of the bar's hints

QColor grey(double level)
{
    return QColor::fromRgbF(float(level), float(level), float(level), 1);
}

QFont barFont()
{
    return lookFont(12);
}

QFont keyCapFont()
{
    return lookFont(10.5, QFont::DemiBold);
}

QFont captionFont()
{
    return lookFont(12, QFont::Medium);
}

QFont noticeFont()
{
    return lookFont(12, QFont::DemiBold);
}

// Leaves its pen and brush set on the painter, so callers save around it and set a pen again
// before drawing text.
void paintCapsule(QPainter& painter, const QRectF& rect, const QColor& fill)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);
}

// A capsule of text with the given padding, its top centre at `top`.
QRectF capsuleAt(QPointF top, const QFont& font, const QString& text, double padX, double padY)
{
    const QFontMetricsF metrics(font);
    const QSizeF size(metrics.horizontalAdvance(text) + 2 * padX, metrics.height() + 2 * padY);
    return { top.x() - size.width() / 2, top.y(), size.width(), size.height() };
}

struct KeyCap {
    QString text;
};
struct Symbol { };
using BarItem = std::variant<QString, KeyCap, Symbol>;

// paintHintBar advances by these widths, so they have to match what it paints for each kind of
// item, or the bar goes off centre and its gaps become uneven.
double itemWidth(const BarItem& item)
{
    if (std::holds_alternative<Symbol>(item))
        return kHintBarSymbol;
    if (const auto* cap = std::get_if<KeyCap>(&item))
        return keyCapSize(cap->text).width();
    return QFontMetricsF(barFont()).horizontalAdvance(std::get<QString>(item));
}

double itemsWidth(const std::vector<BarItem>& items)
{
    // Five items have four gaps, 4 * 6 = 24 points. The list must not be empty: size() is
    // unsigned, and 0 - 1 would wrap round to a huge number.
    double total = kHintBarSpacing * double(items.size() - 1);
    for (const BarItem& item : items)
        total += itemWidth(item);
    return total;
}

// The longest of the bar's forms that fits a strip that wide with a margin on either side: the whole sentence, then
// the last clause shortened, then without it (the stage's empty state says it too), then without the symbol; the
// shortest where none fits.
const std::vector<BarItem>& hintBarItems(double stripWidth)
{
    // Built on the first call and kept, which is what lets the function return a reference into
    // it. The loop below takes the first form that fits, so the longer ones have to come first.
    static const std::vector<std::vector<BarItem>> forms = [] {
        const std::vector<BarItem> keys {
            QStringLiteral("Capture an area"),
            KeyCap { QStringLiteral("Ctrl+A") },
            QStringLiteral("· paste"),
            KeyCap { QStringLiteral("Ctrl+V") },
        };
        std::vector<BarItem> symbolAndKeys { Symbol {} };
        symbolAndKeys.insert(symbolAndKeys.end(), keys.begin(), keys.end());
        std::vector<BarItem> whole = symbolAndKeys;
        whole.push_back(QStringLiteral("· or drop images to add them to the canvas"));
        std::vector<BarItem> shortened = symbolAndKeys;
        shortened.push_back(QStringLiteral("· or drop images"));
        return std::vector<std::vector<BarItem>> { whole, shortened, symbolAndKeys, keys };
    }();
    // A strip 400 wide takes the first form that is at most 400 - 24 = 376 wide.
    for (const std::vector<BarItem>& form : forms)
        if (itemsWidth(form) <= stripWidth - 2 * kHintBarMargin)
            return form;
    return forms.back();
}

} // namespace

QColor backdropColour()
{
    const QColor under = Palette::current().background;
    // Black at 92 % leaves 8 % of the colour under it: a channel of 255 becomes 20.4, rounded to
    // 20, and one of 30 becomes 2.
    const auto mix = [](int channel) { return int(std::lround(channel * 0.08)); };
    return QColor(mix(under.red()), mix(under.green()), mix(under.blue()));
}

void paintBackdrop(QPainter& painter, const QRectF& stage)
{
    painter.fillRect(stage, backdropColour());
}

void paintCheckerboard(QPainter& painter, const QRectF& frame)
{
    if (frame.isEmpty())
        return;
    painter.save();
    // Cuts off the squares that reach past the frame. It replaces a clip the painter already had,
    // which restore brings back.
    painter.setClipRect(frame);
    painter.fillRect(frame, grey(0.85));
    // Rounded up so that a part of a square is covered too: a frame 25 high takes 3 rows, the last
    // showing 5 points.
    const int rows = int(std::ceil(frame.height() / kCheckerCell));
    const int columns = int(std::ceil(frame.width() / kCheckerCell));
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            if ((row + column) % 2 == 0)
                painter.fillRect(QRectF(frame.left() + kCheckerCell * column, frame.top() + kCheckerCell * row,
                                     kCheckerCell, kCheckerCell),
                    grey(0.7));
        }
    }
    painter.restore();
}

double hintBarWidth(double stripWidth)
{
    return itemsWidth(hintBarItems(stripWidth));
}

QSizeF keyCapSize(const QString& text)
{
    const QFontMetricsF metrics(keyCapFont());
    // Leaves 4 points on either side of the centred text and 1 above and below: a text 30 wide
    // gets a label 38 wide.
    return { metrics.horizontalAdvance(text) + 8, metrics.height() + 2 };
}

void paintKeyCap(QPainter& painter, const QRectF& rect, const QString& text)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(CaptureStyle::white(0.35), 1));
    painter.setBrush(Qt::NoBrush);
    // A 1-point pen runs half on each side of its path, so the path lies half a point in to keep
    // the outline within the measured size.
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    painter.setFont(keyCapFont());
    painter.setPen(CaptureStyle::white(0.55));
    painter.drawText(rect, Qt::AlignCenter, text);
    painter.restore();
}

void paintHintBar(QPainter& painter, const QRectF& strip)
{
    const std::vector<BarItem>& items = hintBarItems(strip.width());
    const double total = itemsWidth(items);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setFont(barFont());
    const double middle = strip.center().y();
    // Hints 300 wide in a strip of 400 start 50 in. Hints wider than the strip, possible only with
    // the shortest form, stick out equally at both ends.
    double x = strip.center().x() - total / 2;
    for (const BarItem& item : items) {
        const double width = itemWidth(item);
        if (std::holds_alternative<Symbol>(item)) {
            const QRectF rect(x, middle - kHintBarSymbol / 2, kHintBarSymbol, kHintBarSymbol);
            painter.drawPixmap(rect.topLeft(),
                Icons::tinted(QStringLiteral("photo.badge.plus"), CaptureStyle::white(0.55), int(kHintBarSymbol),
                    painter.device()->devicePixelRatioF()));
        } else if (const auto* cap = std::get_if<KeyCap>(&item)) {
            const QSizeF size = keyCapSize(cap->text);
            paintKeyCap(painter, QRectF(x, middle - size.height() / 2, size.width(), size.height()), cap->text);
        } else {
            painter.setPen(CaptureStyle::white(0.55));
            // The extra point keeps rounding from cutting off the end of the text; the advance to
            // the next item leaves it out.
            painter.drawText(QRectF(x, strip.top(), width + 1, strip.height()), Qt::AlignLeft | Qt::AlignVCenter,
                std::get<QString>(item));
        }
        x += width + kHintBarSpacing;
    }
    painter.restore();
}

QRectF hintCapsuleRect(const QRectF& canvasStage, const QString& text)
{
    return capsuleAt(QPointF(canvasStage.center().x(), canvasStage.top() + 10), captionFont(), text, 10, 5);
}

void paintHintCapsule(QPainter& painter, const QRectF& canvasStage, const QString& text)
{
    const QRectF rect = hintCapsuleRect(canvasStage, text);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintCapsule(painter, rect, CaptureStyle::black(0.65));
    painter.setFont(captionFont());
    painter.setPen(Qt::white);
    painter.drawText(rect, Qt::AlignCenter, text);
    painter.restore();
}

QString noticeText(const QRectF& stage, const QString& text)
{
    // 12 points of padding inside the capsule each side and as much outside it, to the stage's edges.
    const double room = std::max(stage.width() - 4 * 12, 0.0);
    return QFontMetricsF(noticeFont()).elidedText(PlainText::oneLine(text), Qt::ElideMiddle, room);
}

// Shortens the text itself, as paintNotice does when drawing, so callers pass the whole text to
// both.
QRectF noticeRect(const QRectF& stage, const QString& text)
{
    return capsuleAt(QPointF(stage.center().x(), stage.top() + 12), noticeFont(), noticeText(stage, text), 12, 6);
}

void paintNotice(QPainter& painter, const QRectF& stage, const QString& text, double opacity)
{
    if (opacity <= 0)
        return;
    const QRectF rect = noticeRect(stage, text);
    painter.save();
    // Multiplied into the opacity the painter already has, so an outer fade still counts: 0.5
    // within 0.5 paints at 0.25.
    painter.setOpacity(painter.opacity() * std::min(opacity, 1.0));
    painter.setRenderHint(QPainter::Antialiasing);
    paintCapsule(painter, rect, CaptureStyle::black(0.75));
    painter.setFont(noticeFont());
    painter.setPen(Qt::white);
    painter.drawText(rect, Qt::AlignCenter, noticeText(stage, text));
    painter.restore();
}

void paintDropOutline(QPainter& painter, const QRectF& stage)
{
    // Stroked inside its edge: the 3-point line's outer side lies 6 points in.
    const QRectF outline = stage.adjusted(6 + 1.5, 6 + 1.5, -6 - 1.5, -6 - 1.5);
    // The insets take 7.5 points off each edge, so a stage 15 or less wide or high gets no
    // outline.
    if (outline.width() <= 0 || outline.height() <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Palette::current().accent, 3));
    painter.setBrush(Qt::NoBrush);
    // This is the radius along the middle of the line; its outer edge, 1.5 points further out, is
    // rounded by 8.
    painter.drawRoundedRect(outline, 8 - 1.5, 8 - 1.5);
    painter.restore();
}

} // namespace StageChrome
