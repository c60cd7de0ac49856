#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace tavrin {

// Shows a file or folder selected in the desktop's file manager: org.freedesktop.FileManager1.ShowItems on the
// session bus, else (no bus, no answer within 3 s, or an error) its parent folder opened through
// AppHooks::openUrl. Returns at once: the file manager's answer is awaited by the event loop, so a slow one never
// holds the interface. When neither way could show the item (no file manager answers and the desktop takes no
// folder, or the hook is unset), an alert over `window` (the one in front when it is null or gone) says that no
// file manager could be opened and where the item is. `done`, when given, is told afterwards whether either way
// could show the item. Main thread.
void revealInFileManager(const QString& path, QWidget* window, std::function<void(bool shown)> done = {});

} // namespace tavrin
