#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QDeadlineTimer;
class QLocalServer;

namespace tavrin {

class FileLock;

// One running Tavrin per user session, however many launches come at once. The instance holds an exclusive lock
// on <socket>.lock (Support/FileLock) for as long as it runs and listens on a local socket in the user's runtime
// folder ($XDG_RUNTIME_DIR, private to the user; the socket itself is user-only); a later launch hands its
// arguments and working folder to it and exits. Only the holder of the lock ever listens or removes a socket
// file, and only after connecting to it was refused: a socket left by a killed instance (whose lock the kernel
// dropped) is taken over, the socket of a live one never. A launch that finds the lock held connects until the
// instance takes it (one still starting, or one whose queue of connections is full, is waited for) within the
// claim's time. A launch written whole to an instance that does not answer in that time (stopped, or its main
// thread busy) stays with it: the instance reads it, and acts on it, whenever it answers again. Main thread.
//
// The message is one line of JSON: {"arguments": [...], "workingDirectory": "..."}; the running instance
// answers "ok" once it has taken it. A connection may carry several lines, each its own launch, however they
// arrive. Anything else on the socket is dropped, with the rest of that connection.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Role {
        running, // this process listens: it is the instance
        forwarded, // a running instance took the arguments; this process should exit 0
        // The arguments were handed to the running instance, which has not answered in time: it acts on them once
        // it answers. failure() says so; this process should tell the user and exit 0.
        handedOver,
        failed, // nothing was handed over (no runtime folder, or an instance holds the lock but takes no launch)
    };

    // <runtime folder>/app.tavrin.instance
    static QString defaultPath();

    explicit SingleInstance(QString path = defaultPath(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // Forwards to the running instance, else becomes it. Gives a running instance up to timeoutMs in all to
    // take the launch; a claim that ends without either says why in failure().
    Role claim(const QStringList& arguments, const QString& workingDirectory, int timeoutMs = 15000);
    // Stops listening, removes the socket and lets go of the lock (before a relaunch starts the next instance).
    void release();

    QString path() const { return m_path; }
    // Why claim() failed, or that the launch waits for the instance (handedOver), for the user.
    QString failure() const { return m_failure; }

signals:
    // A later launch's arguments (program path first) and its working folder.
    void received(const QStringList& arguments, const QString& workingDirectory);

private:
    enum class Forward {
        taken, // the instance answered "ok"
        unreachable, // no connection: nobody listens yet, or the instance's queue is full
        unanswered, // connected, but nothing of use came back: the instance went, or took only part of the line
        pending, // the whole line was written and the connection stands, but no "ok" came before the deadline
    };
    Forward forward(const QStringList& arguments, const QString& workingDirectory, const QDeadlineTimer& deadline);
    bool listen();
    void accept();

    QString m_path;
    QString m_failure;
    QLocalServer* m_server = nullptr;
    std::unique_ptr<FileLock> m_lock; // held while this process is the instance
};

} // namespace tavrin
