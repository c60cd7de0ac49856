/*
 * Makes, reads and describes files for tests. The state functions turn what lies on disk into
 * strings, so a test can take them before and after an action and compare. They look at each name
 * with lstat() first and open the contents of regular files only, since opening a FIFO could
 * block. The crafted files are made by functions that the caller runs later, against targets made
 * beforehand.
 */
#include "TestFiles.h"

#include "Support/AtomicFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <stdexcept>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace tavrin::test {

void writeFile(const QString& path, const QByteArray& bytes)
{
    // QFile creates a file but no folders, so the folder has to be there before open().
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // ASSERT_TRUE records the failure and leaves this function only; the calling test goes on
    // unless it checks for that itself.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size()) << path.toStdString();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

QJsonObject readJsonObject(const QString& path)
{
    // Bytes that do not parse give a null document, and object() of that, or of a top-level array,
    // is empty.
    return QJsonDocument::fromJson(AtomicFile::read(path)).object();
}

void writeEarlierExport(const QString& path)
{
    QFile file(path);
    // The exception leaves the caller too, which an ASSERT in here would not do.
    if (!file.open(QIODevice::WriteOnly) || file.write("an earlier export") < 0)
        throw std::runtime_error("cannot write the earlier export");
}

QStringList folderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

QStringList entriesBesideProjects(const QString& folder)
{
    QStringList names = folderEntries(folder);
    names.removeIf([](const QString& name) { return name.endsWith(QLatin1String(".tavrin")); });
    return names;
}

QString fileState(const QString& path)
{
    struct stat info { };
    // lstat() describes a link itself, so a link whose target is gone still gets a full state and
    // not "(missing)".
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QFileInfo(path).fileName() + QStringLiteral(" (missing)");
    // The octal mode holds kind and permissions together: a regular file with 0644 reads 100644, a
    // FIFO with 0600 reads 10600. The arg() with several strings fills all places in one pass, so
    // a "%2" inside a file name stays as it is.
    QString state = QStringLiteral("%1 mode %2 device %3").arg(QFileInfo(path).fileName(),
        QString::number(info.st_mode, 8), QString::number(info.st_rdev));
    if (S_ISLNK(info.st_mode))
        state += QStringLiteral(" to ") + QFileInfo(path).symLinkTarget();
    if (S_ISREG(info.st_mode))
        state += QStringLiteral(" bytes ") + QString::fromLatin1(readFile(path).toHex());
    return state;
}

QStringList folderState(const QString& folder)
{
    QStringList states;
    // QDir::System brings in FIFOs, sockets, devices and broken links, which Qt leaves out of a
    // listing otherwise.
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
             | QDir::NoDotAndDotDot, QDir::Name))
        states << fileState(QDir(folder).filePath(name));
    return states;
}

QStringList treeState(const QString& folder)
{
    QStringList states;
    const QDir top(folder);
    QDirIterator it(
        folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat info { };
        // An entry that went away between the listing and this call is left out.
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            continue;
        // Paths relative to the top let the states of two trees in different places be compared.
        QString state = QStringLiteral("%1 mode %2").arg(top.relativeFilePath(path), QString::number(info.st_mode, 8));
        if (S_ISLNK(info.st_mode))
            state += QStringLiteral(" to ") + QFileInfo(path).symLinkTarget();
        if (S_ISREG(info.st_mode)) {
            QFile file(path);
            QCryptographicHash hash(QCryptographicHash::Sha256);
            // addData() reads the file piece by piece, so a large recording is not held in memory
            // whole, and returns false when reading fails.
            if (file.open(QIODevice::ReadOnly) && hash.addData(&file))
                state += QStringLiteral(" sha256 ") + QString::fromLatin1(hash.result().toHex());
            else
                state += QStringLiteral(" unreadable");
        }
        states << state;
    }
    // QDirIterator promises no order; sorted, equal trees give equal lists.
    states.sort();
    return states;
}

void makeStandInDevice(const QString& path)
{
    if (::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), path)) << path.toStdString();
    }
}

std::vector<CraftedFile> craftedSettingsFiles(const QString& outside, const QByteArray& elsewhereBytes)
{
    const QDir folder(outside);
    const QString elsewhere = folder.filePath(QStringLiteral("elsewhere.conf"));
    // This comes first because writeFile() also makes the `outside` folder, which mkfifo() and
    // mknod() below need.
    writeFile(elsewhere, elsewhereBytes);
    const QString fifo = folder.filePath(QStringLiteral("fifo"));
    // EXPECT, since ASSERT returns without a value and cannot stand in a function that returns
    // one.
    EXPECT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString device = folder.filePath(QStringLiteral("device"));
    makeStandInDevice(device);
    const auto linkTo = [](const QString& target) {
        // The target is captured by value: the inner function runs after linkTo's parameter is
        // gone.
        return [target](const QString& path) { ASSERT_TRUE(QFile::link(target, path)); };
    };
    return {
        { "a link to a settings file elsewhere", linkTo(elsewhere) },
        { "a link to a device", linkTo(device) },
        { "a link to a FIFO", linkTo(fifo) },
        { "a FIFO", [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); } },
    };
}

} // namespace tavrin::test
