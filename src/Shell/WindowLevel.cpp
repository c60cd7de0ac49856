#include "Shell/WindowLevel.h"

#include <QMetaObject>
#include <QVariant>
#include <QWidget>

namespace tavrin {

namespace {

constexpr char kLevel[] = "tavrinWindowLevel";
constexpr char kTray[] = "tavrinTrayWindow";

} // namespace

void WindowLevel::set(QWidget* window, int level)
{
    window->setProperty(kLevel, level);
}

int WindowLevel::of(const QWidget* window)
{
    const QVariant level = window->property(kLevel);
    return level.isValid() ? level.toInt() : normal;
}

void WindowLevel::markTray(QWidget* window)
{
    window->setProperty(kTray, true);
}

bool WindowLevel::isTray(const QWidget* window)
{
    // Qt's X11 tray icon draws itself in a top-level widget of its own.
    return window->property(kTray).toBool()
        || QByteArray(window->metaObject()->className()).contains("QSystemTrayIcon");
}

} // namespace tavrin
