/*
 * Makes a small secondary-coloured label by changing copies of the label's own font and palette,
 * so the other attributes, such as the font family, stay as inherited.
 */
#include "LookPanels/SectionNote.h"

#include "Controls/Look.h"

#include <QLabel>

namespace tavrin {

QLabel* sectionNote(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Palette::current().secondaryText);
    label->setPalette(palette);
    return label;
}

} // namespace tavrin
