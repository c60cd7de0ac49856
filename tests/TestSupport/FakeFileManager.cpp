/*
 * Records each ShowItems call under the mutex, as the calls and their reader may be on different
 * threads, then returns at once or waits for the main thread's event loop before replying with an
 * error.
 */
#include "FakeFileManager.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QThread>

#include <memory>

namespace tavrin::test {

std::vector<QStringList> FakeFileManager::shown() const
{
    std::lock_guard lock(m_mutex);
    return m_shown;
}

void FakeFileManager::ShowItems(const QStringList& uris, const QString& startupId)
{
    Q_UNUSED(startupId);
    {
        std::lock_guard lock(m_mutex);
        m_shown.push_back(uris);
    }
    if (!slowAndFailing)
        return;
    // Shared with the queued lambda, which may still run after the wait below has given up.
    auto turned = std::make_shared<std::atomic<bool>>(false);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [turned] { *turned = true; }, Qt::QueuedConnection);
    // Bounded, so that a caller that never turns its loop does not hang the test.
    for (int waited = 0; !*turned && waited < 30000; ++waited)
        QThread::msleep(1);
    sendErrorReply(QDBusError::Failed, QStringLiteral("The item cannot be shown."));
}

} // namespace tavrin::test
