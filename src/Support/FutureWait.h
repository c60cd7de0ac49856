#pragma once

#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

namespace tavrin {

// Waits for the future on the calling thread while its event loop turns (so that continuations, replies and timers
// queued for that thread arrive), then gives its result, rethrowing what the job threw. For the automations, which
// run one sequence on the main thread.
template <class T> T awaitTurningEvents(QFuture<T> future)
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

} // namespace tavrin
