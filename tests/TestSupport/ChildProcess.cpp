/*
 * Starts helper programs by fork and exec with their own arguments, environment and standard
 * streams, and later ends them and collects their exit status. The pointer arrays built before the
 * fork point into byte arrays that must stay unchanged until exec. The id returned by the first
 * function is handed by reference to the second, which resets it to -1, so a repeated call does
 * nothing.
 */
#include "TestSupport/ChildProcess.h"

#include <QByteArray>
#include <QList>
#include <QThread>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tavrin::test {

pid_t spawnWithTheTest(
    const QStringList& arguments, int keepFd, const QStringList& environment, const QString& errorFile)
{
    if (arguments.isEmpty())
        return -1;
    // Everything the child uses is made here: between fork and exec it may only call what is safe in a signal
    // handler, since other threads of this program may hold the allocator's locks.
    QList<QByteArray> argumentBytes;
    for (const QString& argument : arguments)
        argumentBytes.append(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& argument : argumentBytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    QList<QByteArray> environmentBytes;
    for (const QString& entry : environment)
        environmentBytes.append(entry.toLocal8Bit());
    std::vector<char*> envp;
    for (char** variable = environ; *variable; ++variable) {
        // The compared length takes in the "=", so an entry "HOME=/tmp" replaces "HOME=/root" (5
        // characters compared) but leaves "HOMEPAGE=x" alone.
        const char* equals = std::strchr(*variable, '=');
        const size_t nameLength = equals ? size_t(equals - *variable) + 1 : std::strlen(*variable);
        bool replaced = false;
        for (const QByteArray& entry : environmentBytes)
            replaced = replaced || std::strncmp(entry.constData(), *variable, nameLength) == 0;
        if (!replaced)
            envp.push_back(*variable);
    }
    for (QByteArray& entry : environmentBytes)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    const QByteArray errors = errorFile.isEmpty() ? QByteArray("/dev/null") : errorFile.toLocal8Bit();

    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent may have ended before prctl took effect, and then no death signal would come;
        // a changed parent id shows that.
        if (getppid() != parent)
            _exit(127);
        const int devNull = open("/dev/null", O_RDWR);
        const int errorOutput = open(errors.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        dup2(devNull, STDIN_FILENO);
        dup2(devNull, STDOUT_FILENO);
        dup2(errorOutput >= 0 ? errorOutput : devNull, STDERR_FILENO);
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != keepFd)
                close(fd);
        execvpe(argv[0], argv.data(), envp.data());
        // Reached when exec fails: the caller already holds a valid id, and the child just ends
        // with status 127.
        _exit(127);
    }
    return pid;
}

void endChild(pid_t& pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        const pid_t ended = waitpid(pid, nullptr, WNOHANG);
        // A negative result means there is no such child left to wait for, so polling further
        // would be pointless.
        if (ended == pid || ended < 0) {
            pid = -1;
            return;
        }
        QThread::msleep(10);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

} // namespace tavrin::test
