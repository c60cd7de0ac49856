#include "ExtensionHidingDisplay.h"

#include <QString>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tavrin::test {

namespace {

constexpr uint8_t kQueryExtension = 98;
constexpr uint8_t kReply = 1;
constexpr uint8_t kGenericEvent = 35;

uint16_t read16(const QByteArray& bytes, int at)
{
    uint16_t value;
    std::memcpy(&value, bytes.constData() + at, sizeof value);
    return value;
}

uint32_t read32(const QByteArray& bytes, int at)
{
    uint32_t value;
    std::memcpy(&value, bytes.constData() + at, sizeof value);
    return value;
}

int padded(int length)
{
    return (length + 3) & ~3;
}

bool sendAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t sent = send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= sent;
    }
    return true;
}

sockaddr_un unixAddress(const QByteArray& path, bool abstract, socklen_t& length)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const int offset = abstract ? 1 : 0; // an abstract name starts with a NUL
    std::memcpy(address.sun_path + offset, path.constData(), size_t(path.size()));
    length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size());
    return address;
}

// One client's connection, relayed on a thread of its own. The client's requests are only read (counted, and
// the hidden QueryExtensions noted); the server's messages are cut at their boundaries so that the replies to
// those queries can be changed before they go on.
class Relay {
public:
    Relay(int client, int server, const QList<QByteArray>& hidden, int wake)
        : m_client(client)
        , m_server(server)
        , m_hidden(hidden)
        , m_wake(wake)
    {
    }
    ~Relay()
    {
        close(m_client);
        close(m_server);
    }

    void run()
    {
        pollfd fds[3] = { { m_client, POLLIN, 0 }, { m_server, POLLIN, 0 }, { m_wake, POLLIN, 0 } };
        char buffer[65536];
        for (;;) {
            if (poll(fds, 3, -1) < 0 || fds[2].revents)
                return;
            for (int i = 0; i < 2; ++i) {
                if (!fds[i].revents)
                    continue;
                const ssize_t got = recv(fds[i].fd, buffer, sizeof buffer, 0);
                if (got <= 0)
                    return;
                const bool fromClient = i == 0;
                QByteArray& pending = fromClient ? m_fromClient : m_fromServer;
                pending.append(buffer, got);
                if (fromClient ? !requests() : !messages())
                    return;
            }
        }
    }

private:
    // Passes on the whole messages at the front of bytes to fd, each sized by sizeOf (its size, or 0 while too
    // little of it arrived) and shown to visit (which may change it) first; keeps the rest.
    template <class SizeOf, class Visit> static bool passWhole(QByteArray& bytes, int fd, SizeOf sizeOf, Visit visit)
    {
        int used = 0;
        for (int size; (size = sizeOf(bytes, used, int(bytes.size()) - used)) > 0 && bytes.size() - used >= size;
             used += size)
            visit(used, size);
        const bool sent = sendAll(fd, bytes.constData(), used);
        bytes.remove(0, used);
        return sent;
    }

    // The client's requests go on unchanged; the sequence numbers of hidden QueryExtensions are noted.
    bool requests()
    {
        const auto sizeOf = [this](const QByteArray& bytes, int at, int available) {
            if (!m_clientSetUp)
                return available < 12 ? 0 : 12 + padded(read16(bytes, at + 6)) + padded(read16(bytes, at + 8));
            if (available < 8)
                return available >= 4 && read16(bytes, at + 2) ? read16(bytes, at + 2) * 4 : 0;
            // A length of 0 marks a big request, whose length follows in 32 bits.
            return read16(bytes, at + 2) ? read16(bytes, at + 2) * 4 : int(read32(bytes, at + 4) * 4);
        };
        return passWhole(m_fromClient, m_server, sizeOf, [this](int at, int size) {
            if (!m_clientSetUp) {
                m_clientSetUp = true;
                return;
            }
            ++m_sequence;
            if (uint8_t(m_fromClient[at]) == kQueryExtension && size >= 8
                && m_hidden.contains(m_fromClient.mid(at + 8, read16(m_fromClient, at + 4))))
                m_hiddenQueries.insert(m_sequence);
        });
    }

    // The server's messages go on whole, with the answers to hidden queries changed to "not present".
    bool messages()
    {
        const auto sizeOf = [this](const QByteArray& bytes, int at, int available) {
            if (!m_serverSetUp)
                return available < 8 ? 0 : 8 + read16(bytes, at + 6) * 4;
            if (available < 32)
                return 0;
            const uint8_t type = uint8_t(bytes[at]) & 0x7f;
            return 32 + (type == kReply || type == kGenericEvent ? int(read32(bytes, at + 4) * 4) : 0);
        };
        return passWhole(m_fromServer, m_client, sizeOf, [this](int at, int) {
            if (!m_serverSetUp)
                m_serverSetUp = true;
            else if (uint8_t(m_fromServer[at]) == kReply && m_hiddenQueries.erase(read16(m_fromServer, at + 2)))
                std::memset(m_fromServer.data() + at + 8, 0, 4); // present, major opcode, first event, first error
        });
    }

    const int m_client;
    const int m_server;
    const QList<QByteArray> m_hidden;
    const int m_wake;
    QByteArray m_fromClient;
    QByteArray m_fromServer;
    bool m_clientSetUp = false;
    bool m_serverSetUp = false;
    uint16_t m_sequence = 0; // of the last request passed on (the server counts the same way)
    std::set<uint16_t> m_hiddenQueries; // sequence numbers of the hidden QueryExtensions not yet answered
};

} // namespace

struct ExtensionHidingDisplay::Private {
    QList<QByteArray> hidden;
    QByteArray previousDisplay;
    QByteArray serverSocket; // the real server's socket file
    int listener = -1;
    int wake[2] = { -1, -1 }; // written to once, at the end: every thread returns
    std::thread acceptor;
    std::mutex lock;
    std::vector<std::thread> relays; // guarded by lock

    void accept()
    {
        pollfd fds[2] = { { listener, POLLIN, 0 }, { wake[0], POLLIN, 0 } };
        while (poll(fds, 2, -1) >= 0 && !fds[1].revents) {
            const int client = ::accept(listener, nullptr, nullptr);
            if (client < 0)
                continue;
            const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            socklen_t length = 0;
            const sockaddr_un address = unixAddress(serverSocket, false, length);
            if (server < 0 || connect(server, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
                close(client);
                if (server >= 0)
                    close(server);
                continue;
            }
            std::lock_guard guard(lock);
            relays.emplace_back([this, client, server] { Relay(client, server, hidden, wake[0]).run(); });
        }
    }
};

ExtensionHidingDisplay::ExtensionHidingDisplay(QList<QByteArray> hiddenExtensions)
    : d(std::make_unique<Private>())
{
    d->hidden = std::move(hiddenExtensions);
    d->previousDisplay = qgetenv("DISPLAY");
    // ":N" or ":N.S": the server listens on /tmp/.X11-unix/XN.
    const QByteArray number = d->previousDisplay.mid(1).split('.').first();
    d->serverSocket = "/tmp/.X11-unix/X" + number;
    if (!d->previousDisplay.startsWith(':') || number.isEmpty() || pipe2(d->wake, O_CLOEXEC) != 0)
        return;
    // xcb tries the abstract socket of a display first; a number whose name is free is ours.
    for (int display = 600; display < 700 && d->listener < 0; ++display) {
        const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        socklen_t length = 0;
        const sockaddr_un address = unixAddress("/tmp/.X11-unix/X" + QByteArray::number(display), true, length);
        if (access(("/tmp/.X11-unix/X" + QByteArray::number(display)).constData(), F_OK) != 0
            && bind(listener, reinterpret_cast<const sockaddr*>(&address), length) == 0 && listen(listener, 16) == 0) {
            d->listener = listener;
            qputenv("DISPLAY", ":" + QByteArray::number(display));
        } else {
            close(listener);
        }
    }
    if (d->listener >= 0)
        d->acceptor = std::thread([p = d.get()] { p->accept(); });
}

ExtensionHidingDisplay::~ExtensionHidingDisplay()
{
    if (d->wake[1] >= 0) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t written = write(d->wake[1], &byte, 1);
    }
    if (d->acceptor.joinable())
        d->acceptor.join();
    for (std::thread& relay : d->relays)
        relay.join();
    for (const int fd : { d->listener, d->wake[0], d->wake[1] })
        if (fd >= 0)
            close(fd);
    qputenv("DISPLAY", d->previousDisplay);
}

bool ExtensionHidingDisplay::running() const
{
    return d->listener >= 0;
}

} // namespace tavrin::test
