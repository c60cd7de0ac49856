/*
 * Reads on-screen text through Qt's accessibility interface; shownToolTipText() passes on what
 * shownToolTip() finds, and a null widget yields an empty string.
 */
#include "TestSupport/ShownText.h"

#include <QAccessible>
#include <QApplication>
#include <QWidget>

namespace tavrin::test {

QString shownText(QWidget* label)
{
    QAccessibleInterface* accessible = label ? QAccessible::queryAccessibleInterface(label) : nullptr;
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

QWidget* shownToolTip()
{
    // Qt's tool tip class is private, so it is recognised by its class name.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->inherits("QTipLabel") && window->isVisible())
            return window;
    return nullptr;
}

QString shownToolTipText()
{
    return shownText(shownToolTip());
}

} // namespace tavrin::test
