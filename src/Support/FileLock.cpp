#include "Support/FileLock.h"

#include <QFile>

#include <cerrno>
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

} // namespace

std::unique_ptr<FileLock> FileLock::acquire(const QString& path, bool wait)
{
    // Non-blocking, so that a named pipe in the file's place cannot hold the caller up.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0 || lockDescriptor(descriptor, wait, nullptr) < 0)
        return nullptr;
    return std::unique_ptr<FileLock>(new FileLock(descriptor));
}

std::unique_ptr<FileLock> FileLock::acquireLockFile(const QString& path, bool wait, bool* busy)
{
    if (busy)
        *busy = false;
    const int descriptor = ::open(QFile::encodeName(path).constData(),
        O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, S_IRUSR | S_IWUSR);
    if (descriptor < 0)
        return nullptr;
    struct stat info { };
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(descriptor);
        return nullptr;
    }
    if (lockDescriptor(descriptor, wait, busy) < 0)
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
