#pragma once

#include "App/UIPreviewSections.h"
#include "SelfTest/UIDumpChecks.h"

#include <functional>

namespace tavrin {

class PreviewController;
class QuickExportController;
class SettingsWindowController;
struct RecordingProject;

// The UI dump's last section: the settings pictures, then its live checks of interface logic in this order:
// library drag, live preview, settings window, quick-export position, window picker, document lifecycle, GIF
// service, system wallpapers. A miss stops the dump, except the GIF service's, which fails the run only after
// the wallpaper check ran. The checks over the interface areas' widgets are here; the others are UIDumpChecks.
namespace UIPreviewLiveChecks {

using Say = UIDumpChecks::Say;

// The section's body over the dump's context.
void run(UIPreviewDump::Context& context, const UIPreviewSections::Writer& write);

// "settings-window.png" (the settings window's content at its 740 × 558, at the pane the settings navigation
// holds) and "quick-export-settings.png" (the Quick Export pane at its own size), both on the window colour.
void settingsPictures(const QString& output, const UIPreviewSections::Writer& write);

// Looks for the preview up to 80 times, 0.05 s apart (turning the event loop), then: "widget has no live preview
// controller", "widget preview is not playing", "widget preview is not muted"; passes with "  ✓ widget preview
// plays, looping and muted".
void checkLivePreview(const std::function<const PreviewController*()>& preview, const Say& say);

// Shows the settings window through the controller and closes the one it shows among the visible windows titled
// "Tavrin Settings" (the first such window when the controller names none); "settings window did not open"
// when there is none. Passes with "  ✓ settings window opens".
void checkSettingsWindow(SettingsWindowController& controller, const Say& say);

// Three presentations of the project through the controller with the widget's place stored 24 right of the
// primary work area's left and 24 above its bottom, then three with it 100 below the bottom: each pass must read
// back one place ("quick export widget moved: [(x, y), …]") on the screen ("quick export widget below the
// screen: […]"). `settle` runs after each presentation (a 0.7 s turn of the event loop when empty). The two
// keys of settingsFile are put back as found, an absent one removed, on every way out. Without a screen it
// prints "  – quick export position check skipped (no screen)"; passes with "  ✓ quick export widget stays put
// and on screen".
void checkQuickExportPosition(QuickExportController& controller, const RecordingProject& project,
    const QString& settingsFile, const Say& say, const std::function<void()>& settle = {});

} // namespace UIPreviewLiveChecks

} // namespace tavrin
