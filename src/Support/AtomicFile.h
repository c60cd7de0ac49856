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

    // Reads a whole file; throws FileError ("Could not read “name”.") when it cannot be opened or read.
    static QByteArray read(const QString& path);
};

} // namespace tavrin
