/*
 * Runs work on the application's thread and waits for it; returns false, without running it, when
 * there is no application object.
 */
#include "Support/ApplicationThread.h"

#include <QCoreApplication>
#include <QThread>

#include <exception>

namespace tavrin {

bool runOnApplicationThread(const std::function<void()>& work)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return false;
    // A blocking call to the own thread would deadlock.
    if (QThread::currentThread() == application->thread()) {
        work();
        return true;
    }
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        application,
        [&] {
            try {
                work();
            } catch (...) {
                // Carried over to the waiting caller, so it does not escape into the event loop.
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
    return true;
}

} // namespace tavrin
