#pragma once

#include <QString>

#include <functional>

namespace tavrin {

// Shows a file or folder selected in the desktop's file manager: org.freedesktop.FileManager1.ShowItems on the
// session bus, else (no bus, no answer within 3 s, or an error) the parent folder opened with xdg-open (an
// argument list, never a shell). Returns at once: the file manager's answer is awaited by the event loop, so a
// slow one never holds the interface. `done`, when given, is told afterwards whether either way could show the
// item. Main thread.
void revealInFileManager(const QString& path, std::function<void(bool shown)> done = {});

} // namespace tavrin
