/*
 * Paints a title in capitals directly on the widget. The size hint and the painting use the same
 * font and text, so the room asked for fits the letters drawn.
 */
#include "Controls/SectionHeader.h"

#include "Controls/Look.h"

#include <QPainter>

namespace tavrin {

SectionHeader::SectionHeader(const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
{
    // Painted text is not exposed to screen readers; they get the title in its given case.
    setAccessibleName(title);
}

QFont SectionHeader::font() const
{
    QFont font = lookFont(11, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    return font;
}

QSize SectionHeader::sizeHint() const
{
    const QFontMetrics metrics(font());
    return { metrics.horizontalAdvance(shownText()), metrics.height() };
}

void SectionHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(CaptureStyle::tertiary());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

} // namespace tavrin
