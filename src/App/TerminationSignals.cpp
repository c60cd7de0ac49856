/*
 * Carries a signal from the handler to the event loop through a pipe kept in file-level variables,
 * because a plain signal handler is given no object to work on. The constructor opens the pipe and
 * its notifier before it installs the handlers, and the destructor restores the old handlers
 * before it closes the pipe.
 */
#include "App/TerminationSignals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace tavrin {

namespace {

constexpr std::array<int, 2> handledSignals { SIGINT, SIGTERM };

// The pipe the handler writes into; -1 while no instance exists.
volatile std::sig_atomic_t writeEnd = -1;
int readEnd = -1;
std::array<struct sigaction, handledSignals.size()> previous {};

extern "C" void onSignal(int signal)
{
    // The interrupted code may be about to read errno, which write can change.
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    if (writeEnd >= 0 && ::write(writeEnd, &number, 1) < 0) {
        // A full pipe already holds a signal to act on.
    }
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void(int signal)> received, QObject* parent)
    : QObject(parent)
    , m_received(std::move(received))
{
    if (readEnd >= 0)
        throw std::logic_error("TerminationSignals: one instance at a time");
    int ends[2];
    // Non-blocking matters at both ends: the handler cannot hang on a full pipe, and readPipe's
    // loop ends once the pipe is empty. Close-on-exec keeps both ends out of programs the process
    // starts.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("TerminationSignals: no pipe");
    readEnd = ends[0];
    writeEnd = ends[1];
    m_notifier = std::make_unique<QSocketNotifier>(readEnd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { readPipe(); });

    struct sigaction action { };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < handledSignals.size(); ++i)
        ::sigaction(handledSignals[i], &action, &previous[i]);
}

TerminationSignals::~TerminationSignals()
{
    for (size_t i = 0; i < handledSignals.size(); ++i)
        ::sigaction(handledSignals[i], &previous[i], nullptr);
    m_notifier.reset();
    const int write = writeEnd;
    writeEnd = -1;
    ::close(write);
    ::close(readEnd);
    readEnd = -1;
}

void TerminationSignals::readPipe()
{
    unsigned char number = 0;
    while (::read(readEnd, &number, 1) == 1)
        m_received(number);
}

} // namespace tavrin
