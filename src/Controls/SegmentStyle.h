#pragma once

#include <QString>

namespace tavrin {

// The style sheet of joined segments of one kind of button ("QToolButton", "QPushButton"): a row whose outer
// corners round (the first button's "edge" property "first", the last's "last"), the checked one filled in the
// accent colour with white text, so the chosen segment stands out at a glance. In the palette in force when asked.
QString segmentStyle(const QString& buttonType);

} // namespace tavrin
