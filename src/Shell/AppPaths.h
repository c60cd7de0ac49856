#pragma once

#include <QString>

#include <optional>

namespace tavrin {

// Where the application keeps its own data: <data home>/Tavrin (usually ~/.local/share/Tavrin). A folder of
// the former name "Orvel" is moved into place once.
class AppPaths {
public:
    // Worked out once per process on first use (thread-safe); the folder may not exist yet.
    static QString support();
    // Makes support() the given folder (an automation's scratch place) instead. Refused (false) once support() has
    // been asked: whatever read it keeps using the folder it got.
    static bool relocateSupport(const QString& folder);

    // The rule behind support(), for a given data-home folder: moves the former folder when only it exists.
    static QString resolveSupport(const QString& dataHome);

    // The home folder the process works under: homeVariable (HOME) when it is an absolute path other than the
    // root of the file system, else accountHome (the user database's) under the same rule, else none.
    static std::optional<QString> homeFolder(const QString& homeVariable, const QString& accountHome);
    // Sets HOME to homeFolder() of this process for the rest of its life, before anything asks QStandardPaths:
    // with HOME unset Qt puts the data, settings, desktop and movies folders at the root of the file system.
    // Returns false, leaving HOME as it is, when there is no home folder.
    static bool settleHome();

    static constexpr const char* kFolder = "Tavrin";
    static constexpr const char* kFormerFolder = "Orvel";
};

} // namespace tavrin
