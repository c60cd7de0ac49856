#include "Support/FileLock.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrin {

namespace {

// Takes the lock of an open descriptor, which it closes when the lock is not had.
int lockDescriptor(int descriptor, bool wait, bool* busy)
{
    int result;
    do
        result = ::flock(descriptor, LOCK_EX | (wait ? 0 : LOCK_NB));
    while (result != 0 && errno == EINTR);
    if (busy)
        *busy = result != 0 && errno == EWOULDBLOCK;
    if (result != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

// Takes the lock of an open descriptor within waitMs, which it closes when the lock is not had. flock has no
// time limit of its own: a lock held elsewhere is tried again every few milliseconds until the time is up.
int lockDescriptorWithin(int descriptor, int waitMs, bool* busy)
{
    const QDeadlineTimer deadline(std::max(waitMs, 0));
    for (;;) {
        int result;
        do
            result = ::flock(descriptor, LOCK_EX | LOCK_NB);
        while (result != 0 && errno == EINTR);
        if (result == 0) {
            if (busy)
                *busy = false;
            return descriptor;
        }
        const bool held = errno == EWOULDBLOCK;
        if (!held || deadline.hasExpired()) {
            if (busy)
                *busy = held;
            ::close(descriptor);
            return -1;
        }
        QThread::msleep(std::min<qint64>(5, std::max<qint64>(deadline.remainingTime(), 1)));
    }
}

// Why a lock file cannot be opened, from open()'s errno, for the user.
QString openFailure(int error)
{
    switch (error) {
    case ELOOP:
        return QStringLiteral("it is a symbolic link");
    case EISDIR:
        return QStringLiteral("it is a folder");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

} // namespace

std::unique_ptr<FileLock> FileLock::acquire(const QString& path, bool wait)
{
    // Non-blocking, so that a named pipe in the file's place cannot hold the caller up.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0 || lockDescriptor(descriptor, wait, nullptr) < 0)
        return nullptr;
    return std::unique_ptr<FileLock>(new FileLock(descriptor));
}

std::unique_ptr<FileLock> FileLock::acquireLockFile(const QString& path, int waitMs, bool* busy, QString* why)
{
    if (busy)
        *busy = false;
    if (why)
        why->clear();
    const int descriptor = ::open(QFile::encodeName(path).constData(),
        O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, S_IRUSR | S_IWUSR);
    if (descriptor < 0) {
        if (why)
            *why = openFailure(errno);
        return nullptr;
    }
    struct stat info { };
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (why)
            *why = S_ISFIFO(info.st_mode) ? QStringLiteral("it is a named pipe (FIFO)")
                                          : QStringLiteral("it is not a regular file");
        ::close(descriptor);
        return nullptr;
    }
    if (lockDescriptorWithin(descriptor, waitMs, busy) < 0)
        return nullptr;
    return std::unique_ptr<FileLock>(new FileLock(descriptor));
}

FileLock::FileLock(int descriptor)
    : m_descriptor(descriptor)
{
}

FileLock::~FileLock()
{
    ::close(m_descriptor); // closing the last descriptor of the open file releases the lock
}

bool FileLock::stillAt(const QString& path) const
{
    struct stat held { };
    struct stat named { };
    if (::fstat(m_descriptor, &held) != 0 || ::stat(QFile::encodeName(path).constData(), &named) != 0)
        return false;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

} // namespace tavrin
