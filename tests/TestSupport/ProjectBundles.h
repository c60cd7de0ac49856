#pragma once

// Real project bundles in temporary folders, and a private Trash, for the tests of documents, libraries,
// compositions and exports.

#include "Project/RecordingProject.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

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
    // Makes every later move to the Trash fail: a plain file takes the Trash folder's place.
    void breakTrash() const;

private:
    QTemporaryDir m_root;
    Account m_account;
    QByteArray m_oldDataHome;
    QByteArray m_oldHome;
    bool m_hadDataHome;
    QString m_oldCurrent;
};

} // namespace tavrin::test
