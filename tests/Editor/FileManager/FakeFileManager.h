#pragma once

#include <QCoreApplication>
#include <QDBusContext>
#include <QDBusError>
#include <QObject>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace tavrin::test {

// The file manager's D-Bus interface as a desktop offers it, keeping each ShowItems call. Lives on a thread of its
// own so that it answers while the caller blocks on the call.
class FakeFileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // A slow file manager that then fails: each call is answered only once the main thread of this process has
    // turned its event loop (while the caller blocks on the call, never), and with an error.
    std::atomic<bool> slowAndFailing = false;

    std::vector<QStringList> shown() const
    {
        std::lock_guard lock(m_mutex);
        return m_shown;
    }

public slots:
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        Q_UNUSED(startupId);
        {
            std::lock_guard lock(m_mutex);
            m_shown.push_back(uris);
        }
        if (!slowAndFailing)
            return;
        auto turned = std::make_shared<std::atomic<bool>>(false);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [turned] { *turned = true; }, Qt::QueuedConnection);
        // Bounded, so that a caller that never turns its loop does not hang the test.
        for (int waited = 0; !*turned && waited < 30000; ++waited)
            QThread::msleep(1);
        sendErrorReply(QDBusError::Failed, QStringLiteral("The item cannot be shown."));
    }

private:
    mutable std::mutex m_mutex;
    std::vector<QStringList> m_shown;
};

} // namespace tavrin::test
