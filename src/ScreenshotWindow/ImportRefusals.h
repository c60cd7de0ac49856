#pragma once

#include "Screenshots/ScreenshotLibrary.h"
#include "Shell/Prompter.h"

#include <vector>

class QWidget;

namespace tavrin {

// The one alert of the files an import of pictures refused, however they came (a file panel, a drop, the capture
// bar's import): "“huge.png” could not be imported." with the reason as detail; for several, a few names and a
// count of the rest (NameList), and the reasons of the files named.
namespace ImportRefusals {

Prompter::Alert alert(const std::vector<ScreenshotLibrary::ImportRefusal>& refused);
// Shows the alert over parent (application-modal without one); nothing when nothing was refused.
void tell(QWidget* parent, const std::vector<ScreenshotLibrary::ImportRefusal>& refused);

} // namespace ImportRefusals

} // namespace tavrin
