/*
 * Keeps a pane at full width inside a holder whose own width changes, so a narrow holder clips the
 * pane instead of squeezing it. Both place() and the animation go through stand(), which fixes the
 * holder's width; shownWidth() reads that width back, and the next slide starts from it.
 */
#include "Controls/SlidingPane.h"

#include <QEasingCurve>
#include <QResizeEvent>
#include <QVariantAnimation>

namespace tavrin {

SlidingPane::SlidingPane(QWidget* pane, int width, QWidget* parent)
    : QWidget(parent)
    , m_pane(pane)
    , m_width(width)
{
    m_pane->setParent(this);
    m_pane->setFixedWidth(width);
    m_slide = new QVariantAnimation(this);
    m_slide->setDuration(kSlideMilliseconds);
    QEasingCurve easeInOut(QEasingCurve::BezierSpline);
    easeInOut.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    m_slide->setEasingCurve(easeInOut);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { stand(value.toDouble()); });
    connect(m_slide, &QVariantAnimation::finished, this, [this] {
        // Only a slide that ran to 0 hides anything. Stopping a slide midway does not emit
        // finished, so a reversed slide out never gets here.
        if (m_slide->endValue().toDouble() > 0)
            return;
        m_pane->hide();
        hide();
        emit slidOut();
    });
}

void SlidingPane::place(bool shown)
{
    m_slide->stop();
    stand(shown ? 1 : 0);
    m_pane->setVisible(shown);
    setVisible(shown);
}

void SlidingPane::slide(bool shown)
{
    // A slide may begin midway: 90 shown of 240 starts at 0.375, and still takes the full
    // duration.
    const double from = double(shownWidth()) / m_width;
    const double to = shown ? 1 : 0;
    if (!isSliding() && from == to)
        return;
    m_slide->stop();
    if (shown) {
        show();
        m_pane->show();
    }
    m_slide->setStartValue(from);
    m_slide->setEndValue(to);
    m_slide->start();
}

bool SlidingPane::isSliding() const
{
    return m_slide->state() == QAbstractAnimation::Running;
}

int SlidingPane::shownWidth() const
{
    return isHidden() ? 0 : minimumWidth();
}

void SlidingPane::stand(double fraction)
{
    const int width = qRound(fraction * m_width);
    // Frames that round to the same width emit nothing. Both bounds are compared because a new
    // widget's minimum is already 0 while its maximum is not, and place(false) must still fix it.
    if (width == minimumWidth() && width == maximumWidth())
        return;
    setFixedWidth(width);
    emit shownWidthChanged(width);
}

void SlidingPane::resizeEvent(QResizeEvent* event)
{
    // The pane's right edge stays on the holder's.
    m_pane->setGeometry(width() - m_width, 0, m_width, height());
    QWidget::resizeEvent(event);
}

} // namespace tavrin
