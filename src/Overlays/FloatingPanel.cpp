#include "Overlays/FloatingPanel.h"

#include "Platform/X11/ShellHints.h"
#include "Shell/Look.h"

#include <QMouseEvent>
#include <QPainter>

namespace tavrin::FloatingPanel {

bool compositing()
{
    const bool runs = compositingManagerRuns();
    Glass::setCompositing(runs);
    return runs;
}

void prepare(QWidget* panel)
{
    panel->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
        | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint);
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    const bool translucent = compositing();
    panel->setAttribute(Qt::WA_TranslucentBackground, translucent);
    panel->setAttribute(Qt::WA_NoSystemBackground, translucent);
}

void cutTo(QWidget* panel, const QRegion& shape)
{
    if (!compositing())
        panel->setMask(shape);
}

void clear(QPainter& painter, const QRect& rect)
{
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect, Qt::transparent);
    painter.restore();
}

void BackgroundDrag::press(QWidget* panel, QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_offset = event->globalPosition().toPoint() - panel->pos();
}

void BackgroundDrag::move(QWidget* panel, QMouseEvent* event)
{
    if (m_offset && (event->buttons() & Qt::LeftButton))
        panel->move(event->globalPosition().toPoint() - *m_offset);
}

} // namespace tavrin::FloatingPanel
