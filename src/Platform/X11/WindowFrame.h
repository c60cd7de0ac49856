#pragma once

#include <QRect>
#include <QWindow>

namespace tavrin {

// A top-level window's frame in Qt's global coordinates. Qt measures the window manager's frame around a window
// once and keeps the measure; taken while the window manager is still building the frame (a 1 × 1 window, seen
// under load), it comes out smaller than the window itself and stays so. A frame always holds its window, so the
// window's own rectangle bounds the answer from below.
inline QRect windowFrame(const QWindow& window)
{
    return window.frameGeometry().united(window.geometry());
}

} // namespace tavrin
