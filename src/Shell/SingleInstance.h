#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

namespace tavrin {

// One running Tavrin per user session. The first launch listens on a local socket in the user's runtime
// folder ($XDG_RUNTIME_DIR, private to the user; the socket itself is user-only); a later launch hands its
// arguments and working folder to it and exits. A socket left by a killed instance (nobody answers) is
// removed and taken over. Main thread.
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
        failed, // neither (no runtime folder, or an instance that took the socket does not answer)
    };

    // <runtime folder>/app.tavrin.instance
    static QString defaultPath();

    explicit SingleInstance(QString path = defaultPath(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // Tries to forward to a running instance, else becomes it. Waits up to timeoutMs for an answer.
    Role claim(const QStringList& arguments, const QString& workingDirectory, int timeoutMs = 5000);
    // Stops listening and removes the socket (before a relaunch starts the next instance).
    void release();

    QString path() const { return m_path; }
    // Why claim() failed, for the user.
    QString failure() const { return m_failure; }

signals:
    // A later launch's arguments (program path first) and its working folder.
    void received(const QStringList& arguments, const QString& workingDirectory);

private:
    bool forward(const QStringList& arguments, const QString& workingDirectory, int timeoutMs);
    void accept();

    QString m_path;
    QString m_failure;
    QLocalServer* m_server = nullptr;
};

} // namespace tavrin
