#pragma once

#include <QUuid>

#include <functional>
#include <optional>

namespace tavrin {

class ScreenshotEditorModel;

// What the screenshots window's title menu does with the open canvas as a whole. Main thread; each acts on the
// model's workspace and stands its prompts and alerts over the model's window.
namespace CanvasActions {

// Asks "Rename screenshot" with the canvas's shown name; a new name, trimmed, becomes the canvas's title in one
// assignment. Cancel, a blank name or the shown name again stores nothing.
void rename(ScreenshotEditorModel& model);

// Saves the canvas, then has the desktop's file manager show its folder selected (or opens the library's canvases
// folder where no file manager answers; an alert over its window where neither works). done, when given, is told
// whether either way worked.
void showInFileManager(ScreenshotEditorModel& model, std::function<void(bool shown)> done = {});

// Saves the canvas and opens a copy of it under a new id: titled with the canvas's shown name followed by
// " copy", created and modified now, everything else as it was. The copy's folder (document, pictures, preview)
// is built in a hidden folder beside the canvases and only then takes its name, so a failure leaves no canvas
// folder behind; it shows "The image could not be made." and the canvas stays open. The copy's id, none after a
// failure.
std::optional<QUuid> duplicate(ScreenshotEditorModel& model);

} // namespace CanvasActions

} // namespace tavrin
