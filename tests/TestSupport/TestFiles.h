#pragma once

// Small files a test writes and reads back.

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace tavrin::test {

// Writes bytes to path (making its folder); fails the test when that does not work.
void writeFile(const QString& path, const QByteArray& bytes);
// The bytes of a file; empty when it cannot be read.
QByteArray readFile(const QString& path);
// The bytes of a file, or "(missing)" when there is none, so a comparison says which.
QByteArray fileBytes(const QString& path);
// The top-level object of a JSON file; empty when it is no JSON object.
QJsonObject readJsonObject(const QString& path);

// An earlier export at `path` (the text "an earlier export"), which a failed export must leave alone.
void writeEarlierExport(const QString& path);
// Every entry of a folder, hidden ones too.
QStringList folderEntries(const QString& folder);
// Every entry of a folder (hidden ones too) but the project bundles, so an export's temporary files show.
QStringList entriesBesideProjects(const QString& folder);

// What tells that nothing at path was touched: the name's own kind and permissions (a link as the link, never
// followed), a device's numbers, where a link leads, and a regular file's bytes.
QString fileState(const QString& path);
// fileState() of every entry of a folder, hidden ones too, in name order.
QStringList folderState(const QString& folder);
// The same over everything below the folder, sub-folders entered (links never followed), each entry by its path
// below the folder, a regular file by the SHA-256 of its bytes.
QStringList treeState(const QString& folder);
// A device node of the test's own at path, with the null device's numbers, where the process may make one (as
// root); else a link to /dev/null. A write that wrongly replaced it takes nothing from the system. Fails the
// test when neither can be made.
void makeStandInDevice(const QString& path);

// One way a file may be no regular file, made at a path by `craft`.
struct CraftedFile {
    const char* name;
    std::function<void(const QString& path)> craft;
};
// The ways a settings file may be no regular file: a link to a file elsewhere (elsewhere.conf in `outside`, holding
// `elsewhereBytes`), a link to a device, a link to a FIFO, and a FIFO. The targets are made in `outside` at once.
std::vector<CraftedFile> craftedSettingsFiles(const QString& outside, const QByteArray& elsewhereBytes);

} // namespace tavrin::test
