/*
 * Binds the permission views to the real checks and supplies the wording for each permission. The
 * status and request functions work on the same settings object, so a mark made by a request is
 * seen by the next status call.
 */
#include "Settings/PermissionAccess.h"

#include <QSettings>

#include <memory>

namespace tavrin {

PermissionAccess PermissionAccess::system(const QString& marksFile)
{
    // Shared ownership keeps the settings alive as long as any copy of these functions, well after
    // system() has returned.
    const auto marks = std::make_shared<QSettings>(marksFile, QSettings::IniFormat);
    return {
        [marks](OrvelPermission p) { return Permissions::status(p, *marks); },
        [marks](OrvelPermission p) {
            QFuture<bool> check = Permissions::request(p, *marks);
            // Writes the mark to the file now, without waiting for the check's future to finish.
            marks->sync();
            return check;
        },
        [](OrvelPermission p) { return Permissions::canOpenSettings(p); },
        [](OrvelPermission p) { Permissions::openSettings(p); },
    };
}

QString title(OrvelPermission permission)
{
    switch (permission) {
    case OrvelPermission::screenRecording:
        return QStringLiteral("Screen Recording");
    case OrvelPermission::microphone:
        return QStringLiteral("Microphone");
    case OrvelPermission::camera:
        // The camera leaves the switch so that the last return serves it and every path yields a
        // string.
        break;
    }
    return QStringLiteral("Camera");
}

QString purpose(OrvelPermission permission)
{
    switch (permission) {
    case OrvelPermission::screenRecording:
        return QStringLiteral("Required to capture anything at all.");
    case OrvelPermission::microphone:
        return QStringLiteral("Lets you narrate over the recording.");
    case OrvelPermission::camera:
        break;
    }
    return QStringLiteral("Adds a picture-in-picture webcam to the recording.");
}

} // namespace tavrin
