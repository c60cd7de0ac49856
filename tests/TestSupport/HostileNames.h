#pragma once

#include <QString>

#include <atomic>
#include <thread>
#include <vector>

namespace tavrin::test {

// File names that read as markup wherever Qt guesses a text's format, for tests that hand them to the program: a
// picture of a named pipe of the test's own (laying it out would wait on the pipe for good), a 300-pixel font,
// entities and tags. The pipe is watched while the names live: a reader that opens it is let go at once (it reads
// nothing), so that a regression fails the test instead of hanging it, and pipeOpened() tells that it happened.
class HostileNames {
public:
    struct Name {
        const char* label;
        QString name; // without a suffix; each makes a file name
    };

    explicit HostileNames(const QString& folder);
    ~HostileNames();
    HostileNames(const HostileNames&) = delete;
    HostileNames& operator=(const HostileNames&) = delete;

    const std::vector<Name>& names() const { return m_names; }
    QString pipe() const { return m_pipe; }
    bool pipeOpened() const { return m_opened; }

private:
    QString m_pipe;
    std::vector<Name> m_names;
    std::atomic<bool> m_stop { false };
    std::atomic<bool> m_opened { false };
    std::thread m_watch;
};

} // namespace tavrin::test
