#include "Shell/ModeTransition.h"

#include "Platform/X11/ShellHints.h"

#include <QEasingCurve>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>
#include <QWidget>

namespace tavrin::ModeTransition {

namespace {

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
            to->setGeometry(from->geometry());
        bringForward(to);
        finish(from);
        return;
    }
    to->setWindowOpacity(0.0);
    to->setGeometry(from->geometry());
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
