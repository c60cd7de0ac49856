#pragma once

class QWidget;

namespace tavrin {

// The mouse wheel over a value control: a slider (not a scroll bar), a spin box or a pop-up button changes its value
// only while the control has the keyboard focus, which a click or Tab gives it and the wheel never does. Otherwise the
// wheel scrolls the panel around the control (the nearest scroll area holding it), so turning the wheel to scroll a
// column of controls never changes the one that passes under the pointer; with no scroll area around, it does nothing.
namespace PanelWheel {

// Applies the rule to every widget of the application, those that exist and those made later. Call after the
// QApplication exists; calls after the first do nothing. Main thread.
void install();

// Whether widget is such a value control.
bool takesWheelForValue(const QWidget* widget);

} // namespace PanelWheel

} // namespace tavrin
