#pragma once

#include "Settings/PermissionAccess.h"
#include "Settings/SettingsForm.h"

class QLabel;
class QPushButton;

namespace tavrin {

// The Permissions pane: one row for screen recording, the microphone and the camera, each with its state and
// the one action that can help. A granted row shows a green check and nothing more; one that can be checked
// shows "Check" (which marks it asked, checks again and refreshes); one the desktop has to change shows why (the
// check's reason) and "Open Settings…" only where the desktop's settings program for it is known and
// installed. A permission missing from the states counts as canAsk. The states are read afresh when the pane
// shows and whenever Tavrin becomes active again. Main thread.
class PermissionSettings : public SettingsForm {
    Q_OBJECT

public:
    PermissionSettings(PermissionAccess access, QWidget* parent = nullptr);

    // Reads every state and shows them.
    void refresh();
    void request(OrvelPermission permission);

    const PermissionStates& states() const { return m_states; }

    struct Row {
        QLabel* icon = nullptr;
        QLabel* title = nullptr;
        QLabel* reason = nullptr; // the extra line of needsSystemSettings
        QPushButton* check = nullptr; // "Check"
        QPushButton* openSettings = nullptr; // "Open Settings…"
    };
    const Row& row(OrvelPermission permission) const { return m_rows.at(permission); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showRow(OrvelPermission permission);

    PermissionAccess m_access;
    PermissionStates m_states;
    std::map<OrvelPermission, Row> m_rows;
};

} // namespace tavrin
