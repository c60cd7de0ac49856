#pragma once

#include <QString>

namespace tavrin {

// Names that come from outside the program (project files, canvas files, the clipboard, web services) are
// accepted only as plain file names that stay inside their folder.
class FileNames {
public:
    // True for a non-empty name without '/' or NUL that is neither "." nor "..".
    static bool isPlain(const QString& name);

    // The absolute path of name inside folder. Throws Error ("“name” is not a valid file name.") when the name
    // is not plain or the resolved path (following symlinks that exist) leaves the folder.
    static QString resolveInside(const QString& folder, const QString& name);

    // Bytes a UTF-8 file name may take on Linux file systems.
    static constexpr qsizetype maximumBytes = 255;
    // The file name stem + tail, stem cut short at a character's end so that the whole takes at most
    // maximumBytes of UTF-8.
    static QString fitted(const QString& stem, const QString& tail);
};

} // namespace tavrin
