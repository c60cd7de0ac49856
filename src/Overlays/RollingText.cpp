/*
 * Keeps the outgoing and incoming strings while m_roll runs from 0 to 1, and paint mixes them by
 * its current value. A non-empty m_previous is what marks a roll in progress; the animation's end
 * clears it.
 */
#include "Overlays/RollingText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRectF>

namespace tavrin {

namespace {

constexpr int kRollMs = 300;
constexpr double kTravel = 0.7; // how far a character moves, in lines

// The character at index rolls when it differs from the other text's, or the lengths differ.
bool rolls(const QString& text, const QString& other, qsizetype index)
{
    // The length test comes first, which also keeps other.at(index) in range. "0:41" to "0:42"
    // rolls only the last character, "9:59" to "10:00" all of them.
    return text.size() != other.size() || text.at(index) != other.at(index);
}

} // namespace

RollingText::RollingText()
{
    m_roll.setStartValue(0.0);
    m_roll.setEndValue(1.0);
    m_roll.setDuration(kRollMs);
    m_roll.setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(&m_roll, &QVariantAnimation::finished, &m_roll, [this] { m_previous.clear(); });
}

void RollingText::setText(const QString& text)
{
    if (text == m_text)
        return;
    const bool first = m_text.isEmpty() && m_previous.isEmpty();
    m_roll.stop();
    m_previous = m_text;
    m_text = text;
    if (first) {
        m_previous.clear();
        return;
    }
    m_roll.start();
}

void RollingText::paint(QPainter& painter, const QRectF& rect) const
{
    const QFontMetricsF metrics(painter.font());
    const double t = m_previous.isEmpty() ? 1 : m_roll.currentValue().toDouble();
    const double travel = kTravel * metrics.height();
    const double opacity = painter.opacity();
    // One string's characters, those that roll moved by shift and drawn at alpha.
    const auto draw = [&](const QString& text, const QString& other, double shift, double alpha, bool still) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const bool moving = !other.isEmpty() && rolls(text, other, i);
            // The still pass skips rolling characters and the other passes skip still ones, so an
            // unchanged character is drawn once, at full opacity.
            if (moving == still)
                continue;
            const double x = rect.left() + metrics.horizontalAdvance(text.left(i));
            const QRectF cell(
                x, rect.top() + (moving ? shift : 0), metrics.horizontalAdvance(text.at(i)), rect.height());
            painter.setOpacity(opacity * (moving ? alpha : 1));
            painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, QString(text.at(i)));
        }
    };
    draw(m_text, t < 1 ? m_previous : QString(), 0, 1, true);
    if (t < 1) {
        // Halfway, with a line height of 20, travel is 14: the old character sits 7 up and the new
        // one 7 down, both at half opacity.
        draw(m_previous, m_text, -travel * t, 1 - t, false);
        draw(m_text, m_previous, travel * (1 - t), t, false);
    }
    painter.setOpacity(opacity);
}

} // namespace tavrin
