#pragma once

#include <QWidget>

#include <optional>

class QMouseEvent;
class QPainter;

namespace tavrin {

// The window kind of the floating panels around a recording (countdown, pill, camera bubble): frameless,
// bypassing the window manager above other windows (and above the shade), never taking the focus. Translucent where a compositing manager
// runs; where none does, shape is the part of the window that shows (the window is cut to it), so no
// transparent corner turns black.
namespace FloatingPanel {

void prepare(QWidget* panel);
void cutTo(QWidget* panel, const QRegion& shape);
// Whether a compositing manager runs now (asked each time, so a manager started later counts).
bool compositing();
// Puts every floating panel on screen above the other windows again (after the shade came).
void raiseAll();
// Clears what painter paints on to fully transparent.
void clear(QPainter& painter, const QRect& rect);

// Moves a panel while its background is dragged: press, move and release forward the panel's mouse events.
class BackgroundDrag {
public:
    void press(QWidget* panel, QMouseEvent* event);
    void move(QWidget* panel, QMouseEvent* event);
    void release() { m_offset.reset(); }

private:
    std::optional<QPoint> m_offset;
};

} // namespace FloatingPanel

} // namespace tavrin
