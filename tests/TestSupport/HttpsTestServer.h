#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

class QSslSocket;

namespace tavrin::test {

// A certificate and its key made by the openssl tool for a test, self-signed for 127.0.0.1.
struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;

    // Makes a fresh pair in folder (ECDSA P-256, valid for two days); fails the test when openssl does not.
    static TestCertificate make(const QString& folder);
};

// A small HTTPS/1.1 server on 127.0.0.1 at a free port, served by the main thread's event loop: one GET per
// connection, answered by the handler, then closed. Clients trust it only through its certificate, given to
// them as their certificate authority. Nothing leaves the machine.
class HttpsTestServer : public QTcpServer {
public:
    struct Request {
        QByteArray path; // as sent, percent-encoding kept
        QByteArray query; // as sent, without the "?"
        bool connected = true; // false once the client closed the connection

        // The raw value of a query item; none when it is absent.
        std::optional<QByteArray> item(const QByteArray& name) const;
        // The names of the query items in their order.
        QList<QByteArray> itemNames() const;
    };

    struct Response {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        QList<std::pair<QByteArray, QByteArray>> headers; // more header lines
    };

    // A response, or none to hold the request unanswered until answer() (a silent server, or a late one).
    using Handler = std::function<std::optional<Response>(const Request&)>;

    explicit HttpsTestServer(TestCertificate certificate, QObject* parent = nullptr);
    ~HttpsTestServer() override;

    // Listens on 127.0.0.1; false when that fails.
    bool start();
    // https://127.0.0.1:<port><path>
    QUrl url(const QByteArray& path = "/") const;

    void setHandler(Handler handler) { m_handler = std::move(handler); }

    // Every request received so far, in order, and the connections made (requests or not).
    const std::vector<Request>& requests() const { return m_requests; }
    int connectionCount() const { return m_connections; }
    // Answers a held request; false when its client is gone.
    bool answer(size_t index, const Response& response);
    // Writes raw bytes to a held request's connection and keeps it open (a server that answers slowly); false
    // when its client is gone.
    bool send(size_t index, const QByteArray& bytes);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void readRequest(QSslSocket* socket);
    static void respond(QSslSocket* socket, const Response& response);

    TestCertificate m_certificate;
    Handler m_handler;
    std::vector<Request> m_requests;
    std::vector<QPointer<QSslSocket>> m_sockets; // the socket of each request
    int m_connections = 0;
};

} // namespace tavrin::test
