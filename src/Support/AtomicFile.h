#pragma once

#include <QByteArray>
#include <QString>

namespace tavrin {

// Whole-file writes that either replace the file completely or leave it as it was: the bytes go to a
// temporary sibling that is renamed over the target only after everything was written and flushed.
class AtomicFile {
public:
    // Throws FileError ("Could not save “name”.", the system's reason as detail) on any failure.
    static void write(const QString& path, const QByteArray& bytes);

    // Reads back a whole record file (InputFile::read within InputFile::kDocumentBytes); throws FileError as
    // InputFile does.
    static QByteArray read(const QString& path);
};

} // namespace tavrin
