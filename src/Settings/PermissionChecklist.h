#pragma once

#include "Settings/ChecklistRules.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QHBoxLayout;

namespace tavrin {

class ChecklistButton;

// The first-run checklist of the three permissions, a dark rounded panel 520 wide that the capture bar hosts:
// each permission with its state, what it is for (or why the desktop refuses it) and the one action that helps
// ("Check", "Open Settings" where the desktop's settings program is known, "Relaunch"). It checks every state
// when shown, on refresh() and after a "Check"; while shown it polls every second only the screen's, which
// nothing announces: the microphone and camera change with their devices, which the platform announces (the
// capture bar calls refresh() then). A check that finds the states changed stores them, marks setup as
// finished ("hasCompletedPermissionSetup" = true in the marks file) when everything is granted and the screen
// was usable at launch, and calls onChange; one that finds the same states does nothing. The footer button
// ("Done" once everything is granted, else "Skip the rest") marks setup as finished too and calls onChange.
// While a check runs every "Check" is disabled. Main thread.
class PermissionChecklist : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* setupKey = "hasCompletedPermissionSetup";

    // screenRecordingAtLaunch: none takes the process's own (screenRecordingAtLaunch()).
    PermissionChecklist(PermissionAccess access, QString marksFile, std::function<void()> onChange,
        QWidget* parent = nullptr, std::optional<bool> screenRecordingAtLaunch = std::nullopt);

    // Whether the screen could be recorded when this process started: checked once, on first use, never again.
    static bool screenRecordingAtLaunch();

    void refresh();
    void ask(OrvelPermission permission);

    const ChecklistRules& rules() const { return m_rules; }
    std::optional<OrvelPermission> asking() const { return m_asking; }
    // The buttons now shown in a permission's row, and the footer's button.
    QList<ChecklistButton*> buttons(OrvelPermission permission) const;
    ChecklistButton* footerButton() const { return m_footerButton; }
    QLabel* detailLabel(OrvelPermission permission) const { return m_rows.at(permission).detail; }
    QLabel* footerLabel() const { return m_footer; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Row {
        QLabel* icon = nullptr;
        QLabel* detail = nullptr;
        QHBoxLayout* actions = nullptr;
        QList<ChecklistButton*> buttons;
    };

    void finishSetup();
    // Checks the given permissions again; the others keep the states last found.
    void check(const QList<OrvelPermission>& permissions);
    void showStates();
    void updateRow(OrvelPermission permission);

    PermissionAccess m_access;
    QString m_marksFile;
    std::function<void()> m_onChange;
    ChecklistRules m_rules;
    std::optional<OrvelPermission> m_asking;
    std::map<OrvelPermission, Row> m_rows;
    QLabel* m_footer;
    QHBoxLayout* m_footerLayout;
    ChecklistButton* m_footerButton = nullptr;
    QTimer m_poll;
};

} // namespace tavrin
