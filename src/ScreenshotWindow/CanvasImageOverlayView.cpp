/*
 * Carries Qt's widget events to the overlay model and its state back to the screen, holding no
 * picture state itself. A left press asks the model whether it takes it; that answer decides
 * whether later moves feed the gesture or only set the hover cursor, and whether the release
 * reaches the model. Each change signal from the model schedules a repaint.
 */
#include "ScreenshotWindow/CanvasImageOverlayView.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace tavrin {

CanvasImageOverlayView::CanvasImageOverlayView(CanvasImageOverlay* model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setAttribute(Qt::WA_NoSystemBackground);
    // Without tracking, Qt sends moves only while a button is down, and the hover cursor would not
    // follow the pointer.
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("Images"));
    if (parent) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
    // Qt delays the resize event of a hidden widget until it is shown, so the model gets its size
    // here directly.
    m_model->setSize(size());
    connect(m_model, &CanvasImageOverlay::changed, this, qOverload<>(&QWidget::update));
}

CanvasImageOverlayView::~CanvasImageOverlayView()
{
    // The model outlives this widget, so a drag left open would keep the controller's placement
    // held.
    m_model->cancelDrag();
}

bool CanvasImageOverlayView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString text = m_model->toolTip(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        // Handled even when the text is empty, so the event does not travel on to the parent.
        return true;
    }
    return QWidget::event(event);
}

bool CanvasImageOverlayView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void CanvasImageOverlayView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_model->setSize(size());
}

void CanvasImageOverlayView::hideEvent(QHideEvent* event)
{
    // A drag cut short by hiding never gets its release.
    m_model->cancelDrag();
    // Later moves then count as hovering, and a late release is ignored.
    m_pressTaken = false;
    QWidget::hideEvent(event);
}

void CanvasImageOverlayView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_model->paint(painter);
}

void CanvasImageOverlayView::mousePressEvent(QMouseEvent* event)
{
    m_pressTaken = event->button() == Qt::LeftButton && m_model->press(event->position());
    if (!m_pressTaken)
        event->ignore();
}

void CanvasImageOverlayView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressTaken) {
        updateCursor(event->position());
        event->ignore();
        return;
    }
    // The pointer keeps its shape through a drag, wherever the pointer goes.
    m_model->move(event->position());
}

void CanvasImageOverlayView::mouseReleaseEvent(QMouseEvent* event)
{
    // Letting go of another button leaves a left-button drag running.
    if (!m_pressTaken || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressTaken = false;
    m_model->release(event->position());
}

void CanvasImageOverlayView::leaveEvent(QEvent* event)
{
    unsetCursor();
    QWidget::leaveEvent(event);
}

void CanvasImageOverlayView::updateCursor(QPointF point)
{
    if (const std::optional<Qt::CursorShape> shape = m_model->cursor(point))
        setCursor(*shape);
    else
        unsetCursor();
}

} // namespace tavrin
