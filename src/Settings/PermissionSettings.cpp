/*
 * Builds one settings section per permission and fits it to the state last read. Unlike the
 * checklist, it creates both buttons of a row up front and only shows or hides them, so a refresh
 * never deletes a widget. Showing the pane, returning to the application and a finished request
 * all lead to refresh(), which reads every state into m_states before showRow() updates the rows
 * from it.
 */
#include "Settings/PermissionSettings.h"

#include "Controls/Icons.h"
#include "Controls/Look.h"
#include "Support/Continuation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin {

PermissionSettings::PermissionSettings(PermissionAccess access, QWidget* parent)
    : SettingsForm(parent)
    , m_access(std::move(access))
{
    for (const OrvelPermission permission : orvelPermissionValues.cases()) {
        auto* line = new QWidget(this);
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        Row row;
        row.icon = new QLabel(line);
        row.icon->setFixedSize(20, 20);
        layout->addWidget(row.icon, 0, Qt::AlignTop);
        auto* text = new QVBoxLayout;
        text->setSpacing(3);
        row.title = new QLabel(title(permission), line);
        row.title->setFont(lookFont(13, QFont::Medium));
        text->addWidget(row.title);
        text->addWidget(caption(purpose(permission), line));
        row.reason = caption({}, line);
        row.reason->setTextFormat(Qt::PlainText); // the system's words, as they stand
        text->addWidget(row.reason);
        layout->addLayout(text, 1);
        layout->addSpacing(8);
        row.check = new QPushButton(QStringLiteral("Check"), line);
        row.openSettings = new QPushButton(QStringLiteral("Open Settings…"), line);
        layout->addWidget(row.check, 0, Qt::AlignTop);
        layout->addWidget(row.openSettings, 0, Qt::AlignTop);
        connect(row.check, &QPushButton::clicked, this, [this, permission] { request(permission); });
        connect(
            row.openSettings, &QPushButton::clicked, this, [this, permission] { m_access.openSettings(permission); });
        addSection()->addWidget(line);
        // Stored before showRow(), which finds the row with at() and would throw without it.
        m_rows[permission] = row;
        // No state has been read yet, so the row starts from a default status; the refresh on
        // showing the pane replaces it.
        showRow(permission);
    }
    finish();
    refreshOnReturn(this, [this] { refresh(); });
}

void PermissionSettings::showEvent(QShowEvent* event)
{
    SettingsForm::showEvent(event);
    refresh();
}

void PermissionSettings::refresh()
{
    PermissionStates states;
    for (const OrvelPermission permission : orvelPermissionValues.cases())
        states[permission] = m_access.status(permission);
    // The whole map is replaced before any row is drawn, so states() and the rows agree once
    // refresh() returns.
    m_states = states;
    for (const OrvelPermission permission : orvelPermissionValues.cases())
        showRow(permission);
}

void PermissionSettings::request(OrvelPermission permission)
{
    // The check may finish after the pane is gone, so the continuation tests the pointer first. It
    // ignores the boolean result because refresh() reads the full state, including the reason.
    const QPointer<PermissionSettings> self(this);
    continueWith(m_access.request(permission), this, [self](bool) {
        if (self)
            self->refresh();
    });
}

void PermissionSettings::showRow(OrvelPermission permission)
{
    const auto found = m_states.find(permission);
    const PermissionStatus status = found == m_states.end() ? PermissionStatus {} : found->second;
    const Row& row = m_rows.at(permission);
    const Palette palette = Palette::current();
    const bool granted = status.state == PermissionState::granted;
    row.icon->setPixmap(granted
            ? Icons::tinted(QStringLiteral("checkmark.circle.fill"), palette.green, 18, devicePixelRatioF())
            : Icons::tinted(QStringLiteral("circle"), palette.secondaryText, 18, devicePixelRatioF()));
    // The picture alone tells a screen reader nothing, so the state is also given in words.
    row.icon->setAccessibleName(granted ? QStringLiteral("Granted") : QStringLiteral("Not granted"));
    const bool needsDesktop = status.state == PermissionState::needsSystemSettings;
    // The text is cleared for the other states, so an old reason does not linger after the
    // permission is granted.
    row.reason->setText(needsDesktop ? status.reason : QString());
    // An empty reason hides the label as well, so it leaves no blank line under the caption.
    row.reason->setVisible(needsDesktop && !status.reason.isEmpty());
    row.check->setVisible(status.state == PermissionState::canAsk);
    // The two buttons depend on different states, so at most one is visible. With
    // needsSystemSettings and no settings program to open, neither shows and the reason stands
    // alone.
    row.openSettings->setVisible(needsDesktop && m_access.canOpenSettings(permission));
}

} // namespace tavrin
