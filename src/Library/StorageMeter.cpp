/*
 * Shows how much of a storage limit is used, as a row of text above a bar. setUsage stores the two
 * figures and schedules a repaint; the texts, the colours and the bar's share are worked out from
 * them on demand, so they cannot disagree.
 */
#include "Library/StorageMeter.h"

#include "Library/LibraryText.h"
#include "Controls/Icons.h"
#include "Controls/Look.h"

#include <QPainter>

#include <algorithm>

namespace tavrin {

namespace {

constexpr int kRowHeight = 18;
constexpr int kBarGap = 6;
constexpr int kBarHeight = 4;

} // namespace

StorageMeter::StorageMeter(QString label, QWidget* parent)
    : QWidget(parent)
    , m_label(std::move(label))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StorageMeter::setUsage(qint64 used, qint64 limit)
{
    if (m_used == used && m_limit == limit)
        return;
    m_used = used;
    m_limit = limit;
    // Built from the members, so it must come after both assignments.
    setAccessibleName(usedText() + QStringLiteral(", ") + limitText());
    update();
}

QString StorageMeter::usedText() const
{
    return m_label + QStringLiteral(" \u00b7 ") + LibraryText::bytes(m_used);
}

QString StorageMeter::limitText() const
{
    return (isOver() ? QStringLiteral("over ") : QString()) + LibraryText::bytes(m_limit);
}

double StorageMeter::fill() const
{
    // Converted before dividing, since whole-number division would turn a partial share into 0.
    // With 150 of 100 used the share is 1.5, cut to 1; a negative use counts as 0.
    const double share = double(std::max<qint64>(m_used, 0)) / double(std::max<qint64>(m_limit, 1));
    return std::min(share, 1.0);
}

QSize StorageMeter::sizeHint() const
{
    return { 228, kRowHeight + kBarGap + kBarHeight };
}

void StorageMeter::paintEvent(QPaintEvent*)
{
    const Palette palette = Palette::current();
    QPainter painter(this);
    QFont font = this->font();
    font.setPixelSize(11);
    painter.setFont(font);
    painter.drawPixmap(0, (kRowHeight - 14) / 2,
        Icons::tinted(QStringLiteral("cylinder.split.1x2"), palette.secondaryText, 14, devicePixelRatioF()));
    // Starts 6 px after the 14 px symbol.
    const QRect text(20, 0, width() - 20, kRowHeight);
    painter.setPen(palette.text);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, usedText());
    painter.setPen(isOver() ? palette.orange : palette.secondaryText);
    painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter, limitText());

    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Measured from the bottom: at the hinted height of 18 + 6 + 4 = 28 the bar starts at 24,
    // which leaves the gap under the text.
    const QRectF bar(0, height() - kBarHeight, width(), kBarHeight);
    QColor track = palette.text;
    track.setAlphaF(0.10);
    painter.setBrush(track);
    painter.drawRoundedRect(bar, kBarHeight / 2.0, kBarHeight / 2.0);
    const QRectF used(bar.topLeft(), QSizeF(bar.width() * fill(), bar.height()));
    if (used.width() > 0) {
        painter.setBrush(isOver() ? palette.orange : palette.accent);
        painter.drawRoundedRect(used, kBarHeight / 2.0, kBarHeight / 2.0);
    }
}

} // namespace tavrin
