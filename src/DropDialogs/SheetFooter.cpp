/*
 * Appends a right-aligned button row to a sheet's column. Both buttons are children of the dialog,
 * so the returned struct owns nothing and its pointers last only as long as the dialog.
 */
#include "DropDialogs/SheetFooter.h"

#include <QBoxLayout>
#include <QDialog>
#include <QPushButton>

namespace tavrin {

SheetFooter SheetFooter::add(QDialog& dialog, QBoxLayout& column, const QString& primaryTitle, const QColor& tint)
{
    auto* footer = new QHBoxLayout;
    footer->addStretch();
    SheetFooter buttons { new QPushButton(QStringLiteral("Cancel"), &dialog), new QPushButton(primaryTitle, &dialog) };
    // Push buttons in a dialog are auto-default unless told otherwise; without this, Return would
    // press Cancel while it has the focus.
    buttons.cancel->setAutoDefault(false);
    buttons.primary->setDefault(true);
    buttons.primary->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px; "
                                                  "padding: 6px 14px; font-weight: 600; }")
                                       .arg(tint.name()));
    for (QPushButton* button : { buttons.cancel, buttons.primary }) {
        button->setMinimumHeight(30);
        footer->addWidget(button);
    }
    column.addLayout(footer);
    QObject::connect(buttons.cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    return buttons;
}

} // namespace tavrin
