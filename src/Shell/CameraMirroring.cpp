/*
 * Copies the mirroring preference to the badge once, then again at each renderChanged signal.
 */
#include "Shell/CameraMirroring.h"

#include "Controls/LiveCameraBadge.h"
#include "Shell/Preferences.h"

namespace tavrin {

void followMirroring(LiveCameraBadge& badge, const Preferences& preferences)
{
    badge.setMirrored(preferences.render().camera.mirrored);
    // The badge is the connection's context, so destroying it ends the updates.
    QObject::connect(&preferences, &Preferences::renderChanged, &badge,
        [&badge, &preferences] { badge.setMirrored(preferences.render().camera.mirrored); });
}

} // namespace tavrin
