/*
 * Fixes a toolbar in place as a title bar and styles buttons through a style sheet built from the
 * current palette.
 */
#include "Controls/TitleBarLook.h"

#include "Controls/Look.h"

#include <QAction>
#include <QToolBar>
#include <QToolButton>

namespace tavrin {

void prepareTitleBar(QToolBar* bar)
{
    bar->setObjectName(QStringLiteral("titleBar"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->toggleViewAction()->setEnabled(false);
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
}

void styleAsAccentButton(QToolButton* button, int extraPadding)
{
    // The accent is read once and baked into the style sheet, so a later palette change shows only
    // after another call.
    const QColor accent = Palette::current().accent;
    // Each arg() fills the lowest marker left, so the calls must follow the numbers; an
    // extraPadding of 4 makes %5 16.
    button->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: white; border-radius: 6px;"
                                         " padding: 5px %5px; font-weight: 600; }"
                                         "QToolButton:disabled { background: rgba(%2, %3, %4, 90);"
                                         " color: rgba(255, 255, 255, 170); }")
                              .arg(accent.name())
                              .arg(accent.red())
                              .arg(accent.green())
                              .arg(accent.blue())
                              .arg(12 + extraPadding));
}

} // namespace tavrin
