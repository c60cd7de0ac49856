/*
 * Turns the polled permission states and the flag for the screen at launch into a row's second
 * line, its buttons and the footer text. The relaunch test comes before the plain state in both
 * detail() and actions(), because a grant this process cannot use yet must not look finished.
 * status() may ask the fallback for a missing entry, while allGranted() and screenReady() look at
 * the polled entries alone.
 */
#include "Settings/ChecklistRules.h"

namespace tavrin {

PermissionStatus ChecklistRules::status(OrvelPermission permission) const
{
    const auto found = states.find(permission);
    if (found != states.end())
        return found->second;
    // With no fallback set, a missing entry gives a default-constructed status instead of calling
    // an empty function.
    return fallback ? fallback(permission) : PermissionStatus {};
}

bool ChecklistRules::screenRecordingNeedsRelaunch() const
{
    // With the flag false, both granted and needsSystemSettings give true and canAsk gives false.
    // With the flag true the state is not looked up.
    return !screenRecordingAtLaunch && status(OrvelPermission::screenRecording).state != PermissionState::canAsk;
}

bool ChecklistRules::needsRelaunch(OrvelPermission permission) const
{
    return permission == OrvelPermission::screenRecording && screenRecordingNeedsRelaunch();
}

bool ChecklistRules::allGranted() const
{
    for (const OrvelPermission permission : orvelPermissionValues.cases()) {
        const auto found = states.find(permission);
        if (found == states.end() || found->second.state != PermissionState::granted)
            return false;
    }
    // Three grants are not enough: a screen grant that came after launch still gives false here.
    return screenRecordingAtLaunch;
}

bool ChecklistRules::screenReady() const
{
    const auto found = states.find(OrvelPermission::screenRecording);
    return found != states.end() && found->second.state == PermissionState::granted && screenRecordingAtLaunch;
}

QString ChecklistRules::footerText() const
{
    if (screenReady())
        return QStringLiteral("You can change these later in Settings → Permissions.");
    if (screenRecordingNeedsRelaunch())
        return QStringLiteral("Already switched it on? Relaunch Tavrin to pick it up.");
    return QStringLiteral("Recording starts working once Screen Recording is on.");
}

QString ChecklistRules::detail(OrvelPermission permission) const
{
    if (needsRelaunch(permission))
        return QStringLiteral("Tavrin picks this up at its next launch.");
    const PermissionStatus current = status(permission);
    // An empty reason falls through to the purpose, so the line is not left blank.
    if (current.state == PermissionState::needsSystemSettings && !current.reason.isEmpty())
        return current.reason;
    return purpose(permission);
}

QList<ChecklistRules::Action> ChecklistRules::actions(OrvelPermission permission, bool canOpenSettings) const
{
    const bool screen = permission == OrvelPermission::screenRecording;
    QList<Action> buttons;
    if (needsRelaunch(permission)) {
        if (canOpenSettings)
            buttons.append({ QStringLiteral("Open Settings"), false, ActionKind::openSettings });
        buttons.append({ QStringLiteral("Relaunch"), true, ActionKind::relaunch });
        return buttons;
    }
    switch (status(permission).state) {
    case PermissionState::canAsk:
        // Prominence follows the screen row, so the optional permissions get the quiet button.
        buttons.append({ QStringLiteral("Check"), screen, ActionKind::check });
        break;
    case PermissionState::needsSystemSettings:
        if (canOpenSettings)
            buttons.append({ QStringLiteral("Open Settings"), screen, ActionKind::openSettings });
        break;
    case PermissionState::granted:
        break;
    }
    return buttons;
}

} // namespace tavrin
