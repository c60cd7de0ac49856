/*
 * Fills a combo box with the named frame positions and converts between entry index and TextAnchor
 * by plain casts: a user's pick leaves as an anchor, and setAnchor turns an anchor back into an
 * index.
 */
#include "LookPanels/AnchorPopUp.h"

#include <QSignalBlocker>

namespace tavrin {

AnchorPopUp::AnchorPopUp(QWidget* parent)
    : QComboBox(parent)
{
    // Entry i must stand for TextAnchor(i), so allTextAnchors has to list the anchors in
    // enumerator order from 0.
    for (TextAnchor anchor : allTextAnchors)
        addItem(name(anchor));
    setAccessibleName(QStringLiteral("Position"));
    connect(this, &QComboBox::activated, this, [this](int index) { emit anchorChosen(TextAnchor(index)); });
}

void AnchorPopUp::setAnchor(TextAnchor anchor)
{
    // Silences currentIndexChanged, which QComboBox also emits for changes made in code; activated
    // comes from the user alone.
    const QSignalBlocker blocker(this);
    setCurrentIndex(int(anchor));
}

QString AnchorPopUp::name(TextAnchor anchor)
{
    switch (anchor) {
    case TextAnchor::topLeading:
        return QStringLiteral("Top left");
    case TextAnchor::top:
        return QStringLiteral("Top");
    case TextAnchor::topTrailing:
        return QStringLiteral("Top right");
    case TextAnchor::leading:
        return QStringLiteral("Left");
    case TextAnchor::center:
        return QStringLiteral("Centre");
    case TextAnchor::trailing:
        return QStringLiteral("Right");
    case TextAnchor::bottomLeading:
        return QStringLiteral("Bottom left");
    case TextAnchor::bottom:
        return QStringLiteral("Bottom");
    case TextAnchor::bottomTrailing:
        return QStringLiteral("Bottom right");
    }
    return {};
}

} // namespace tavrin
