#pragma once

#include <QString>

namespace tavrin {

// Shows a file or folder selected in the desktop's file manager: org.freedesktop.FileManager1.ShowItems on the
// session bus, else the parent folder opened with xdg-open (an argument list, never a shell). False when
// neither could be started. Main thread.
bool revealInFileManager(const QString& path);

} // namespace tavrin
