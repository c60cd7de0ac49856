#pragma once

#include <QVariant>

namespace tavrin {

// A Boolean read back from a settings file: a stored bool, or the text "true" or "false" that the INI form
// gives back for one; anything else (a missing key, another type, other text) is the fallback.
bool readStoredBool(const QVariant& value, bool fallback);

} // namespace tavrin
