#pragma once

#include <QString>

namespace tavrin {

// Keeps an automation (the UI dump, the tours) away from the user's data: before any shared store is opened, the
// settings file (and with it the recent projects and every key kept beside them), the support folder (the autosave
// folder, the screenshot library and the branding files), the default recordings folder, the GPU driver's shader
// cache and the media framework's plugin registry move into the automation's scratch folder. Throws Error naming the store when one of them was opened
// already: it keeps its place, so the automation must not go on. Main thread, before the automation touches any of
// them.
void isolateAutomation(const QString& scratch);

} // namespace tavrin
