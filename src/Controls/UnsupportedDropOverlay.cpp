/*
 * Measures and paints a message box over an area of a widget, in a compact or a full form. paint()
 * asks rect() for the box, then lays out the symbol and text inside it with the same margins,
 * fonts and strings. The two functions must therefore change together, or the text no longer fits
 * its box. No state is kept between calls, so the caller passes the same arguments to both when it
 * needs the painted bounds.
 */
#include "Controls/UnsupportedDropOverlay.h"

#include "Controls/Icons.h"
#include "Controls/Look.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

constexpr double kRadius = 10;
constexpr double kBorder = 2;
constexpr double kFullMargin = 18;
constexpr double kFullSpacing = 8;
constexpr double kFullSymbol = 30;
constexpr double kCompactSymbol = 14;
constexpr double kCompactGap = 5;
// The compact form keeps its line clear of the dashes.
constexpr double kCompactMarginX = 14;
constexpr double kCompactMarginY = 7;

const QString& hint()
{
    static const QString text = QStringLiteral("Drop a video (MOV, MP4, M4V) or an image (PNG, JPG, HEIC, GIF)");
    return text;
}

// Keeps the widget's font family and other traits and changes size and weight only; the size is
// rounded because setPixelSize() takes whole pixels.
QFont font(const QWidget& widget, double pixels, QFont::Weight weight)
{
    QFont font = widget.font();
    font.setPixelSize(int(std::lround(pixels)));
    font.setWeight(weight);
    return font;
}

QColor faded(QColor colour, double opacity)
{
    colour.setAlphaF(float(opacity));
    return colour;
}

} // namespace

QString UnsupportedDropOverlay::message(const QString& typeName)
{
    return typeName + QStringLiteral(" files can't be imported");
}

QRectF UnsupportedDropOverlay::rect(const QWidget& widget, const QRectF& area, const QString& typeName, bool compact)
{
    QSizeF size;
    if (compact) {
        const QFontMetricsF line(font(widget, 12, QFont::DemiBold));
        size = QSizeF(
            kCompactSymbol + kCompactGap + std::ceil(line.horizontalAdvance(message(typeName))) + 2 * kCompactMarginX,
            std::max(kCompactSymbol, std::ceil(line.height())) + 2 * kCompactMarginY);
    } else {
        const QFontMetricsF main(font(widget, 16, QFont::DemiBold));
        const QFontMetricsF small(font(widget, 12, QFont::Normal));
        const double width = std::max(main.horizontalAdvance(message(typeName)), small.horizontalAdvance(hint()));
        size = QSizeF(std::ceil(width) + 2 * kFullMargin,
            kFullSymbol + main.height() + small.height() + 2 * kFullSpacing + 2 * kFullMargin);
    }
    QRectF shape(QPointF(0, 0), size);
    shape.moveCenter(area.center());
    return shape;
}

void UnsupportedDropOverlay::paint(
    QPainter& painter, const QWidget& widget, const QRectF& area, const QString& typeName, bool compact)
{
    const QColor red = Palette::current().red;
    const QRectF shape = rect(widget, area, typeName, compact);
    // Paired with the restore() at the end, so the caller gets its pen, brush, font and render
    // hints back.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath fill;
    fill.addRoundedRect(shape, kRadius, kRadius);
    painter.fillPath(fill, faded(red, 0.12));
    QPen dashes(faded(red, 0.85), kBorder);
    // Qt counts dash lengths in pen widths, so dividing by the border gives 7 pixels of dash and 5
    // of gap; as 3.5 and 2.5 they scale back up with the 2-pixel pen.
    dashes.setDashPattern({ 7 / kBorder, 5 / kBorder });
    painter.setPen(dashes);
    painter.setBrush(Qt::NoBrush);
    const double half = kBorder / 2;
    // The pen is centred on its path, so moving in by half the border keeps the stroke inside the
    // shape; the radius shrinks from 10 to 9 to keep the corners concentric.
    painter.drawRoundedRect(shape.adjusted(half, half, -half, -half), kRadius - half, kRadius - half);

    const double ratio = painter.device()->devicePixelRatioF();
    const QString line = message(typeName);
    if (compact) {
        const QFont lineFont = font(widget, 12, QFont::DemiBold);
        const QRectF content = shape.adjusted(kCompactMarginX, kCompactMarginY, -kCompactMarginX, -kCompactMarginY);
        const QPixmap symbol = Icons::tinted(QStringLiteral("nosign"), Qt::white, int(kCompactSymbol), ratio);
        painter.drawPixmap(QPointF(content.left(), content.center().y() - kCompactSymbol / 2), symbol);
        painter.setFont(lineFont);
        painter.setPen(Qt::white);
        // The text starts 19 pixels into the content, past the symbol and its gap, which is the
        // room rect() added for them.
        painter.drawText(content.adjusted(kCompactSymbol + kCompactGap, 0, 0, 0),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
    } else {
        const QFont mainFont = font(widget, 16, QFont::DemiBold);
        const QFont smallFont = font(widget, 12, QFont::Normal);
        const QRectF content = shape.adjusted(kFullMargin, kFullMargin, -kFullMargin, -kFullMargin);
        const QPixmap symbol = Icons::tinted(QStringLiteral("nosign"), red, int(kFullSymbol), ratio);
        painter.drawPixmap(QPointF(content.center().x() - kFullSymbol / 2, content.top()), symbol);
        // y runs down the column: 38 below the content's top for the main line, then that line's
        // height plus 8 for the hint, which ends at the content's bottom edge.
        double y = content.top() + kFullSymbol + kFullSpacing;
        const double mainHeight = QFontMetricsF(mainFont).height();
        painter.setFont(mainFont);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(content.left(), y, content.width(), mainHeight), Qt::AlignCenter, line);
        y += mainHeight + kFullSpacing;
        painter.setFont(smallFont);
        painter.setPen(faded(Qt::white, 0.7));
        painter.drawText(
            QRectF(content.left(), y, content.width(), QFontMetricsF(smallFont).height()), Qt::AlignCenter, hint());
    }
    painter.restore();
}

} // namespace tavrin
