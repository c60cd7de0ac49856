#pragma once

#include <QString>

#include <functional>

class QSettings;

namespace tavrin {

// Saves made apart from any window's own action (the settings, the recent projects list, the screenshot library's
// list) tell here what went wrong, as a sentence for the user that names the file and the cause. Each sentence
// reaches the user once, through the teller the application installs (an alert); one told before the teller is
// installed reaches it then. Every one is logged, also when no teller is ever installed (an automation). Main
// thread.
namespace SaveTrouble {
void tell(const QString& sentence);
// Installs the teller, which is handed at once what was told before; an empty function removes it and forgets
// what was told.
void setTeller(std::function<void(const QString&)> teller);
// Writes what settings hold to their file, and when that fails tells "Tavrin could not save <what> in “<file>”:
// <cause>. …" (the cause as AtomicFile::whyUnwritable finds it: QSettings does not say). True when written.
bool sync(QSettings& settings, const QString& what);
} // namespace SaveTrouble

} // namespace tavrin
