#include "Support/BackgroundWork.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QThreadPool>

namespace tavrin {

QThreadPool& orderedWrites()
{
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool; // never deleted: the process ends without running destructors
        made->setMaxThreadCount(1);
        return made;
    }();
    return *pool;
}

bool finishBackgroundWork(std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    QThreadPool* pool = QThreadPool::globalInstance();
    for (;;) {
        if (!pool->waitForDone(int(std::max<qint64>(deadline.remainingTime(), 0))))
            return false;
        if (!orderedWrites().waitForDone(int(std::max<qint64>(deadline.remainingTime(), 0))))
            return false;
        // A finished job's continuation comes as a future watcher's call-out, a queued call as a meta call; either
        // may start another job.
        for (int pass = 0; pass < 3; ++pass) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::FutureCallOut);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        }
        if (pool->activeThreadCount() == 0 && orderedWrites().activeThreadCount() == 0)
            return true;
        if (deadline.hasExpired())
            return false;
    }
}

} // namespace tavrin
