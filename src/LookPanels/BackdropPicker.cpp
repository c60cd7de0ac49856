/*
 * Shows the shared list of backdrop choices in a combo box and converts between entry and colour
 * by position. A user's pick is looked up in the list and emitted; setBackdrop() goes the other
 * way through indexFor().
 */
#include "LookPanels/BackdropPicker.h"

#include "Project/Annotation.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

namespace tavrin {

BackdropPicker::BackdropPicker(QWidget* parent)
    : QWidget(parent)
    , m_picker(new QComboBox(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(QStringLiteral("Backdrop"), this));
    row->addStretch();
    // Adds the entries in list order, so an entry's index is also its index in backdropChoices.
    for (const Annotation::BackdropChoice& choice : Annotation::backdropChoices)
        m_picker->addItem(QString::fromUtf8(choice.name));
    m_picker->setAccessibleName(QStringLiteral("Backdrop"));
    row->addWidget(m_picker);
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && size_t(index) < Annotation::backdropChoices.size())
            emit backdropChosen(Annotation::backdropChoices[size_t(index)].color);
    });
}

int BackdropPicker::indexFor(const std::optional<OrvelColor>& backdrop)
{
    for (size_t i = 0; i < Annotation::backdropChoices.size(); ++i) {
        // Compares optionals: two empty ones are equal, and an empty one never equals a colour.
        if (Annotation::backdropChoices[i].color == backdrop)
            return int(i);
    }
    return 0;
}

void BackdropPicker::setBackdrop(const std::optional<OrvelColor>& backdrop)
{
    const QSignalBlocker blocker(m_picker);
    m_picker->setCurrentIndex(indexFor(backdrop));
}

} // namespace tavrin
