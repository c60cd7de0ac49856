/*
 * Serves a test's HTTPS requests from slots of the event loop, so the test must keep that loop
 * running. incomingConnection() starts the encryption, readRequest() gathers the headers, records
 * the request and asks the handler, and respond() writes the answer and closes. A request the
 * handler leaves open waits for answer() or send(). m_requests and m_sockets grow together, so one
 * index finds both a request and its socket.
 */
#include "TestSupport/HttpsTestServer.h"

#include "TestSupport/CommandLine.h"
#include "TestSupport/TestFiles.h"

#include <QDir>
#include <QSslSocket>

#include <gtest/gtest.h>

namespace tavrin::test {

// The address stands in the alternative name because clients reach the server by IP and compare it
// with that name. -nodes leaves the key unencrypted, so it loads without a passphrase. On failure
// the test is marked failed but runs on, possibly with a null pair.
TestCertificate TestCertificate::make(const QString& folder)
{
    const QString certificate = QDir(folder).filePath(QStringLiteral("server-certificate.pem"));
    const QString key = QDir(folder).filePath(QStringLiteral("server-key.pem"));
    const bool made = runCommand(QStringLiteral("openssl"),
        { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
            QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
            QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
            QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"), key,
            QStringLiteral("-out"), certificate });
    EXPECT_TRUE(made) << "openssl could not make the test certificate";
    TestCertificate pair;
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(readFile(certificate), QSsl::Pem);
    if (!certificates.isEmpty())
        pair.certificate = certificates.first();
    pair.key = QSslKey(readFile(key), QSsl::Ec, QSsl::Pem);
    EXPECT_FALSE(pair.certificate.isNull());
    EXPECT_FALSE(pair.key.isNull());
    return pair;
}

// The first item of that name wins, and its first "=" splits it: in "q=a=b&q=c" the value of q is
// "a=b". Nothing is percent-decoded.
std::optional<QByteArray> HttpsTestServer::Request::item(const QByteArray& name) const
{
    for (const QByteArray& pair : query.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        if (pair.left(equals) == name)
            return equals < 0 ? QByteArray() : pair.mid(equals + 1);
    }
    return std::nullopt;
}

// Repeated names stay in the list, and an empty query gives one empty name.
QList<QByteArray> HttpsTestServer::Request::itemNames() const
{
    QList<QByteArray> names;
    for (const QByteArray& pair : query.split('&'))
        names.append(pair.left(pair.indexOf('=')));
    return names;
}

HttpsTestServer::HttpsTestServer(TestCertificate certificate, QObject* parent)
    : QTcpServer(parent)
    , m_certificate(std::move(certificate))
{
}

HttpsTestServer::~HttpsTestServer()
{
    // Aborted here, while m_requests still exists, since the disconnected handler writes to it. As
    // children, the sockets would otherwise last into the base class's destructor.
    for (const QPointer<QSslSocket>& socket : m_sockets) {
        if (socket)
            socket->abort();
    }
}

bool HttpsTestServer::start()
{
    // Port 0 lets the system pick a free one, so tests running side by side do not collide.
    return listen(QHostAddress::LocalHost, 0);
}

// Needs start() first, as the port is only known then. StrictMode makes a malformed path an
// invalid URL instead of repairing it.
QUrl HttpsTestServer::url(const QByteArray& path) const
{
    return QUrl::fromEncoded("https://127.0.0.1:" + QByteArray::number(serverPort()) + path, QUrl::StrictMode);
}

void HttpsTestServer::incomingConnection(qintptr descriptor)
{
    ++m_connections;
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(m_certificate.certificate);
    socket->setPrivateKey(m_certificate.key);
    socket->setPeerVerifyMode(QSslSocket::VerifyNone); // the client has no certificate to show
    connect(socket, &QSslSocket::readyRead, this, [this, socket] { readRequest(socket); });
    // Also runs after the server's own respond(), so connected turns false for answered requests
    // too. A connection without a complete request has no entry and just loses its socket.
    connect(socket, &QSslSocket::disconnected, this, [this, socket] {
        for (size_t i = 0; i < m_sockets.size(); ++i) {
            if (m_sockets[i] == socket)
                m_requests[i].connected = false;
        }
        socket->deleteLater();
    });
    socket->startServerEncryption();
}

void HttpsTestServer::readRequest(QSslSocket* socket)
{
    // Only GET requests come, so the request ends with its headers.
    QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    // The headers may come in pieces, so they gather in a property of the socket until the blank
    // line. The read flag keeps later bytes from recording the request twice.
    socket->setProperty("head", head);
    if (!head.contains("\r\n\r\n") || socket->property("read").toBool())
        return;
    socket->setProperty("read", true);
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    const QByteArray target = requestLine.value(1);
    const qsizetype question = target.indexOf('?');
    Request request { question < 0 ? target : target.left(question),
        question < 0 ? QByteArray() : target.mid(question + 1) };
    m_requests.push_back(request);
    m_sockets.emplace_back(socket);
    // Without a handler, each request gets the default Response: status 200 and an empty body.
    if (const std::optional<Response> response = m_handler ? m_handler(request) : std::optional(Response {}))
        respond(socket, *response);
}

bool HttpsTestServer::answer(size_t index, const Response& response)
{
    if (index >= m_sockets.size() || !m_sockets[index] || !m_requests[index].connected)
        return false;
    respond(m_sockets[index], response);
    return true;
}

// The bytes go out as they are, so the caller has to write the status line and headers too.
bool HttpsTestServer::send(size_t index, const QByteArray& bytes)
{
    if (index >= m_sockets.size() || !m_sockets[index] || !m_requests[index].connected)
        return false;
    m_sockets[index]->write(bytes);
    return true;
}

void HttpsTestServer::respond(QSslSocket* socket, const Response& response)
{
    QByteArray text = "HTTP/1.1 " + QByteArray::number(response.status) + " Test\r\n";
    text += "Content-Type: " + response.contentType + "\r\n";
    text += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    for (const auto& [name, value] : response.headers)
        text += name + ": " + value + "\r\n";
    text += "Connection: close\r\n\r\n";
    socket->write(text + response.body);
    // Closes only after the pending bytes are written, so the body is not cut off.
    socket->disconnectFromHost();
}

} // namespace tavrin::test
