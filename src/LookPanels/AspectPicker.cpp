/*
 * Draws a row of equal tiles and turns clicks and tooltips on them into presets. tileRect() is the
 * one source of geometry: painting uses it directly, and the mouse and tooltip handlers reach it
 * through tileAt(). A click only emits chosen; the highlight moves when the owner answers with
 * setAspect(). The tile index is cast to the preset, so the order of the enumerators is the order
 * on screen.
 */
#include "LookPanels/AspectPicker.h"

#include "Controls/Look.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>

namespace tavrin {

namespace {
constexpr double kTileSpacing = 4;
constexpr double kPad = 5; // above the box, between box and label, below the label
constexpr double kLabelSize = 9.5;

// Needs an index from 0 to kTileCount - 1, and presets numbered from 0 in tile order.
AspectPreset presetAt(int index)
{
    return AspectPreset(index);
}

QFont labelFont(bool current)
{
    return lookFont(kLabelSize, current ? QFont::DemiBold : QFont::Normal);
}
} // namespace

AspectPicker::AspectPicker(QWidget* parent)
    : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Aspect"));
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Shows the value without emitting chosen, so an owner can call it from its own handler for that
// signal without a loop.
void AspectPicker::setAspect(AspectPreset aspect)
{
    if (aspect == m_aspect)
        return;
    m_aspect = aspect;
    update();
}

void AspectPicker::setOriginalRatio(double ratio)
{
    if (ratio == m_originalRatio)
        return;
    m_originalRatio = ratio;
    update();
}

// Fits the shape into the box. For the original ratio the width is filled first: 16:9 gives 34 /
// 1.778 = 19.125 high, which fits. A 9:16 recording would need 60.4, so the height is held at 26
// and the width becomes 14.625. The fixed heights below follow the same rule, such as 34 / (4/3) =
// 25.5 for classic.
QSizeF AspectPicker::thumbnailSize(AspectPreset preset, double originalRatio)
{
    double ratio = 1;
    double height = kBoxHeight;
    switch (preset) {
    case AspectPreset::original:
        ratio = originalRatio;
        // A sliver of a ratio is not divided by: it stays box-high.
        height = (ratio <= 0.01 || kBoxWidth / ratio > kBoxHeight) ? kBoxHeight : kBoxWidth / ratio;
        break;
    case AspectPreset::wide:
        ratio = 16.0 / 9.0;
        height = 19.125;
        break;
    case AspectPreset::vertical:
        ratio = 0.5625;
        height = 26;
        break;
    case AspectPreset::square:
        ratio = 1;
        height = 26;
        break;
    case AspectPreset::classic:
        ratio = 4.0 / 3.0;
        height = 25.5;
        break;
    }
    // Caps both sides, so neither rounding nor an extreme ratio can push the shape out of its box.
    return { std::min(height * ratio, kBoxWidth), std::min(height, kBoxHeight) };
}

QString AspectPicker::label(AspectPreset preset)
{
    switch (preset) {
    case AspectPreset::original:
        return QStringLiteral("Original");
    case AspectPreset::wide:
        return QStringLiteral("16:9");
    case AspectPreset::vertical:
        return QStringLiteral("9:16");
    case AspectPreset::square:
        return QStringLiteral("1:1");
    case AspectPreset::classic:
        return QStringLiteral("4:3");
    }
    return {};
}

QString AspectPicker::toolTip(AspectPreset preset)
{
    switch (preset) {
    case AspectPreset::original:
        return QStringLiteral("The recording's own shape, whatever that is");
    case AspectPreset::wide:
        return QStringLiteral("16:9 — YouTube, a landscape screen");
    case AspectPreset::vertical:
        return QStringLiteral("9:16 — a phone held upright");
    case AspectPreset::square:
        return QStringLiteral("1:1 — a square post");
    case AspectPreset::classic:
        return QStringLiteral("4:3 — the older screen shape");
    }
    return {};
}

// Shares the width left after the gaps. At 226 wide, (226 - 4 * 4) / 5 gives tiles of 42, and tile
// 2 starts at 2 * (42 + 4) = 92. The tiles take the widget's full height.
QRectF AspectPicker::tileRect(int index) const
{
    const double width = (double(this->width()) - kTileSpacing * (kTileCount - 1)) / kTileCount;
    return { index * (width + kTileSpacing), 0, width, double(height()) };
}

QSize AspectPicker::sizeHint() const
{
    // Measured with the heavier font of the current tile, whichever tile is current, so the hint
    // does not change with the choice.
    const int labelHeight = QFontMetrics(labelFont(true)).height();
    return { int(kTileCount * (kBoxWidth + 8) + kTileSpacing * (kTileCount - 1)),
        int(kPad + kBoxHeight + kPad + labelHeight + kPad) };
}

QSize AspectPicker::minimumSizeHint() const
{
    // Drops the 8 of side room per tile but keeps the full box width: 5 * 34 + 16 = 186, against
    // 226 for the size hint.
    return { int(kTileCount * kBoxWidth + kTileSpacing * (kTileCount - 1)), sizeHint().height() };
}

// Gives -1 for a point in a gap or outside the widget, so callers must check before casting to a
// preset.
int AspectPicker::tileAt(QPointF point) const
{
    for (int i = 0; i < kTileCount; ++i) {
        if (tileRect(i).contains(point))
            return i;
    }
    return -1;
}

void AspectPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Palette palette = Palette::current();
    for (int i = 0; i < kTileCount; ++i) {
        const AspectPreset preset = presetAt(i);
        const bool current = preset == m_aspect;
        const QRectF tile = tileRect(i);
        if (current) {
            QColor fill = palette.accent;
            fill.setAlphaF(0.12f);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRoundedRect(tile, 7, 7);
        }
        const QSizeF shape = thumbnailSize(preset, m_originalRatio);
        // The shapes share one centre line, 5 + 13 = 18 below the tile's top, whatever their
        // height. The labels can then all start at 36.
        const QPointF boxCentre(tile.center().x(), tile.top() + kPad + kBoxHeight / 2);
        QColor shapeFill = current ? palette.accent : palette.secondaryText;
        shapeFill.setAlphaF(current ? 0.85f : 0.35f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(shapeFill);
        painter.drawRoundedRect(
            QRectF(QPointF(boxCentre.x() - shape.width() / 2, boxCentre.y() - shape.height() / 2), shape), 2.5, 2.5);
        painter.setFont(labelFont(current));
        painter.setPen(current ? palette.accent : palette.secondaryText);
        const QRectF labelRect(
            tile.left(), tile.top() + kPad + kBoxHeight + kPad, tile.width(), QFontMetricsF(painter.font()).height());
        painter.drawText(labelRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip, label(preset));
    }
}

void AspectPicker::mousePressEvent(QMouseEvent* event)
{
    // Taken, so the release that chooses comes here.
    event->setAccepted(event->button() == Qt::LeftButton);
}

// The tile under the release counts, not the one pressed: dragging from one tile to another picks
// the second, and releasing outside the row picks nothing.
void AspectPicker::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int index = tileAt(event->position());
    if (index >= 0)
        emit chosen(presetAt(index));
}

bool AspectPicker::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = tileAt(help->pos());
        if (index >= 0)
            QToolTip::showText(help->globalPos(), toolTip(presetAt(index)), this);
        else
            QToolTip::hideText();
        // Handled here even between tiles, where an open tip is hidden, so QWidget's default
        // tooltip handling never runs.
        return true;
    }
    return QWidget::event(event);
}

} // namespace tavrin
