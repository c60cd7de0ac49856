#pragma once

#include <QWidget>

namespace tavrin {

// The window a question asked from widget stands over: widget's window, or, where that is a popup, the window the
// popup opens from. A popup closes when a dialog opens and grabs the keyboard and the mouse while it shows, so a
// question asked over it would have a hidden window, and the popup shown again would cover it and take its keys.
inline QWidget* questionWindow(QWidget* widget)
{
    QWidget* window = widget->window();
    if (window->windowType() == Qt::Popup && window->parentWidget())
        return window->parentWidget()->window();
    return window;
}

} // namespace tavrin
