#pragma once

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>

namespace tavrin::test {

// Every item of a window's title bar is within a person's reach: shown and whole inside the window, or, where
// the bar has run out of room, an enabled entry of the menu behind the bar's overflow button. The bar's blank gaps
// are not items. where names the case in the failures.
inline void expectEveryItemInReach(QToolBar& bar, const std::string& where)
{
    QWidget* window = bar.window();
    const QToolButton* overflow = bar.findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    const QMenu* menu = overflow && overflow->isVisible() ? overflow->menu() : nullptr;
    int items = 0;
    for (QAction* action : bar.actions()) {
        QWidget* item = bar.widgetForAction(action);
        if (!item || !action->isVisible() || QLatin1String(item->metaObject()->className()) == QLatin1String("QWidget"))
            continue;
        ++items;
        const auto* button = qobject_cast<QToolButton*>(item);
        const QString name = button && !button->text().isEmpty() ? button->text()
            : item->accessibleName().isEmpty()                   ? QString::fromLatin1(item->metaObject()->className())
                                                                 : item->accessibleName();
        if (item->isVisible()) {
            const QRect place(item->mapTo(window, QPoint()), item->size());
            EXPECT_TRUE(window->rect().contains(place))
                << where << ": " << name.toStdString() << " stands at x " << place.x() << " to " << place.right()
                << " in a window " << window->width() << " wide";
            continue;
        }
        bool offered = false;
        if (menu)
            for (QAction* entry : menu->actions())
                offered = offered || (entry == action && entry->isEnabled());
        EXPECT_TRUE(offered) << where << ": " << name.toStdString() << " is neither shown nor in the overflow menu";
    }
    EXPECT_GE(items, 4) << where;
}

} // namespace tavrin::test
