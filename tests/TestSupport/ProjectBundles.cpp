/*
 * Builds recording projects for tests and turns the process's home, data home and working folder
 * towards a temporary folder, so that moves to the Trash land there. makeProject creates the
 * folders and fills in the metadata, while makeBundle also saves the project and writes a filler
 * capture file. PrivateTrash changes the environment of the whole process in its constructor and
 * puts it back in its destructor, so objects whose lifetimes overlap must end in reverse order.
 * breakTrash produces the faults, and trashBreakages pairs each of them with the parts from which
 * reason() builds the expected message.
 */
#include "ProjectBundles.h"

#include "TestSupport/EditFixtures.h"
#include "TestSupport/TestFiles.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrin::test {

RecordingProject makeProject(
    const QString& folder, double duration, bool systemAudio, bool microphone, QSize size, int frameRate)
{
    QDir().mkpath(folder);
    QDir(folder).mkpath(QString::fromLatin1(RecordingProject::clipsFolder));
    QDir(folder).mkpath(QString::fromLatin1(RecordingProject::audioFolder));
    RecordingProject project;
    project.url = folder;
    project.metadata.createdAt = QDateTime::currentDateTimeUtc();
    project.metadata.duration = duration;
    // Pixels and points get the same size, which makes this a capture at a scale of 1.
    project.metadata.pixelSize = QSizeF(size);
    project.metadata.pointSize = QSizeF(size);
    project.metadata.frameRate = frameRate;
    project.metadata.hasSystemAudio = systemAudio;
    project.metadata.hasMicrophone = microphone;
    project.edits = EditState::initial(duration);
    return project;
}

CaptureMetadata bundleMetadata()
{
    return metadata(false, false, false);
}

RecordingProject makeBundle(const QString& folder, const QString& name, qsizetype movieBytes)
{
    RecordingProject bundle
        = project(RecordingProject::makeBundleURL(folder, QDateTime::currentDateTime(), name), bundleMetadata());
    bundle.save();
    // The content is movieBytes times the letter 'm': the file has a size to measure but cannot be
    // played.
    writeFile(bundle.path(RecordingProject::captureFile), QByteArray(movieBytes, 'm'));
    return bundle;
}

// The initializers read the old environment and working folder before the body changes them.
// m_hadDataHome is kept beside the old value because an empty value alone does not say whether the
// variable was unset or set to nothing, and the destructor must restore the right one of the two.
PrivateTrash::PrivateTrash(Account account)
    : m_account(account)
    , m_oldDataHome(qgetenv("XDG_DATA_HOME"))
    , m_oldHome(qgetenv("HOME"))
    , m_hadDataHome(qEnvironmentVariableIsSet("XDG_DATA_HOME"))
    , m_oldCurrent(QDir::currentPath())
{
    const QString home = m_root.filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    // A working folder of the test's own: a failed move to the Trash must leave nothing there either.
    QDir().mkpath(currentFolder());
    QDir::setCurrent(currentFolder());
    qputenv("HOME", QFile::encodeName(home));
    // With XDG_DATA_HOME unset, the data home falls back to .local/share below the new HOME. That
    // folder is deliberately not created here.
    if (m_account == Account::fresh) {
        qunsetenv("XDG_DATA_HOME");
    } else {
        QDir().mkpath(dataHome());
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome()));
    }
}

QString PrivateTrash::dataHome() const
{
    // The fresh path has to equal the default below HOME, since no variable names it; the other
    // path is the one the constructor exports.
    return m_root.filePath(m_account == Account::fresh ? QStringLiteral("home/.local/share") : QStringLiteral("home/data"));
}

PrivateTrash::~PrivateTrash()
{
    // Members are destroyed after this body, so the process has left the temporary folder by the
    // time m_root removes it.
    QDir::setCurrent(m_oldCurrent);
    qputenv("HOME", m_oldHome);
    if (m_hadDataHome)
        qputenv("XDG_DATA_HOME", m_oldDataHome);
    else
        qunsetenv("XDG_DATA_HOME");
}

bool allocateFile(const QString& path, qint64 bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT, 0600);
    if (fd < 0)
        return false;
    // posix_fallocate returns the error number itself, 0 for success, instead of setting errno. It
    // rejects a length of 0, so bytes must be positive. A file created above stays on disk when
    // this fails.
    const int allocated = ::posix_fallocate(fd, 0, bytes);
    struct stat info { };
    const bool stated = ::fstat(fd, &info) == 0;
    ::close(fd);
    // st_blocks counts units of 512 bytes whatever the file system's block size: 1048576 bytes
    // need at least 2048 of them. A sparse file has the right length but too few blocks.
    return allocated == 0 && stated && qint64(info.st_blocks) * 512 >= bytes;
}

QString PrivateTrash::folder(const QString& name) const
{
    const QString path = m_root.filePath(name);
    QDir().mkpath(path);
    return path;
}

QString PrivateTrash::currentFolder() const
{
    return m_root.filePath(QStringLiteral("current"));
}

QString PrivateTrash::trashFiles() const
{
    return dataHome() + QStringLiteral("/Trash/files");
}

QStringList PrivateTrash::trashed() const
{
    // Hidden entries are left out, and a Trash that does not exist yet gives an empty list.
    return QDir(trashFiles()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
}

QString PrivateTrash::trashFolder() const
{
    return dataHome() + QStringLiteral("/Trash");
}

// Each call starts from a removed Trash, so breakages can follow one another on the same object.
// The ASSERT_TRUE checks need a function returning void, and a failing one leaves only this
// function, not the calling test.
void PrivateTrash::breakTrash(Breakage how) const
{
    const QString trash = trashFolder();
    if (!QFile::remove(trash)) // a Trash broken before may be a file
        QDir(trash).removeRecursively();
    // Handled before the folder is made, because the remaining cases all need the Trash to be a
    // real folder.
    if (how == Breakage::trashIsAFile) {
        writeFile(trash, "not a folder");
        return;
    }
    QDir().mkpath(trash);
    const QString files = trash + QStringLiteral("/files");
    const QString info = trash + QStringLiteral("/info");
    switch (how) {
    // Already returned above; listed so that the switch names every enumerator.
    case Breakage::trashIsAFile:
        break;
    case Breakage::infoIsAFile:
        QDir().mkpath(files);
        writeFile(info, "not a folder");
        break;
    case Breakage::infoIsADanglingLink:
        QDir().mkpath(files);
        ASSERT_TRUE(QFile::link(trash + QStringLiteral("/nothing here"), info));
        break;
    case Breakage::filesIsAFile:
        writeFile(files, "not a folder");
        QDir().mkpath(info);
        break;
    case Breakage::infoReadOnly:
        QDir().mkpath(files);
        QDir().mkpath(info);
        // The owner may still list and enter the folder but cannot create the entry that a move to
        // the Trash records in info.
        ASSERT_TRUE(QFile::setPermissions(info, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        break;
    }
}

// For a Trash at /t/Trash, a plain file at info gives "/t/Trash/info is not a folder", and the
// read-only row gives "Tavrin is not allowed to write in /t/Trash/info".
QString TrashBreakage::reason(const QString& trash) const
{
    // A folder its owner may not write to: the sentence leads with who may not.
    if (what.isEmpty())
        return QStringLiteral("Tavrin is not allowed to write in ") + trash + place;
    return trash + place + QLatin1Char(' ') + what;
}

bool TrashBreakage::refusesThisProcess() const
{
    // Only the read-only row rests on permissions; the others put the wrong kind of entry in the
    // way, which stops root too.
    if (how != PrivateTrash::Breakage::infoReadOnly || ::geteuid() != 0)
        return true;
    std::cerr << "[ SKIPPED  ] the row \"" << name << "\": this process may write to a read-only folder\n";
    return false;
}

std::vector<TrashBreakage> trashBreakages()
{
    using Breakage = PrivateTrash::Breakage;
    // The last row's empty text is what makes reason() choose the sentence about not being allowed
    // to write.
    return {
        { "the Trash is a file", Breakage::trashIsAFile, {}, QStringLiteral("is not a folder") },
        { "info is a file", Breakage::infoIsAFile, QStringLiteral("/info"), QStringLiteral("is not a folder") },
        { "info is a dangling link", Breakage::infoIsADanglingLink, QStringLiteral("/info"),
            QStringLiteral("is a link to something that is not there") },
        { "files is a file", Breakage::filesIsAFile, QStringLiteral("/files"), QStringLiteral("is not a folder") },
        { "info is read-only", Breakage::infoReadOnly, QStringLiteral("/info"), QString() },
    };
}

} // namespace tavrin::test
