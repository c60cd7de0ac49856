#pragma once

#include <QFuture>
#include <QImage>
#include <QSize>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tavrin {

class AppModel;
class Compositor;
class Preferences;
class ScreenshotWorkspace;
struct ScreenshotCanvas;

// `tavrin --screenshot-mode-tour <folder>`: writes the documentation pictures of the screenshot mode into the
// folder, with a log. The tour stages a screenshot library and a canvas of demo stills in a scratch folder, then
// draws the real views over them offscreen, in the application's dark look:
//
//   screenshots-editor.png   1500 x 900  the screenshots window on the staged canvas, its last picture selected
//   screenshots-crop.png     1500 x 900  the same with the crop tool on that picture, drawn uncropped
//   screenshots-clear.png    own size    the clear-history popover over the tour's library
//   mode-switch.png          own size    two mode switches, Recordings and Screenshots current
//   recorder-bar-video.png, recorder-bar-screenshot.png, recorder-bar-library.png
//                            1000 x 220  the capture bar on each tab, transparent around it
//   menu-bar-panel.png       392 x 900   the tray panel, the two demo projects among its recent items
//   screenshots-empty.png    1500 x 900  the screenshots window on a new empty canvas
//
// Sizes are points; pixels are those times the screen's pixel ratio. Each step notes one line on the console and
// in "tour.log" in the folder, which a later run appends to; the last line is "✅ <folder>" or "❌ " and the
// failure's sentence. Two pictures are written by the automations' preview writer, whose own lines reach the
// console only.
//
// Nothing of the user's is read or changed: the settings file, the support folder (and with it the autosave
// folder), the recordings folder and the screenshot library all live in the scratch folder
// "tavrin-screenshot-tour-<UUID>" in the temporary folder, which carries a marker and is removed, with the marker
// and never through a link, on every way out; the recent projects of the tour are kept in a settings file of its
// own there. The process entry runs it before the single-instance claim, so a tour neither hands over to nor
// takes over from a running Tavrin.
namespace ScreenshotModeTour {

inline constexpr const char* scratchPrefix = "tavrin-screenshot-tour-";
// The settings file of the tour's recent projects, in the scratch folder.
inline constexpr const char* recentSuiteName = "app.tavrin.recorder.tour.conf";
inline constexpr const char* logName = "tour.log";
// A canvas picture handed to the screenshots window is at most this many pixels on its longer side.
inline constexpr int canvasImageMaxSide = 1800;
// What render() waits, turning the event loop, before it draws: thumbnails and laid-out text arrive meanwhile.
inline constexpr double settleSeconds = 0.6;

// The tour, on the main thread of a QApplication that has the application's look. isolate(scratch) points the
// application's shared stores into the scratch folder before any is opened and throws when one cannot move.
// Returns the exit status: 0 after success, 1 after a failure.
int run(const QString& folder, const std::function<void(const QString& scratch)>& isolate);

// Removes the scratch folder of the tour in progress, if there is one: for a tour interrupted by a signal, just
// before the process ends. Main thread.
void removeRunningScratch();

// Fills the workspace's library and open canvas with the demo: five stills as raw items (0.5 s imported, 3.0 s
// and 8.0 s captured, 5.5 s pasted, 2.0 s captured) and a 1160 x 560 cut-out of the 5.5 s still at (1300, 150)
// (pasted), so the library lists them newest first; the first on the canvas, the last added centred on (2150,
// 1250); the "dusk" gradient behind them; a red arrow, a blurred rectangle, a caption and a numbered step badge
// ("step-demo.png", 256 pixels, in the canvas's assets folder) placed by canvas points; then the canvas saved at
// once. A still that cannot be made or stored is skipped; with fewer than two pictures stored it throws TourError
// "could not stage images" and leaves the canvas as it was. `still` makes the demo's frame at a time
// (DemoRecording::still; tests hand in others).
void stage(ScreenshotWorkspace& workspace, const std::function<QImage(double seconds)>& still = {});

// The canvas drawn through the compositor as exported (CanvasRenderer::render) at most canvasImageMaxSide pixels
// on its longer side, `shown` drawn whole as while it is cropped; waits for the render thread while turning the
// event loop. Throws ExportFailure::renderFailed when nothing could be drawn.
QImage canvasImage(const ScreenshotCanvas& canvas, const std::shared_ptr<Compositor>& compositor,
    const QString& assetDirectory, std::optional<QUuid> shown = std::nullopt);

// The future's image once it is there, the event loop turning meanwhile; its failure is thrown.
QImage awaited(const QFuture<QImage>& future);

// Writes the view as a PNG file at path: hosted in a frameless widget of `size` points that is shown without
// being mapped (a view that can grow fills it, any other sits in its middle), in the dark look, laid out, left
// settleSeconds with the event loop turning, then drawn at the screen's pixel ratio over nothing (transparent)
// or over the palette's window colour; opacity effects at full opacity are left out, as QWidget::render() would
// draw their widgets away from their places. Takes the view and never leaves its host shown. Prints nothing. Throws
// TourError "could not render <file>" or "cannot write <file>".
void render(QWidget* view, QSize size, bool transparent, const QString& path);

// "recorder-bar-video.png", "recorder-bar-screenshot.png" and "recorder-bar-library.png" in folder: the capture
// bar over app on each tab in turn, laid out as wide as a 1000 x 220 frame holds it with its shadow margins (so its
// right end shows whole) and rendered in that frame, transparent. The tab is stored under
// "recorderBar.mode" in the preferences' settings file for each picture, and the value found there (or its
// absence) is put back on every way out.
void captureBar(AppModel& app, Preferences& preferences, const QString& folder);

} // namespace ScreenshotModeTour

} // namespace tavrin
