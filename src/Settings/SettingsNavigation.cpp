/*
 * Holds the selected settings pane for the whole process and announces changes.
 */
#include "Settings/SettingsNavigation.h"

namespace tavrin {

SettingsNavigation& SettingsNavigation::shared()
{
    static SettingsNavigation* navigation = new SettingsNavigation; // lives for the whole process
    return *navigation;
}

void SettingsNavigation::setPane(SettingsPane pane)
{
    // The tab change that follows paneChanged calls back with the same pane and stops here.
    if (pane == m_pane)
        return;
    m_pane = pane;
    emit paneChanged(pane);
}

} // namespace tavrin
