#pragma once

#include <QUrl>

#include <functional>

namespace tavrin {

// Process-wide hooks that the application installs at the end of its start-up; until then they are
// empty and their callers do nothing. Main thread.
namespace AppHooks {
// Opens a URL with the desktop's handler for it (a settings page, a folder, a web page); false when the desktop has
// none to hand it to.
std::function<bool(const QUrl&)>& openUrl();
// Starts a new instance of Tavrin and quits this one; the new process starts only once the quit is committed.
std::function<void()>& relaunch();
// Quits as the tray's Quit does, asking about unsaved work first: the key of windows that have no quit of their own.
std::function<void()>& quit();
} // namespace AppHooks

} // namespace tavrin
