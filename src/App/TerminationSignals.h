#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace tavrin {

// SIGINT and SIGTERM delivered to the main thread's event loop. The handler only writes the signal's number
// into a pipe (the one thing a signal handler may safely do here); a notifier on the pipe's other end calls
// `received` on the main thread, where any work is allowed. One instance at a time; the previous handlers come
// back when it goes. Main thread only.
class TerminationSignals : public QObject {
public:
    explicit TerminationSignals(std::function<void(int signal)> received, QObject* parent = nullptr);
    ~TerminationSignals() override;

    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    void readPipe();

    std::function<void(int)> m_received;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace tavrin
