#pragma once

// A disk of its own for a test: a tmpfs of a few hundred kilobytes mounted on a fresh temporary folder (which needs
// root, as the tests run), so that writes into it meet a real full disk (ENOSPC) once fill() has taken the room
// that is left. Unmounted, with whatever was written into it, when it goes.

#include <QString>
#include <QTemporaryDir>

namespace tavrin::test {

class SmallDisk {
public:
    explicit SmallDisk(qint64 bytes = 512 * 1024);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Whether the disk is mounted (a test asserts it, or what it checks would happen on the ordinary disk).
    bool mounted() const { return m_mounted; }
    QString path() const { return m_mountPoint.path(); }
    QString filePath(const QString& name) const { return m_mountPoint.filePath(name); }

    // Takes every byte left with a filler file, so that the next write fails for want of room; true when a write
    // then fails so. free() removes the filler.
    bool fill();
    void free();
    // Mounts the disk again read-only, with what it holds, so that every write into it fails (EROFS), also for
    // root, as the tests run; true when it did.
    bool makeReadOnly();

private:
    QTemporaryDir m_mountPoint;
    bool m_mounted = false;
};

} // namespace tavrin::test
