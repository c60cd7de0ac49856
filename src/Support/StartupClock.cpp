#include "Support/StartupClock.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>

#include <ctime>
#include <mutex>
#include <unistd.h>

namespace tavrin {

namespace {

Q_LOGGING_CATEGORY(startupLog, "app.tavrin.recorder.startup", QtInfoMsg)

// Milliseconds between the process's making and now, both on the boot-time clock; -1 when /proc cannot tell.
double sinceProcessMade()
{
    QFile file(QStringLiteral("/proc/self/stat"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = file.readAll();
    // The command's name is in parentheses and may hold spaces; field 22, the start time, counts from the 3rd
    // field after the closing one.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 20)
        return -1;
    bool ok = false;
    const double startTicks = fields.at(19).toDouble(&ok);
    timespec now {};
    if (!ok || clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return -1;
    const double nowMs = double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    return nowMs - startTicks * 1e3 / double(sysconf(_SC_CLK_TCK));
}

} // namespace

void StartupClock::mark(const char* step)
{
    if (!startupLog().isDebugEnabled())
        return;
    static std::mutex mutex;
    static double first = -1; // the process's age at the first mark
    static QElapsedTimer clock;
    static qint64 last = 0;
    std::lock_guard lock(mutex);
    if (!clock.isValid()) {
        clock.start();
        first = sinceProcessMade();
    }
    const qint64 now = clock.nsecsElapsed();
    qCDebug(startupLog, "%s: %.1f ms since the process was made, %.1f ms after the mark before", step,
        first + double(now) / 1e6, double(now - last) / 1e6);
    last = now;
}

} // namespace tavrin
