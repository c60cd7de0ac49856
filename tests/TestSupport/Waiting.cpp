/*
 * Waits for conditions by checking them again and again against a steady-clock deadline, which
 * changes to the system time do not move, and lists thread names.
 */
#include "Waiting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <chrono>

namespace tavrin::test {

bool waitFor(const std::function<bool()>& condition, double timeoutSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (!condition()) {
        // The condition is asked once more after the deadline, since it may have come true since
        // the last check.
        if (std::chrono::steady_clock::now() > deadline)
            return condition();
        QThread::msleep(10);
    }
    return true;
}

bool spinUntil(const std::function<bool()>& condition, double timeoutSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // processEvents() returns early when nothing is pending, so this sleep keeps the loop from
        // taking a whole core.
        QThread::msleep(2);
    }
    return true;
}

QStringList threadNames()
{
    QStringList names;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task) + QStringLiteral("/comm"));
        // A thread may end after the listing; its file then does not open and it is left out.
        if (comm.open(QIODevice::ReadOnly))
            names.append(QString::fromLocal8Bit(comm.readAll().trimmed()));
    }
    return names;
}

} // namespace tavrin::test
