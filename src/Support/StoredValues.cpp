/*
 * Tells a stored bool from its text form by the variant's type, so a number or text such as "True"
 * gives the fallback.
 */
#include "Support/StoredValues.h"

namespace tavrin {

bool readStoredBool(const QVariant& value, bool fallback)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() != QMetaType::QString)
        return fallback;
    const QString text = value.toString();
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return fallback;
}

} // namespace tavrin
