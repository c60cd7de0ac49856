#pragma once

// Real project bundles in temporary folders, and a private Trash, for the tests of documents, libraries,
// compositions and exports.

#include "Project/RecordingProject.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <vector>

namespace tavrin::test {

// A project in `folder` (created with its clips and audio folders) over a capture of `duration` seconds at
// `frameRate` fps and `size` pixels, with the initial edit. Writes no movie and no manifest.
RecordingProject makeProject(const QString& folder, double duration, bool systemAudio = false, bool microphone = false,
    QSize size = QSize(64, 48), int frameRate = 30);

// A 12.5 s display recording made on 2025-03-01 at 14:05:09 UTC, with no sound and no camera.
CaptureMetadata bundleMetadata();

// A saved bundle "<name>.tavrin" in folder with the initial edit, the default look and a capture.mov of
// movieBytes bytes.
RecordingProject makeBundle(const QString& folder, const QString& name, qsizetype movieBytes = 16);

// Makes a file at path that really takes `bytes` of disk space (a sparse file would take almost none), as a long
// recording does, without writing them; false where the file system cannot allocate space without writing it.
bool allocateFile(const QString& path, qint64 bytes);

// Points QFile::moveToTrash at a Trash inside a temporary folder for the fixture's lifetime: the Trash of
// the data home ($XDG_DATA_HOME/Trash) is used for files on the same mount as the home folder, so both are
// moved into the temporary folder, beside the files the test makes.
class PrivateTrash {
public:
    // withDataHome: the data home exists (XDG_DATA_HOME names it); fresh: an account that has never had one
    // (XDG_DATA_HOME unset, no ~/.local/share).
    enum class Account { withDataHome, fresh };
    explicit PrivateTrash(Account account = Account::withDataHome);
    ~PrivateTrash();
    PrivateTrash(const PrivateTrash&) = delete;
    PrivateTrash& operator=(const PrivateTrash&) = delete;

    // A folder for the test's own files, on the same mount as the Trash.
    QString folder(const QString& name = QStringLiteral("work")) const;
    QString currentFolder() const;
    // The data home whose Trash is used; on a fresh account it does not exist until something makes it.
    QString dataHome() const;
    QString trashFiles() const;
    QStringList trashed() const;
    // The home Trash folder (it may not exist yet).
    QString trashFolder() const;

    // Ways to break the home Trash so that it takes nothing more. All but infoReadOnly refuse root as well.
    enum class Breakage {
        trashIsAFile, // a plain file in the Trash folder's place
        infoIsAFile, // the Trash and files/ are fine; info/ is a plain file
        infoIsADanglingLink, // info/ is a symbolic link to nothing
        filesIsAFile, // files/ is a plain file
        infoReadOnly, // info/ is a folder its owner cannot write to
    };
    // Makes every later move to the Trash fail.
    void breakTrash(Breakage how = Breakage::trashIsAFile) const;

private:
    QTemporaryDir m_root;
    Account m_account;
    QByteArray m_oldDataHome;
    QByteArray m_oldHome;
    bool m_hadDataHome;
    QString m_oldCurrent;
};

// A way to break the home Trash, named for a test's trace, with the reason the system gives for it.
struct TrashBreakage {
    const char* name;
    PrivateTrash::Breakage how;
    QString place; // where the move fails, below the Trash folder ("/info"; empty: the Trash folder itself)
    QString what; // what is wrong there, after the place's path ("is not a folder")
    // The refusal's reason for the Trash folder trash: "<trash>/info is not a folder".
    QString reason(const QString& trash) const;
    // Whether it refuses this process (the system lets root write to a read-only folder); when not, says that
    // the test leaves the row out.
    bool refusesThisProcess() const;
};
// Every breakage of PrivateTrash::Breakage.
std::vector<TrashBreakage> trashBreakages();

} // namespace tavrin::test
