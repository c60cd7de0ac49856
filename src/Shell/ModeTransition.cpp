#include "Shell/ModeTransition.h"

#include "Platform/X11/ShellHints.h"

#include <QEasingCurve>
#include <QGuiApplication>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>
#include <QWidget>

namespace tavrin::ModeTransition {

namespace {

// Puts `to` exactly where `from` stands. Under X11 the inside rectangle is placed and the window manager keeps the
// frame around it: a frame position read now can still lack the extents the window manager reports later (a window
// just moved by the user, say). The offscreen platform adjusts a window's inside against margins of its own, so there
// the frame position is placed, which it keeps.
void takePlace(QWidget* to, const QWidget* from)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        to->setGeometry(from->geometry());
        return;
    }
    to->resize(from->size());
    to->move(from->pos());
}

void bringForward(QWidget* window)
{
    window->setWindowOpacity(1.0);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

void swap(QWidget* from, QWidget* to, std::function<void(QWidget* from)> finish)
{
    if (!from->isVisible() || from->isMinimized() || !compositingManagerRuns()) {
        if (!from->isMinimized() && from->isVisible())
            takePlace(to, from);
        bringForward(to);
        finish(from);
        return;
    }
    to->setWindowOpacity(0.0);
    takePlace(to, from);
    to->show();
    to->raise();
    to->activateWindow();

    QPointer<QWidget> oldWindow(from);
    QPointer<QWidget> newWindow(to);
    QTimer::singleShot(0, to, [oldWindow, newWindow, finish = std::move(finish)]() mutable {
        auto* fade = new QPropertyAnimation(newWindow.data(), "windowOpacity", newWindow.data());
        fade->setDuration(int(kFade.count()));
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->setEasingCurve(QEasingCurve::InOutQuad);
        QObject::connect(fade, &QPropertyAnimation::finished, newWindow.data(),
            [oldWindow, newWindow, finish = std::move(finish)] {
                if (newWindow)
                    newWindow->setWindowOpacity(1.0);
                if (oldWindow)
                    finish(oldWindow);
            });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

} // namespace tavrin::ModeTransition
