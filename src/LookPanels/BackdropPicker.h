#pragma once

#include "Project/OrvelColor.h"

#include <QWidget>

#include <optional>

class QComboBox;

namespace tavrin {

// The picker "Backdrop" over the four backdrop choices (Annotation::backdropChoices: None, Dark, Light, Accent).
// It shows the first choice equal to the backdrop (None for none, or for a colour that matches no choice);
// choosing an entry emits backdropChosen with that choice's colour (none for None); setBackdrop only shows.
class BackdropPicker : public QWidget {
    Q_OBJECT

public:
    explicit BackdropPicker(QWidget* parent = nullptr);

    void setBackdrop(const std::optional<OrvelColor>& backdrop);
    QComboBox* picker() const { return m_picker; }
    // The entry shown for a backdrop.
    static int indexFor(const std::optional<OrvelColor>& backdrop);

signals:
    void backdropChosen(const std::optional<OrvelColor>& backdrop);

private:
    QComboBox* m_picker;
};

} // namespace tavrin
