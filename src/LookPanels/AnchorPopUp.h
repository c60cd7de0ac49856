#pragma once

#include "Project/TextAnchor.h"

#include <QComboBox>

namespace tavrin {

// The nine frame positions as a pop-up menu ("Top left" … "Bottom right", in row order). Choosing one emits
// anchorChosen; setAnchor only shows.
class AnchorPopUp : public QComboBox {
    Q_OBJECT

public:
    explicit AnchorPopUp(QWidget* parent = nullptr);

    TextAnchor anchor() const { return TextAnchor(currentIndex()); }
    void setAnchor(TextAnchor anchor);
    static QString name(TextAnchor anchor);

signals:
    void anchorChosen(TextAnchor anchor);
};

} // namespace tavrin
