#pragma once

#include <QString>

namespace tavrin {

// Where the application keeps its own data: <data home>/Tavrin (usually ~/.local/share/Tavrin). A folder of
// the former name "Orvel" is moved into place once.
class AppPaths {
public:
    // Worked out once per process on first use (thread-safe); the folder may not exist yet.
    static QString support();

    // The rule behind support(), for a given data-home folder: moves the former folder when only it exists.
    static QString resolveSupport(const QString& dataHome);

    static constexpr const char* kFolder = "Tavrin";
    static constexpr const char* kFormerFolder = "Orvel";
};

} // namespace tavrin
