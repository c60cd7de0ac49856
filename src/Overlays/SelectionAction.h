#pragma once

#include <QColor>
#include <QString>

namespace tavrin {

// The kind of capture a selection overlay serves. It changes only texts, the Start button's colour and one
// rule of the area picker (a screenshot is taken as soon as a new area is let go).
enum class SelectionAction { record, screenshot };

namespace SelectionTexts {

// "Start Recording" or "Take Screenshot".
QString startTitle(SelectionAction action);
// The Start button's opaque tint: red for a recording, blue for a screenshot.
QColor startTint(SelectionAction action);
// The window picker's hint: "Click a window to record it   ·   esc to cancel" and its screenshot form.
QString windowHint(SelectionAction action);
// The area picker's hint.
QString areaHint(SelectionAction action);

} // namespace SelectionTexts

} // namespace tavrin
