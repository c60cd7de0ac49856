#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QTimer>

#include <functional>

namespace tavrin::TourWaits {

// The future's result, the event loop turning until it is there, so the application's windows are laid out and
// drawn and its main-thread work runs meanwhile. What the work threw is thrown here.
template <typename T>
T result(QFuture<T> future)
{
    if (!future.isFinished()) {
        QEventLoop loop;
        QFutureWatcher<T> watcher;
        QObject::connect(&watcher, &QFutureWatcher<T>::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        if (!future.isFinished())
            loop.exec();
    }
    return future.result();
}

// Turns the event loop for about `seconds`.
inline void turn(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

// Checks ready() up to `checks` times, turning the event loop `pause` seconds after each check that fails; true
// once it held. A check that holds costs no pause.
inline bool poll(const std::function<bool()>& ready, int checks, double pause)
{
    for (int i = 0; i < checks; ++i) {
        if (ready())
            return true;
        turn(pause);
    }
    return ready();
}

} // namespace tavrin::TourWaits
