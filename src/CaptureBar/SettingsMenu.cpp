/*
 * Fills the gear menu from the current preferences and connects its entries. The zoom and
 * countdown entries write to the preferences themselves: on a click they fetch the settings group
 * afresh, change one field and store it whole, so other changes made since the menu was filled are
 * kept. The remaining active entries run copies of the hooks. The entries hold a plain pointer to
 * the preferences, which must outlive them.
 */
#include "CaptureBar/SettingsMenu.h"

#include "Shell/Preferences.h"

#include <QActionGroup>
#include <QMenu>

namespace tavrin {

namespace SettingsMenu {

namespace {

// An entry that runs hook, disabled while the hook is empty.
void addHookEntry(QMenu& menu, const QString& text, const std::function<void()>& hook)
{
    QAction* action = menu.addAction(text);
    action->setEnabled(bool(hook));
    if (hook)
        QObject::connect(action, &QAction::triggered, hook);
}

} // namespace

QList<ShortcutRow> shortcutRows(const ShortcutSettings& shortcuts)
{
    QList<ShortcutRow> rows;
    for (const ShortcutAction action : shortcutActionValues.cases()) {
        const std::optional<KeyCombo> combo = shortcuts.combo(action);
        // A shortcut without a combination gets no row.
        if (!combo)
            continue;
        const std::optional<QKeySequence> keys = combo->keySequence();
        // With a key sequence the text is the title alone, as the menu draws the keys itself;
        // otherwise the combination has to be part of the text.
        rows.append({ action, keys ? title(action) : title(action) + QStringLiteral("   ") + combo->displayText(),
            keys });
    }
    return rows;
}

QString countdownTitle(int seconds)
{
    return seconds == 0 ? QStringLiteral("Off") : QStringLiteral("%1 seconds").arg(seconds);
}

void fill(QMenu& menu, Preferences& preferences, const SettingsMenuHooks& hooks)
{
    menu.clear();
    Preferences* settings = &preferences;

    QAction* zoom = menu.addAction(QStringLiteral("Auto-zoom on cursor"));
    zoom->setCheckable(true);
    zoom->setChecked(preferences.render().zoom.enabled);
    // Connected after setChecked, which emits toggled: the other way round, filling the menu would
    // already store the settings.
    QObject::connect(zoom, &QAction::toggled, [settings](bool on) {
        RenderSettings render = settings->render();
        render.zoom.enabled = on;
        settings->setRender(render);
    });

    QMenu* countdown = menu.addMenu(QStringLiteral("Recording countdown"));
    auto* group = new QActionGroup(countdown);
    for (const int seconds : countdowns) {
        QAction* item = countdown->addAction(countdownTitle(seconds));
        item->setCheckable(true);
        item->setChecked(preferences.capture().countdown == seconds);
        group->addAction(item);
        // Uses triggered, which setChecked does not emit, so only a user's choice stores. Choosing
        // the checked entry again clears its mark but stores the same seconds, and the next fill
        // checks it again.
        QObject::connect(item, &QAction::triggered, [settings, seconds] {
            CaptureOptions capture = settings->capture();
            capture.countdown = seconds;
            settings->setCapture(capture);
        });
    }
    // A stored countdown off the list checks nothing.
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);

    menu.addSeparator();
    menu.addSection(QStringLiteral("Keyboard Shortcuts"));
    for (const ShortcutRow& row : shortcutRows(preferences.shortcuts())) {
        QAction* item = menu.addAction(row.text);
        if (row.keys) {
            // Shown at the trailing edge; it works only while the menu is open, as the global key works anyway.
            item->setShortcut(*row.keys);
            item->setShortcutContext(Qt::WidgetShortcut);
        }
        // Without the hook the rows stay visible, disabled, as a list of the combinations.
        item->setEnabled(bool(hooks.perform));
        if (hooks.perform)
            QObject::connect(item, &QAction::triggered, [perform = hooks.perform, action = row.action] {
                perform(action);
            });
    }
    // A disabled hint with its digits written out; they have to match the digits in
    // CaptureTabs::info.
    menu.addAction(QStringLiteral("Switch tab   Ctrl+1 · Ctrl+2 · Ctrl+3"))->setEnabled(false);
    addHookEntry(menu, QStringLiteral("Edit Shortcuts…"), hooks.editShortcuts);

    menu.addSeparator();
    addHookEntry(menu, QStringLiteral("Settings…"), hooks.showSettings);
    // The empty function is passed on purpose: a lambda around an empty hook would count as set
    // and leave the entry enabled. The folder is read at the click, so a change since the fill is
    // followed.
    addHookEntry(menu, QStringLiteral("Recordings Folder"),
        hooks.openFolder ? std::function<void()>([settings, open = hooks.openFolder] {
            open(QUrl::fromLocalFile(settings->recordingsFolder()));
        })
                         : std::function<void()>());
    menu.addSeparator();
    addHookEntry(menu, QStringLiteral("Quit Tavrin"), hooks.quit);
}

} // namespace SettingsMenu

} // namespace tavrin
