/*
 * Paints a scroll bar from a cached image of its groove, with the style drawing the remaining
 * parts on top. The hover and mouse handlers work out which part is hovered or pressed and whether
 * the pointer has left the pressed part, then pass the event to QScrollBar, which does the
 * scrolling. Painting turns that shared state into style options and compares it with the key of
 * the cached groove, so scrolling alone reuses the image, while a change of pressed or hovered
 * part draws it again.
 */
#include "Controls/GrooveCachedScrollBar.h"

#include <QHoverEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSlider>

#include <algorithm>

namespace tavrin {

namespace {

// The two arrows as one mask; each sub-control is a single bit, so a bitwise and tells whether a
// part is one of them.
constexpr int kLineControls = QStyle::SC_ScrollBarAddLine | QStyle::SC_ScrollBarSubLine;

bool isPage(QStyle::SubControl control)
{
    return control == QStyle::SC_ScrollBarAddPage || control == QStyle::SC_ScrollBarSubPage;
}

} // namespace

GrooveCachedScrollBar::GrooveCachedScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent)
{
}

QStyle::SubControl GrooveCachedScrollBar::controlAt(const QStyleOptionSlider& option, QPoint point) const
{
    return style()->hitTestComplexControl(QStyle::CC_ScrollBar, &option, point, this);
}

bool GrooveCachedScrollBar::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove: {
        QStyleOptionSlider option;
        initStyleOption(&option);
        // The hit test is asked about the whole bar, not just the parts the option happens to
        // name.
        option.subControls = QStyle::SC_All;
        // Set before QScrollBar handles the event, so a repaint it causes already sees the new
        // part.
        m_hovered = controlAt(option, static_cast<QHoverEvent*>(event)->position().toPoint());
        break;
    }
    default:
        break;
    }
    return QScrollBar::event(event);
}

// The three mouse handlers settle the pressed part before QScrollBar's own, which repaint at once.
void GrooveCachedScrollBar::mousePressEvent(QMouseEvent* event)
{
    // A repeat still running belongs to an earlier press, which this one ends.
    if (repeatAction() != SliderNoAction)
        m_pressed = QStyle::SC_None;
    QStyleOptionSlider option;
    initStyleOption(&option);
    const bool middleJumps = style()->styleHint(QStyle::SH_ScrollBar_MiddleClickAbsolutePosition, nullptr, this);
    const bool middle = event->button() == Qt::MiddleButton;
    const bool left = event->button() == Qt::LeftButton;
    // The buttons held include the one just pressed. With the left held and the right pressed,
    // taking away the right leaves the left, so the press is ignored; so is one on a bar with an
    // empty range.
    if (minimum() != maximum() && !(event->buttons() & ~event->button()) && (left || (middleJumps && middle))) {
        m_pressed = controlAt(option, event->position().toPoint());
        m_pointerOutsidePressed = false;
        const bool leftJumps = style()->styleHint(QStyle::SH_ScrollBar_LeftClickAbsolutePosition, &option, this);
        // Where the style makes such a click jump, the handle comes to the pointer, so the handle
        // counts as pressed rather than the page area.
        if (isPage(m_pressed) && ((middleJumps && middle) || (leftJumps && left)))
            m_pressed = QStyle::SC_ScrollBarSlider;
    }
    QScrollBar::mousePressEvent(event);
}

void GrooveCachedScrollBar::mouseReleaseEvent(QMouseEvent* event)
{
    // The press lasts until the last button is up.
    if (m_pressed != QStyle::SC_None && !(event->buttons() & ~event->button()))
        m_pressed = QStyle::SC_None;
    QScrollBar::mouseReleaseEvent(event);
}

void GrooveCachedScrollBar::mouseMoveEvent(QMouseEvent* event)
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const bool held = event->buttons() & Qt::LeftButton
        || (event->buttons() & Qt::MiddleButton
            && style()->styleHint(QStyle::SH_ScrollBar_MiddleClickAbsolutePosition, &option, this));
    // A dragged handle stays pressed wherever the pointer goes, and so does a part whose style
    // keeps scrolling after the pointer has left it.
    if (m_pressed != QStyle::SC_None && held && m_pressed != QStyle::SC_ScrollBarSlider
        && !style()->styleHint(QStyle::SH_ScrollBar_ScrollWhenPointerLeavesControl, &option, this)) {
        const QPoint point = event->position().toPoint();
        bool rolled = false;
        if (style()->styleHint(QStyle::SH_ScrollBar_RollBetweenButtons, &option, this) && m_pressed & kLineControls) {
            const QStyle::SubControl now = controlAt(option, point);
            if (now == m_pressed && !m_pointerOutsidePressed) {
                // Still on the same arrow: nothing changes, and the rectangle test below is
                // skipped.
                rolled = true;
            } else if (now & kLineControls) {
                // The pointer rolled onto the other arrow, which takes over the press, or came
                // back to the same one.
                m_pointerOutsidePressed = false;
                m_pressed = now;
                rolled = true;
            }
        }
        if (!rolled) {
            const QRect pressed = style()->subControlRect(QStyle::CC_ScrollBar, &option, m_pressed, this);
            // Flips the flag when it disagrees with the pointer: inside while marked outside, or
            // outside while marked inside. Afterwards it is the opposite of "contains".
            if (pressed.contains(point) == m_pointerOutsidePressed)
                m_pointerOutsidePressed = !m_pointerOutsidePressed;
        }
    }
    QScrollBar::mouseMoveEvent(event);
}

void GrooveCachedScrollBar::hideEvent(QHideEvent* event)
{
    // A bar hidden during a press may not get its release, and would come back looking pressed.
    m_pressed = QStyle::SC_None;
    QScrollBar::hideEvent(event);
}

void GrooveCachedScrollBar::paintEvent(QPaintEvent*)
{
    // The option QScrollBar paints with.
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_All;
    if (m_pressed != QStyle::SC_None) {
        option.activeSubControls = m_pressed;
        // With the pointer dragged off, the part stays active but is no longer drawn sunken.
        if (!m_pointerOutsidePressed)
            option.state |= QStyle::State_Sunken;
    } else {
        option.activeSubControls = m_hovered;
    }

    const qreal ratio = devicePixelRatioF();
    // The image is sized in device pixels: a 14 by 600 bar at a ratio of 1.5 needs 21 by 900.
    const QSize pixels = (QSizeF(option.rect.size()) * ratio).toSize();
    const qint64 key[4] = { qint64(quintptr(style())), option.palette.cacheKey(), qint64(option.state),
        qint64(option.activeSubControls) };
    if (m_groove.size() != pixels || m_groove.devicePixelRatio() != ratio || !std::equal(key, key + 4, m_grooveKey)) {
        m_groove = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        // Set before the painter opens, so the style draws in the bar's logical coordinates.
        m_groove.setDevicePixelRatio(ratio);
        // A new QImage holds undefined pixels, which would show wherever the style leaves the
        // groove unpainted.
        m_groove.fill(Qt::transparent);
        QPainter groove(&m_groove);
        QStyleOptionSlider grooveOnly = option;
        // The image starts at its own origin; the offset of the bar's rectangle is applied when
        // the image is copied.
        grooveOnly.rect.moveTopLeft(QPoint());
        grooveOnly.subControls = QStyle::SC_ScrollBarGroove;
        style()->drawComplexControl(QStyle::CC_ScrollBar, &grooveOnly, &groove, this);
        std::copy(key, key + 4, m_grooveKey);
        ++m_grooveDraws;
    }
    QPainter painter(this);
    painter.drawImage(option.rect.topLeft(), m_groove);
    // Without this the style would fill the groove again over the copy, losing the saving.
    option.subControls &= ~QStyle::SC_ScrollBarGroove;
    style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
}

} // namespace tavrin
