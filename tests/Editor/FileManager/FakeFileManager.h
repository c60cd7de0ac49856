#pragma once

#include <QObject>
#include <QStringList>

#include <mutex>
#include <vector>

namespace tavrin::test {

// The file manager's D-Bus interface as a desktop offers it, keeping each ShowItems call. Lives on a thread of its
// own so that it answers while the caller blocks on the call.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    std::vector<QStringList> shown() const
    {
        std::lock_guard lock(m_mutex);
        return m_shown;
    }

public slots:
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        Q_UNUSED(startupId);
        std::lock_guard lock(m_mutex);
        m_shown.push_back(uris);
    }

private:
    mutable std::mutex m_mutex;
    std::vector<QStringList> m_shown;
};

} // namespace tavrin::test
