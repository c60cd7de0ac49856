#pragma once

#include "Settings/SettingsPane.h"

#include <QObject>

namespace tavrin {

// Which pane of the settings window is selected, so that any caller can open the window at a pane and an open
// window follows. Kept in memory only: every launch starts at Recording. Main thread; one instance, shared().
class SettingsNavigation : public QObject {
    Q_OBJECT

public:
    static SettingsNavigation& shared();

    SettingsPane pane() const { return m_pane; }
    // Assigning the pane already selected emits nothing.
    void setPane(SettingsPane pane);

signals:
    void paneChanged(SettingsPane pane);

private:
    SettingsPane m_pane = SettingsPane::recording;
};

} // namespace tavrin
