#pragma once

#include "Capture/Permissions.h"

#include <QFuture>
#include <QString>

#include <functional>
#include <map>

namespace tavrin {

// How the permission views reach the permissions: the state with its reason, the check a "Check" button runs,
// and the desktop's settings page. system() goes to the real checks (Capture/Permissions) with the "asked"
// marks in the given settings file; a test may give states of its own where the machine cannot have them (a
// camera). Main thread.
struct PermissionAccess {
    std::function<PermissionStatus(OrvelPermission)> status;
    // Marks the permission as asked and checks it again; the future's continuation refreshes the view.
    std::function<QFuture<bool>(OrvelPermission)> request;
    std::function<bool(OrvelPermission)> canOpenSettings;
    std::function<void(OrvelPermission)> openSettings;

    static PermissionAccess system(const QString& marksFile);
};

// The three permissions with their states, in the order of OrvelPermission.
using PermissionStates = std::map<OrvelPermission, PermissionStatus>;

// The user-facing name and what each permission is for.
QString title(OrvelPermission permission);
QString purpose(OrvelPermission permission);

} // namespace tavrin
