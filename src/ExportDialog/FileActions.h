#pragma once

#include <QString>

class QMimeData;

namespace tavrin {

// What the export sheet and the quick-export widget do with a written file. Main thread.
namespace FileActions {
// The clipboard data of one file: its URL as text/uri-list and x-special/gnome-copied-files ("copy" and the URL),
// so file managers paste the file itself. The caller owns the result.
QMimeData* mimeDataFor(const QString& path);
// Replaces the clipboard's content by the file.
void copyToClipboard(const QString& path);
// Shows the file selected in the file manager (org.freedesktop.FileManager1.ShowItems on the session bus), else
// opens its folder through AppHooks::openUrl (nothing where that is unset). Never runs a shell.
void reveal(const QString& path);
} // namespace FileActions

} // namespace tavrin
