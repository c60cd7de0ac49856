#include "Shell/AppActivation.h"

#include "Platform/X11/ShellHints.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace tavrin {

namespace {

bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Application windows and dialogs have taskbar entries; menus, tooltips and popups never do.
bool hasEntry(const QWidget* widget)
{
    return widget->isWindow() && (widget->windowType() == Qt::Window || widget->windowType() == Qt::Dialog);
}

void follow(QWidget* window, bool showsInTaskbar)
{
    if (onX11() && hasEntry(window))
        setSkipTaskbar(uint32_t(window->winId()), !showsInTaskbar);
}

} // namespace

AppActivation& AppActivation::shared()
{
    static AppActivation* activation = new AppActivation;
    return *activation;
}

AppActivation::AppActivation()
{
    if (qApp)
        qApp->installEventFilter(this);
}

void AppActivation::setShowInDock(bool show)
{
    const bool before = showsInTaskbar();
    m_showInDock = show;
    apply(before);
}

void AppActivation::windowOpened(QWidget* window)
{
    const bool before = showsInTaskbar();
    ++m_openWindows;
    apply(before);
    if (window) {
        window->raise();
        window->activateWindow();
    }
}

void AppActivation::windowClosed()
{
    const bool before = showsInTaskbar();
    m_openWindows = qMax(0, m_openWindows - 1);
    apply(before);
}

void AppActivation::apply(bool before)
{
    const bool now = showsInTaskbar();
    if (now == before)
        return;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            follow(window, now);
    emit showsInTaskbarChanged(now);
}

bool AppActivation::eventFilter(QObject* watched, QEvent* event)
{
    // A window's Show event comes before it maps, so the window manager reads the state as the window maps
    // (it drops the state of a window that unmaps, so every show sets it again).
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        follow(static_cast<QWidget*>(watched), showsInTaskbar());
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tavrin
