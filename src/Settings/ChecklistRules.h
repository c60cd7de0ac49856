#pragma once

#include "Settings/PermissionAccess.h"

#include <QList>
#include <QString>

#include <functional>

namespace tavrin {

// What the permissions checklist shows, worked out from the polled states and whether the screen could be
// recorded when this process started (a grant that came later is used only by a new process). Pure: a
// permission missing from states is asked of fallback.
struct ChecklistRules {
    PermissionStates states;
    bool screenRecordingAtLaunch = false;
    std::function<PermissionStatus(OrvelPermission)> fallback;

    enum class ActionKind { check, openSettings, relaunch };
    struct Action {
        QString title;
        bool prominent = false;
        ActionKind kind = ActionKind::check;
        bool operator==(const Action&) const = default;
    };

    PermissionStatus status(OrvelPermission permission) const;
    // The screen was not usable at launch and is no longer merely askable: only a new process can use it.
    bool screenRecordingNeedsRelaunch() const;
    bool needsRelaunch(OrvelPermission permission) const;
    // All three polled as granted and the screen usable since launch; missing entries give false.
    bool allGranted() const;
    // The screen polled as granted and usable since launch.
    bool screenReady() const;
    QString footerText() const;
    // The row's second line: the relaunch note, the reason the desktop gives, or what the permission is for.
    QString detail(OrvelPermission permission) const;
    // The row's buttons; "Open Settings" only where the desktop's settings program is known (canOpenSettings).
    QList<Action> actions(OrvelPermission permission, bool canOpenSettings) const;
};

} // namespace tavrin
