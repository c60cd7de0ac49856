#pragma once

#include <QString>

#include <memory>

namespace tavrin {

// An exclusive advisory lock (flock) on an existing file, held for as long as the object lives. The kernel
// drops it when the holder ends in any way, a crash or SIGKILL included, so a lock that can be taken means
// nobody is working on the file any more. Each lock opens the file anew, so two locks on one file exclude
// each other within one process too. Not for files on network shares, where flock may not reach the server.
class FileLock {
public:
    // Opens the file at path and takes its lock: waits for it when `wait` is set, else gives up at once when
    // someone else holds it. Returns nothing when the lock is held elsewhere (without waiting) or the file
    // cannot be opened (it is gone).
    static std::unique_ptr<FileLock> acquire(const QString& path, bool wait);
    // The same on a lock file of its own beside what it guards (an index, a socket): made, user-only, when
    // missing; a link or anything but a regular file in its place is refused. The file is never removed: a holder
    // that removed it would let the next one lock a new file while a waiter still waits on the old. A lock held
    // elsewhere is waited for at most waitMs (0: not at all). busy, when given, tells a lock still held elsewhere
    // then from a file that cannot be made or opened; why, when given, says for the user why it cannot ("it is a
    // symbolic link", "it is a folder", the system's reason), and is empty when the lock was had or busy.
    static std::unique_ptr<FileLock> acquireLockFile(
        const QString& path, int waitMs, bool* busy = nullptr, QString* why = nullptr);

    // How long a change of a shared file waits for the lock another process holds. A writer holds it for the
    // milliseconds of one read and write; a holder that keeps it longer (stopped, hung) must not freeze the
    // window that waits: the change then waits for a later attempt.
    static constexpr int patienceMs = 1000;

    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Whether the locked file is still the one named path: false once it was removed or replaced since the
    // lock was opened (a holder that finished with the file removes it before letting go).
    bool stillAt(const QString& path) const;

private:
    explicit FileLock(int descriptor);
    int m_descriptor = -1;
};

} // namespace tavrin
