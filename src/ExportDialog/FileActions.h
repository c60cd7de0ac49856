#pragma once

#include <QString>

class QMimeData;

namespace tavrin {

// What the export sheet and the quick-export widget do with a written file: put it on the clipboard (showing it
// in the file manager is revealInFileManager's). Main thread.
namespace FileActions {
// The clipboard data of one file: its URL as text/uri-list and x-special/gnome-copied-files ("copy" and the URL),
// so file managers paste the file itself. The caller owns the result.
QMimeData* mimeDataFor(const QString& path);
// Replaces the clipboard's content by the file.
void copyToClipboard(const QString& path);
} // namespace FileActions

} // namespace tavrin
