/*
 * Gives overlay panels their common window setup, shape, stacking and dragging. prepare() marks a
 * panel with a property, by which raiseAll() finds it again among the top-level windows.
 */
#include "Overlays/FloatingPanel.h"

#include "Controls/Look.h"
#include "Platform/X11/ShellHints.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace tavrin::FloatingPanel {

namespace {

constexpr const char* kPanelProperty = "tavrinFloatingPanel";

} // namespace

// Asks anew on each call and passes the answer on to Glass, so both go by the same state.
bool compositing()
{
    const bool runs = compositingManagerRuns();
    Glass::setCompositing(runs);
    return runs;
}

// Call before showing the panel, as setWindowFlags() hides a visible widget.
void prepare(QWidget* panel)
{
    // Bypassing the window manager keeps the panels above the shade, which bypasses it too: a window manager
    // stacks the windows it manages beneath those that bypass it.
    panel->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
        | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint | Qt::X11BypassWindowManagerHint);
    panel->setProperty(kPanelProperty, true);
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    const bool translucent = compositing();
    panel->setAttribute(Qt::WA_TranslucentBackground, translucent);
    panel->setAttribute(Qt::WA_NoSystemBackground, translucent);
}

void cutTo(QWidget* panel, const QRegion& shape)
{
    // With compositing, transparent pixels shape the panel and no mask is needed.
    if (!compositing())
        panel->setMask(shape);
}

void raiseAll()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->property(kPanelProperty).toBool())
            widget->raise();
}

void clear(QPainter& painter, const QRect& rect)
{
    painter.save();
    // Source mode replaces the pixels; blending a transparent colour over them would change
    // nothing.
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
