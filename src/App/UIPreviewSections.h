#pragma once

#include "SelfTest/PreviewWriter.h"
#include "SelfTest/UIPreviewDump.h"

#include <functional>
#include <vector>

class QWidget;

namespace tavrin {

class AppModel;
class Preferences;
class QuickExportModel;
struct ShortcutCoder;

// The UI dump's sections over the interface areas' widgets, in the dump's order: the capture bar on each tab, the
// menu-bar panel, the shortcut settings with the shortcut check, the area-picker check and picture, the permission
// checklist and the quick-export widget in three states; then the editor's sections and the settings. They
// draw over the application's shared objects, made on first use after the dump has moved the shared stores into
// its scratch folder.
namespace UIPreviewSections {

// Writes one picture (writePreview, or a stand-in of a test).
using Writer = std::function<QSize(QWidget* view, const QString& path, const PreviewHost& host)>;

std::vector<UIPreviewDump::Section> all();

// "recorder-bar-recording.png", "recorder-bar-screenshot.png" and "recorder-bar-library.png" in output: the capture
// bar over app on each tab in turn, on the backdrop. The tab is stored under "recorderBar.mode" in the settings file
// for each picture; the value found there before (or its absence) is put back on every way out. Each picture waits
// up to 200 x 0.05 s for the posters of the recent recordings ("recent posters never rendered" without them).
void captureBar(AppModel& app, Preferences& preferences, const QString& output, const Writer& write);

// "menu-bar-panel.png" in output: the menu-bar panel over app on the backdrop, once every recent card shows its
// poster (at most 200 x 0.05 s, else "recent posters never rendered").
void menuBarPanel(AppModel& app, Preferences& preferences, const QString& output, const Writer& write);

// Waits up to 80 x 0.05 s for the model's poster ("widget poster never rendered" without it), then writes
// "quick-export-resting.png", "quick-export-first-time.png" (with the first-time callout) and
// "quick-export-hover.png" (the controls shown as under the pointer) in output.
void quickExportWidget(QuickExportModel& model, const QString& output, const Writer& write);

// checkShortcuts(coder, desktopFolder): "  ✓ shortcuts: …" when nothing missed, else throws "shortcuts: " and the
// misses joined by "; ".
void shortcutCheck(const ShortcutCoder& coder, const QString& desktopFolder);

// The area picker's preview of a 1280 x 800 screen with the selection at (300, 260, 640, 400), as
// "area-picker.png" in output, without a line. Throws "could not render area-picker.png" when no preview comes
// and "could not write area-picker.png".
void areaPickerPicture(const QString& output);

} // namespace UIPreviewSections

} // namespace tavrin
