/*
 * Runs the event loop of one xcb connection on a thread that its owner can end while it waits. A
 * flag tells the loop to end and an eventfd polled beside the connection's socket breaks the wait,
 * so stopping takes both.
 */
#include "Platform/X11/X11EventThread.h"

#include "Platform/X11/TickThread.h"
#include "Platform/X11/X11Connection.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace tavrin {

X11EventThread::X11EventThread(std::string name, X11Connection& connection, std::function<bool()> setup,
                               std::function<void(void*)> handle)
    : m_name(std::move(name))
    , m_connection(connection)
    , m_setup(std::move(setup))
    , m_handle(std::move(handle))
    , m_wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

X11EventThread::~X11EventThread()
{
    stop();
    if (m_wakeFd >= 0)
        close(m_wakeFd);
}

void X11EventThread::start()
{
    // A thread that ended by itself stays joinable, so start() does nothing until stop() has
    // joined it.
    if (m_thread.joinable())
        return;
    m_stopping = false;
    // stop() leaves its signal in the eventfd; unread, it would make each poll of the new thread
    // return at once.
    uint64_t drained = 0;
    [[maybe_unused]] const ssize_t ignored = read(m_wakeFd, &drained, sizeof drained);
    m_thread = std::thread([this] { run(); });
}

void X11EventThread::stop()
{
    m_stopping = true;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = write(m_wakeFd, &one, sizeof one);
    if (m_thread.joinable())
        m_thread.join();
}

void X11EventThread::run()
{
    nameCurrentThread(m_name);
    if (m_stopping || !m_setup())
        return;
    xcb_connection_t* c = m_connection.get();
    pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    while (!m_stopping) {
        // xcb may already have read events into its own queue, where poll on the socket cannot see
        // them, so the queue is emptied before waiting.
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            XcbPtr<xcb_generic_event_t> owned(event);
            if (m_stopping)
                return;
            m_handle(event);
        }
        if (m_connection.broken()) {
            qCWarning(x11Log) << m_name.c_str() << "lost its X11 connection";
            return;
        }
        xcb_flush(c);
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
    }
}

} // namespace tavrin
