/*
 * Lays out the Shortcuts pane and keeps its rows informed about the desktop's shortcuts. The
 * constructor builds a ShortcutRow for each action and records it in m_rows, then adds the fixed
 * key list. readSystemShortcuts() later walks m_rows, on each show and through the refreshOnReturn
 * callback.
 */
#include "Settings/ShortcutSettingsView.h"

#include "Settings/SettingsForm.h"
#include "Settings/ShortcutRow.h"
#include "Controls/Look.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tavrin {

ShortcutSettingsView::ShortcutSettingsView(Preferences& preferences, GlobalHotKeys& hotKeys, QWidget* parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // The form is resized to the viewport's width, which suits a pane without a horizontal scroll
    // bar.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* form = new SettingsForm;
    QVBoxLayout* global = form->addSection(QStringLiteral("Global shortcuts"),
        QStringLiteral("These work from any app. Click a shortcut, then press the new keys. To use a key your desktop "
                       "takes for screenshots (such as Print), turn off the desktop's shortcut first, in its keyboard "
                       "settings."));
    for (const ShortcutAction action : shortcutActionValues.cases()) {
        auto* row = new ShortcutRow(action, preferences, hotKeys);
        global->addWidget(row);
        m_rows[action] = row;
    }
    QVBoxLayout* reference = form->addSection(QStringLiteral("While the capture bar is open"));
    const std::pair<const char*, const char*> keys[] = {
        { "Switch to Screen recording · Screenshot · Library", "Ctrl+1 · Ctrl+2 · Ctrl+3" },
        { "Open the editor", "Ctrl+E" },
        { "Import a file", "Ctrl+O" },
        { "Open the selected recent item", "Return" },
        { "Close the bar", "Esc" },
    };
    for (const auto& [description, keyText] : keys) {
        // The texts hold middle dots, which are not ASCII, so they are decoded as UTF-8.
        QLabel* keyLabel = SettingsForm::caption(QString::fromUtf8(keyText));
        keyLabel->setFont(lookFont(13, QFont::Medium));
        keyLabel->setWordWrap(false);
        reference->addWidget(SettingsForm::row(QString::fromUtf8(description), keyLabel));
    }
    form->finish();
    // The scroll area takes ownership of the form here, which is why it was created without a
    // parent.
    setWidget(form);
    SettingsForm::refreshOnReturn(this, [this] { readSystemShortcuts(); });
}

void ShortcutSettingsView::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    // Rows start with an empty set, so no desktop clash can show before this first read.
    readSystemShortcuts();
}

void ShortcutSettingsView::readSystemShortcuts()
{
    // Read once and shared, so the rows are all judged against the same state of the desktop.
    const QSet<SystemShortcuts::Key> keys = SystemShortcuts::enabled();
    for (const auto& [action, row] : m_rows)
        row->setSystemShortcuts(keys);
}

} // namespace tavrin
