#include "Shell/ApplicationMenu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace tavrin {

QMenu* addApplicationMenu(QMenuBar* bar, std::function<void()> showSettings)
{
    auto* menu = new QMenu(QStringLiteral("&Tavrin"), bar);
    QAction* settings = menu->addAction(QStringLiteral("Settings…"));
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settings->setMenuRole(QAction::PreferencesRole);
    QObject::connect(settings, &QAction::triggered, menu, [showSettings = std::move(showSettings)] {
        if (showSettings)
            showSettings();
    });
    const QList<QAction*> menus = bar->actions();
    bar->insertMenu(menus.isEmpty() ? nullptr : menus.first(), menu);
    return menu;
}

} // namespace tavrin
