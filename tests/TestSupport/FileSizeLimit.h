#pragma once

// A file-size limit on this process while it lives, so that a write stops part-way as on a full disk (it works for
// root too): a write past the limit fails with EFBIG instead of raising SIGXFSZ, which is ignored meanwhile. Both
// are put back as they were when it goes.

#include <csignal>
#include <sys/resource.h>

namespace tavrin::test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        if (::getrlimit(RLIMIT_FSIZE, &m_previous) != 0)
            return;
        rlimit tight = m_previous;
        tight.rlim_cur = bytes;
        m_limited = ::setrlimit(RLIMIT_FSIZE, &tight) == 0;
    }
    ~FileSizeLimit()
    {
        if (m_limited)
            ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // Whether the limit holds (a test asserts it, or its failure would prove nothing).
    bool holds() const { return m_limited; }

private:
    rlimit m_previous {};
    bool m_limited = false;
    void (*m_handler)(int) = SIG_DFL;
};

} // namespace tavrin::test
