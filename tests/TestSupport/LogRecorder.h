#pragma once

// The lines a test's code logs, from any thread.

#include <QStringList>
#include <QtGlobal>

#include <mutex>

namespace tavrin::test {

// The lines logged while it exists, from any thread, as "<category>: <message>".
class LogRecorder {
public:
    LogRecorder()
    {
        std::lock_guard guard(s_lock);
        s_lines = &m_lines;
        m_previous = qInstallMessageHandler(record);
    }
    ~LogRecorder()
    {
        qInstallMessageHandler(m_previous);
        std::lock_guard guard(s_lock);
        s_lines = nullptr;
    }
    QStringList lines() const
    {
        std::lock_guard guard(s_lock);
        return m_lines;
    }
    int count(const QString& line) const { return int(lines().count(line)); }

private:
    static void record(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        std::lock_guard guard(s_lock);
        if (s_lines)
            s_lines->append(QString::fromUtf8(context.category) + ": " + message);
    }

    static inline std::mutex s_lock;
    static inline QStringList* s_lines = nullptr; // guarded by s_lock
    QStringList m_lines;                          // guarded by s_lock
    QtMessageHandler m_previous = nullptr;
};

} // namespace tavrin::test
