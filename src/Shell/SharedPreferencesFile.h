#pragma once

#include <QString>

#include <optional>

namespace tavrin {

// The settings file Preferences::shared() opens instead of Preferences::defaultFile(): an automation's own, so that
// the user's settings are neither read nor written while it runs. Main thread.
class SharedPreferencesFile {
public:
    // Sets the file; refused (false) once Preferences::shared() exists, which keeps the file it opened.
    static bool use(const QString& file);
    // What Preferences::shared() asks when it is made: the file use() set, if any. From then on use() is refused.
    static std::optional<QString> claim();
    // The file a user knows `file` by: the user's own settings file (Preferences::defaultFile()) for the file use()
    // set, which stands in for it while an automation runs; any other file is itself. For what names the settings
    // file to the user, so that an automation's pictures show what the user sees.
    static QString usersName(const QString& file);
};

} // namespace tavrin
