#include "Shell/SingleInstance.h"

#include "Support/FileLock.h"
#include "Support/Log.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tavrin {

namespace {

constexpr qsizetype kMessageLimit = 1 << 20; // a message longer than this is not a launch's arguments
constexpr int kRetryMs = 20; // between connections to an instance that is starting or whose queue is full
constexpr const char* kNotAnswering = "Tavrin is already running but does not answer.";
constexpr const char* kNotAnsweringYet = "Tavrin is already running but does not answer yet.";

// A connection to the socket at path, made without waiting: its descriptor, or -1 with errno set (ENOENT or
// ECONNREFUSED: nobody listens; EAGAIN: someone listens but its queue of connections is full).
int connectTo(const QString& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (size_t(name.size()) >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (descriptor < 0)
        return -1;
    int result;
    do
        result = ::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int error = errno;
        ::close(descriptor);
        errno = error;
        return -1;
    }
    return descriptor;
}

} // namespace

QString SingleInstance::defaultPath()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QString() : QDir(runtime).filePath(QStringLiteral("app.tavrin.instance"));
}

SingleInstance::SingleInstance(QString path, QObject* parent)
    : QObject(parent)
    , m_path(std::move(path))
{
}

SingleInstance::~SingleInstance()
{
    release();
}

SingleInstance::Role SingleInstance::claim(const QStringList& arguments, const QString& workingDirectory, int timeoutMs)
{
    if (m_path.isEmpty()) {
        m_failure = QStringLiteral("There is no private runtime folder for this user.");
        return Role::failed;
    }
    const QDeadlineTimer deadline(timeoutMs);
    const QString lockPath = m_path + QStringLiteral(".lock");
    for (;;) {
        bool busy = false;
        QString why;
        std::unique_ptr<FileLock> lock = FileLock::acquireLockFile(lockPath, 0, &busy, &why);
        if (lock) {
            // No instance that takes the lock runs, and no other launch is claiming now.
            const int probe = connectTo(m_path);
            const int error = errno;
            if (probe >= 0)
                ::close(probe);
            if (probe < 0 && error != EAGAIN) {
                if (error != ENOENT && error != ECONNREFUSED) {
                    m_failure = QStringLiteral("The instance socket %1 cannot be reached: %2")
                                    .arg(m_path, QString::fromLocal8Bit(std::strerror(error)));
                    return Role::failed;
                }
                // Nobody listens: a socket file left by a killed instance, removed under the lock. What cannot be
                // removed (a folder of that name) stays in the way of the socket.
                if (error == ECONNREFUSED && ::unlink(QFile::encodeName(m_path).constData()) != 0 && errno != ENOENT) {
                    m_failure = QStringLiteral("The instance socket %1 cannot be made: %2.")
                                    .arg(m_path,
                                        errno == EISDIR ? QStringLiteral("a folder of that name is in its place")
                                                        : QString::fromLocal8Bit(std::strerror(errno)));
                    return Role::failed;
                }
                if (!listen())
                    return Role::failed;
                m_lock = std::move(lock);
                return Role::running;
            }
            // Someone listens without the lock (a Tavrin from before it): the launch goes to it.
            lock.reset();
        } else if (!busy) {
            // Without the lock this launch never listens; an instance already listening still takes it.
            const Forward handed = forward(arguments, workingDirectory, deadline);
            if (handed == Forward::taken)
                return Role::forwarded;
            if (handed == Forward::pending) {
                m_failure = QString::fromLatin1(kNotAnsweringYet);
                return Role::handedOver;
            }
            m_failure = QStringLiteral("The lock file %1 cannot be made: %2.").arg(lockPath, why);
            return Role::failed;
        }
        switch (forward(arguments, workingDirectory, deadline)) {
        case Forward::taken:
            return Role::forwarded;
        case Forward::pending:
            m_failure = QString::fromLatin1(kNotAnsweringYet);
            return Role::handedOver;
        case Forward::unanswered:
            m_failure = QString::fromLatin1(kNotAnswering);
            return Role::failed;
        case Forward::unreachable:
            break;
        }
        // The instance is still starting, its queue is full, or it just ended: ask again.
        if (deadline.hasExpired()) {
            m_failure = QString::fromLatin1(kNotAnswering);
            return Role::failed;
        }
        QThread::msleep(kRetryMs);
    }
}

bool SingleInstance::listen()
{
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_path)) {
        m_failure = QStringLiteral("The instance socket %1 cannot be made: %2.").arg(m_path, server->errorString());
        delete server;
        return false;
    }
    m_server = server;
    connect(server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

SingleInstance::Forward SingleInstance::forward(
    const QStringList& arguments, const QString& workingDirectory, const QDeadlineTimer& deadline)
{
    const int descriptor = connectTo(m_path);
    if (descriptor < 0)
        return Forward::unreachable;
    QLocalSocket socket;
    if (!socket.setSocketDescriptor(descriptor)) {
        ::close(descriptor);
        return Forward::unreachable;
    }
    const QJsonObject message { { QStringLiteral("arguments"), QJsonArray::fromStringList(arguments) },
        { QStringLiteral("workingDirectory"), workingDirectory } };
    socket.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    // Once written, the launch is the instance's: it is not sent again, so it can never arrive twice.
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(int(std::max<qint64>(deadline.remainingTime(), 1))))
        ;
    const bool written = socket.bytesToWrite() == 0;
    QByteArray answer;
    while (!answer.contains('\n') && socket.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1))))
        answer += socket.readAll();
    if (answer.trimmed() == "ok")
        return Forward::taken;
    // The instance reads what its end of the connection holds whenever it runs again, also after this end closed;
    // a line it got only in part is never a launch there.
    if (written && answer.isEmpty() && socket.state() == QLocalSocket::ConnectedState)
        return Forward::pending;
    return Forward::unanswered;
}

void SingleInstance::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            // One read may bring several launches' lines at once: each complete line is one launch.
            while (socket->canReadLine()) {
                const QJsonObject message = QJsonDocument::fromJson(socket->readLine()).object();
                const QJsonValue arguments = message.value(QStringLiteral("arguments"));
                const QJsonValue folder = message.value(QStringLiteral("workingDirectory"));
                QStringList list;
                bool valid = arguments.isArray() && folder.isString();
                for (const QJsonValue& value : arguments.toArray()) {
                    valid = valid && value.isString();
                    list.append(value.toString());
                }
                if (!valid) {
                    qCWarning(log::app) << "A message on the instance socket was not a launch's arguments";
                    socket->abort();
                    return;
                }
                socket->write("ok\n");
                socket->flush();
                emit received(list, folder.toString());
            }
            if (socket->bytesAvailable() > kMessageLimit)
                socket->abort();
        });
    }
}

void SingleInstance::release()
{
    if (!m_server)
        return;
    m_server->close(); // removes the socket file, still under the lock
    delete m_server;
    m_server = nullptr;
    m_lock.reset();
}

} // namespace tavrin
