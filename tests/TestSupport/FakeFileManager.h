#pragma once

#include <QDBusContext>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <vector>

namespace tavrin::test {

// The file manager's D-Bus interface as a desktop offers it, keeping each ShowItems call. Lives on a thread of its
// own (ServedFileManager) so that it answers while the caller blocks on the call.
class FakeFileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // A slow file manager that then fails: each call is answered only once the main thread of this process has
    // turned its event loop (while the caller blocks on the call, never), and with an error.
    std::atomic<bool> slowAndFailing = false;

    std::vector<QStringList> shown() const;

public slots:
    void ShowItems(const QStringList& uris, const QString& startupId);

private:
    mutable std::mutex m_mutex;
    std::vector<QStringList> m_shown;
};

} // namespace tavrin::test
