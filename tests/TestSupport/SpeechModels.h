#pragma once

#include <QString>
#include <QStringList>

namespace tavrin::test {

// A speech model folder holding one installed-looking model a language (folder names like "en-us"): the files
// the speech layer looks for, all empty, so the languages are offered but no recogniser can load them.
void writeSpeechModelFolder(const QString& folder, const QStringList& languages);

} // namespace tavrin::test
