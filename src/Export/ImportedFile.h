#pragma once

#include <QMimeType>
#include <QString>
#include <QStringList>

#include <functional>

namespace tavrin {

// What the imports need to know of a file they are handed: its type (from QMimeDatabase: the file's content and
// its name's extension) and a copy of it made safely.
namespace ImportedFile {

// The file's type, or an invalid type when neither its name nor its bytes give one (QMimeDatabase falls back to
// application/octet-stream for a file whose bytes it does not know; that counts as none).
QMimeType typeOf(const QString& path);

// Whether the type is, or is a kind of, one of the named types (a name "audio/*" stands for every audio type).
bool conformsTo(const QMimeType& type, const QStringList& names);

// Copies the file at source to destination, which must not exist yet: the source is opened as a regular file
// (InputFile, the movie and sound size limit), copied to a temporary file beside the destination and renamed into
// place only when complete. `keepGoing` is asked between pieces; when it answers false the copy stops and leaves
// nothing. Returns false when cancelled. Throws FileError when the copy cannot be made.
bool copy(const QString& source, const QString& destination, const std::function<bool()>& keepGoing = {});

} // namespace ImportedFile

} // namespace tavrin
