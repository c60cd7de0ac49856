#pragma once

#include <QColor>
#include <QString>

class QBoxLayout;
class QDialog;
class QPushButton;

namespace tavrin {

// The footer row of the editor's sheets: flexible space, "Cancel" (Escape, rejects the dialog) and the primary
// button (Return) filled with a tint. The caller connects the primary button.
struct SheetFooter {
    QPushButton* cancel;
    QPushButton* primary;

    static SheetFooter add(QDialog& dialog, QBoxLayout& column, const QString& primaryTitle, const QColor& tint);
};

} // namespace tavrin
