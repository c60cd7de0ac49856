#pragma once

#include <QString>

class QWidget;

namespace tavrin::test {

// The words a person reads on a label (as assistive technology reads them out: a label that takes its text for
// markup reads the text the markup makes, not the markup).
QString shownText(QWidget* label);

// The tool tip on screen, or null.
QWidget* shownToolTip();

// The words of the tool tip on screen; empty when none shows.
QString shownToolTipText();

} // namespace tavrin::test
