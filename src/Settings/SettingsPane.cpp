/*
 * Maps each settings pane to its tab title and to the name of its symbol.
 */
#include "Settings/SettingsPane.h"

namespace tavrin {

QString title(SettingsPane pane)
{
    // Without a default case, a compiler that checks enum switches can point out a new pane that
    // has no title. Permissions leaves the switch and takes the final return, which the function
    // needs on every path.
    switch (pane) {
    case SettingsPane::recording:
        return QStringLiteral("Recording");
    case SettingsPane::screenshots:
        return QStringLiteral("Screenshots");
    case SettingsPane::quickExport:
        return QStringLiteral("Quick Export");
    case SettingsPane::shortcuts:
        return QStringLiteral("Shortcuts");
    case SettingsPane::permissions:
        break;
    }
    return QStringLiteral("Permissions");
}

QString symbol(SettingsPane pane)
{
    switch (pane) {
    case SettingsPane::recording:
        return QStringLiteral("record.circle");
    case SettingsPane::screenshots:
        return QStringLiteral("camera.viewfinder");
    case SettingsPane::quickExport:
        return QStringLiteral("square.and.arrow.up");
    case SettingsPane::shortcuts:
        return QStringLiteral("command");
    case SettingsPane::permissions:
        break;
    }
    return QStringLiteral("lock.shield");
}

} // namespace tavrin
