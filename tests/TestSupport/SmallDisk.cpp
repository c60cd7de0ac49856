/*
 * Mounts a size-limited tmpfs on a temporary folder and brings it into one of two failing states:
 * no room left, or read-only. m_mounted records whether the mount worked and decides whether the
 * destructor unmounts. fill() and free() share one filler file, so room comes back without
 * touching what a test wrote.
 */
#include "TestSupport/SmallDisk.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace tavrin::test {

namespace {

constexpr const char* kFillerName = ".filler";

} // namespace

SmallDisk::SmallDisk(qint64 bytes)
{
    if (!m_mountPoint.isValid())
        return;
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    m_mounted
        = ::mount("tavrin-test", QFile::encodeName(m_mountPoint.path()).constData(), "tmpfs", 0, options.constData())
        == 0;
}

SmallDisk::~SmallDisk()
{
    // Runs before m_mountPoint is destroyed and removes its folder; MNT_DETACH lets the unmount go
    // through even while a file there is open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_mountPoint.path()).constData(), MNT_DETACH);
}

bool SmallDisk::fill()
{
    const QByteArray filler = QFile::encodeName(filePath(QLatin1String(kFillerName)));
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'x');
    bool full = false;
    while (!full) {
        const ssize_t written = ::write(fd, block.constData(), size_t(block.size()));
        if (written < 0 && errno == EINTR)
            continue;
        // Only ENOSPC counts as full: a short write goes round again, and another error ends the
        // loop with full still false.
        full = written < 0 && errno == ENOSPC;
        if (written <= 0 && !full)
            break;
    }
    ::close(fd);
    // The last partial page may still take a byte or two: what matters is that a whole write no longer fits.
    const QByteArray probe = QFile::encodeName(filePath(QStringLiteral(".probe")));
    const int test = ::open(probe.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool refused = test < 0 && errno == ENOSPC;
    if (test >= 0) {
        refused = ::write(test, block.constData(), size_t(block.size())) < 0 && errno == ENOSPC;
        ::close(test);
        ::unlink(probe.constData());
    }
    return full && refused;
}

void SmallDisk::free()
{
    QFile::remove(filePath(QLatin1String(kFillerName)));
}

bool SmallDisk::makeReadOnly()
{
    // A remount needs only the target, and fails while a file there is open for writing.
    return m_mounted
        && ::mount(
               nullptr, QFile::encodeName(m_mountPoint.path()).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr)
        == 0;
}

} // namespace tavrin::test
