#pragma once

#include <QString>

#include <functional>

namespace tavrin {

// Shows a file or folder selected in the desktop's file manager: org.freedesktop.FileManager1.ShowItems on the
// session bus, else (no bus, no answer within 3 s, or an error) its parent folder opened through
// AppHooks::openUrl (nothing where that is unset). Returns at once: the file manager's answer is awaited by the
// event loop, so a slow one never holds the interface. `done`, when given, is told afterwards whether either way
// could show the item (the folder counts as shown once it was handed to the hook). Main thread.
void revealInFileManager(const QString& path, std::function<void(bool shown)> done = {});

} // namespace tavrin
