#include "Library/StorageMeter.h"

#include "Library/LibraryText.h"
#include "Controls/Icons.h"
#include "Controls/Look.h"

#include <QPainter>

namespace tavrin {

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

QSize StorageMeter::sizeHint() const
{
    return { 228, 18 };
}

void StorageMeter::paintEvent(QPaintEvent*)
{
    const Palette palette = Palette::current();
    QPainter painter(this);
    QFont font = this->font();
    font.setPixelSize(11);
    painter.setFont(font);
    painter.drawPixmap(0, (height() - 14) / 2,
        Icons::tinted(QStringLiteral("cylinder.split.1x2"), palette.secondaryText, 14, devicePixelRatioF()));
    const QRect text = rect().adjusted(20, 0, 0, 0);
    painter.setPen(palette.text);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, usedText());
    painter.setPen(isOver() ? palette.orange : palette.secondaryText);
    painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter, limitText());
}

} // namespace tavrin
