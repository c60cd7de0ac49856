/*
 * Builds a menu of up to two entries, each running a callback given by the caller, and puts it
 * ahead of the menus the window's bar already has. The bar owns the menu and the menu owns its
 * actions.
 */
#include "Shell/ApplicationMenu.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace tavrin {

QMenu* addApplicationMenu(QMainWindow* window, std::function<void()> showSettings, std::function<void()> quit)
{
    if (!showSettings && !quit)
        return nullptr;
    QMenuBar* bar = window->menuBar();
    auto* menu = new QMenu(QStringLiteral("&Tavrin"), bar);
    const auto addEntry = [&](const QString& title, const QKeySequence& keys, QAction::MenuRole role,
                              std::function<void()> run) {
        QAction* action = menu->addAction(title);
        action->setShortcut(keys);
        action->setMenuRole(role);
        // The menu is the connection's context, so the callback is no longer run once the menu is
        // destroyed.
        QObject::connect(action, &QAction::triggered, menu, std::move(run));
        // The window holds the key too, so it works whether or not the menu bar shows the menu.
        window->addAction(action);
    };
    if (showSettings)
        addEntry(QStringLiteral("Settings…"), QKeySequence(Qt::CTRL | Qt::Key_Comma), QAction::PreferencesRole,
            std::move(showSettings));
    if (quit) {
        // The separator is added only when the settings entry precedes it.
        if (!menu->isEmpty())
            menu->addSeparator();
        addEntry(QStringLiteral("Quit Tavrin"), QKeySequence(Qt::CTRL | Qt::Key_Q), QAction::QuitRole, std::move(quit));
    }
    const QList<QAction*> menus = bar->actions();
    // Given a null action, insertMenu() appends, which covers a bar that has no menus yet.
    bar->insertMenu(menus.isEmpty() ? nullptr : menus.first(), menu);
    return menu;
}

} // namespace tavrin
