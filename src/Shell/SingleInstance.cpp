#include "Shell/SingleInstance.h"

#include "Support/Log.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace tavrin {

namespace {

constexpr qsizetype kMessageLimit = 1 << 20; // a message longer than this is not a launch's arguments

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
    // Two attempts: a launch that lost the race for the socket to another starting at the same moment
    // forwards to the winner on its second try.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QLocalSocket probe;
        probe.connectToServer(m_path);
        if (probe.waitForConnected(timeoutMs)) {
            probe.abort();
            if (forward(arguments, workingDirectory, timeoutMs))
                return Role::forwarded;
            m_failure = QStringLiteral("Tavrin is already running but does not answer.");
            return Role::failed;
        }
        // Nobody listens: a socket file left by a killed instance is in the way of listening.
        QLocalServer::removeServer(m_path);
        auto* server = new QLocalServer(this);
        server->setSocketOptions(QLocalServer::UserAccessOption);
        if (server->listen(m_path)) {
            m_server = server;
            connect(server, &QLocalServer::newConnection, this, &SingleInstance::accept);
            return Role::running;
        }
        m_failure = server->errorString();
        delete server;
    }
    return Role::failed;
}

bool SingleInstance::forward(const QStringList& arguments, const QString& workingDirectory, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    const QJsonObject message { { QStringLiteral("arguments"), QJsonArray::fromStringList(arguments) },
        { QStringLiteral("workingDirectory"), workingDirectory } };
    socket.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    QByteArray answer;
    while (!answer.contains('\n') && socket.waitForReadyRead(timeoutMs))
        answer += socket.readAll();
    return answer.trimmed() == "ok";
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
    m_server->close(); // removes the socket file
    delete m_server;
    m_server = nullptr;
}

} // namespace tavrin
