#pragma once

// A guard for tests that feed the program hostile input: a regression that hangs (a read that waits on a FIFO)
// or allocates without bound (a read of /dev/zero) fails the test run with a sentence instead of stalling it or
// taking the machine's memory.

#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace tavrin::test {

class Watchdog {
public:
    // Ends the process with a failure after `seconds`, and limits its address space to `addressSpaceBytes` when
    // one is given (never under AddressSanitizer, which reserves far more address space than it uses; nor for
    // tests with a GPU, whose driver threads reserve a lot of it).
    explicit Watchdog(unsigned seconds, rlim_t addressSpaceBytes = 0)
    {
        std::signal(SIGALRM, [](int) {
            static const char message[] = "\nWatchdog: the test did not finish in time (a hang).\n";
            (void)!::write(STDERR_FILENO, message, sizeof message - 1);
            ::_exit(1);
        });
        ::alarm(seconds);
#if !defined(__SANITIZE_ADDRESS__)
        m_limited = addressSpaceBytes > 0 && ::getrlimit(RLIMIT_AS, &m_previous) == 0;
        if (m_limited) {
            rlimit tight = m_previous;
            if (tight.rlim_max == RLIM_INFINITY || tight.rlim_max > addressSpaceBytes)
                tight.rlim_cur = addressSpaceBytes;
            m_limited = ::setrlimit(RLIMIT_AS, &tight) == 0;
        }
#else
        (void)addressSpaceBytes;
#endif
    }
    ~Watchdog()
    {
        ::alarm(0);
        std::signal(SIGALRM, SIG_DFL);
        if (m_limited)
            ::setrlimit(RLIMIT_AS, &m_previous);
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    rlimit m_previous {};
    bool m_limited = false;
};

} // namespace tavrin::test
