/*
 * Lets the user point at a window and pick it, on one screen. Moves update hovered, a press
 * reports the window through onChoose, and paintEvent() draws both states over the shade. chosen
 * is only read here: the owner sets it and must then call update() for it to show. Hit tests use
 * global coordinates, painting uses the view's own, and localRect() joins the two.
 */
#include "Overlays/WindowPickerView.h"

#include "Controls/Look.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

namespace tavrin {

WindowPickerView::WindowPickerView(SelectionAction action, uint32_t displayID, QList<WindowInfo> candidates)
    : SelectionStageView(action, displayID)
    , m_candidates(std::move(candidates))
{
    setCursor(Qt::PointingHandCursor);
}

std::optional<WindowInfo> WindowPickerView::windowUnder(const QList<WindowInfo>& candidates, const QPointF& global)
{
    for (const WindowInfo& window : candidates) {
        const QRectF& f = window.frame;
        // Written out because QRectF::contains() also accepts the right and bottom edges: of two
        // windows meeting at x = 100, only the right one holds that point.
        if (global.x() >= f.left() && global.x() < f.right() && global.y() >= f.top() && global.y() < f.bottom())
            return window;
    }
    return std::nullopt;
}

QString WindowPickerView::title(const WindowInfo& window)
{
    QString label = window.applicationName.isEmpty() ? QStringLiteral("Window") : window.applicationName;
    if (!window.title.isEmpty())
        label += QStringLiteral(" \u2014 ") + window.title;
    return label;
}

QRectF WindowPickerView::localRect(const WindowInfo& window) const
{
    // On a screen whose corner is at (1920, 0), a frame at (2000, 50) lands at (80, 50).
    return window.frame.translated(-QPointF(geometry().topLeft()));
}

void WindowPickerView::startFromKeyboard()
{
    // A view the overlay has closed picks nothing more: a key typed just after the pick may still reach it.
    if (chosen && onStart && isVisible())
        onStart(*chosen);
}

void WindowPickerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawBackground(painter);
    painter.setRenderHint(QPainter::Antialiasing);
    const std::optional<QRectF> chosenRect = chosen ? std::optional(localRect(*chosen)) : std::nullopt;
    drawShade(painter, chosen ? 0.45 : 0.30, chosenRect);
    if (chosenRect) {
        painter.setPen(QPen(Palette::current().accent, 3));
        painter.setBrush(Qt::NoBrush);
        // The line is 3 wide and moved out by 1.5, so it touches the window's edge from outside
        // and covers none of it.
        painter.drawRect(chosenRect->adjusted(-1.5, -1.5, 1.5, 1.5));
    }
    if (hovered && (!chosen || chosen->id != hovered->id)) {
        const QRectF r = localRect(*hovered);
        QColor white(Qt::white);
        white.setAlphaF(chosen ? 0.7f : 1.0f);
        painter.setPen(QPen(white, 2));
        painter.setBrush(Qt::NoBrush);
        // This outline runs inside the frame, so it stays visible for a window that fills the
        // screen.
        painter.drawRect(r.adjusted(1, 1, -1, -1));
        drawBadge(painter, title(*hovered), QPointF(r.center().x(), r.top() + 22));
        return;
    }
    // The hint is for the time before a choice; it also gives way to a hovered window's badge.
    if (chosen)
        return;
    drawBadge(painter, SelectionTexts::windowHint(action()), QRectF(rect()).center());
}

void WindowPickerView::mousePressEvent(QMouseEvent*)
{
    if (const auto hit = windowUnder(QCursor::pos())) {
        // After a choice, a press on no window does nothing, so a stray click does not lose the
        // choice.
        if (onChoose)
            onChoose(*hit);
    } else if (!chosen && onCancel) {
        onCancel();
    }
}

void WindowPickerView::mouseMoveEvent(QMouseEvent* event)
{
    const bool onBar = startBarContains(event->position());
    const std::optional<WindowInfo> now = onBar ? std::nullopt : windowUnder(QCursor::pos());
    // Compares presence first, then ids, so moving within one window causes no repaint.
    const bool changed = now.has_value() != hovered.has_value() || (now && hovered && now->id != hovered->id);
    if (changed) {
        hovered = now;
        update();
    }
    setCursor(onBar ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

} // namespace tavrin
