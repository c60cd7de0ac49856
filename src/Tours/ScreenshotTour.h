#pragma once

#include "Project/RecordingProject.h"
#include "SelfTest/PreviewWriter.h"
#include "Tours/TourLog.h"
#include "Tours/TourStaging.h"

#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace tavrin {

class AppModel;
struct DocumentServices;
class Compositor;
class EditorWindowController;
class Preferences;
class ScreenshotWindowController;

// `tavrin --screenshots <dir>`: the documentation screenshots of the recordings mode, written into one folder
// with a log ("tour.log", kept by TourLog and added to by every run). Runs inside the normal application, on the
// main thread, against the application's real models and renderer; its waits turn the event loop. In order:
// the demo project and its logo in the demo folder (TourStaging), the staged look and edit, the compositor
// ("no GPU device" without one), the output stills and the offscreen editor shots (TourStills), the component
// pictures (TourComponents), a notice when the live windows are drawn from their views rather than read off the
// screen (a desktop that cannot be recorded, the offscreen platform), and the live windows. The last
// line is "✅ screenshots in <dir>" or "❌ " with the first failure's sentence.
//
// The tour never reaches the user's data: before the application's stores exist, isolate() moves the settings
// file, the support folder (and with it the autosave folder) and the recordings folder into the run's scratch
// folder and keeps the encoded settings records in memory; the recent projects go to a settings file of the
// tour's own, kept from run to run (recentsFile()).
namespace ScreenshotTour {

inline constexpr const char* scratchPrefix = "tavrin-screenshots-";

// What the application hands the tour: its state and settings, made over the isolated stores.
struct Application {
    AppModel& model;
    Preferences& preferences;
    // The live windows' controllers: the editor windows and the screenshots window the editor switches to.
    EditorWindowController* editors = nullptr;
    ScreenshotWindowController* screenshots = nullptr;
};

// What the stages share during one run.
struct Run {
    QString output; // the output folder, existing
    TourLog log; // its "tour.log"
    Application app;
    std::shared_ptr<Compositor> compositor; // never null once the stills start
    RecordingProject project; // the staged demo project
    TourStaging::Staged staged; // its arrow and caption

    // The path of a file in the output folder.
    QString file(const QString& name) const;
};

// The tour's recent-projects file: "<application id>.screenshots.conf" beside the user's settings file.
QString recentsFile();

// The services of the documents the tour makes without a window: the autosave folder in the scratch folder (a clean
// document never writes there) and the tour's recent projects.
DocumentServices documentServices();

// Points the application's stores into `scratch` with isolateStores (the application's own isolation, which
// throws when a store was opened already) and switches the encoding of settings records to disk off. Before
// Preferences::shared() exists; main thread.
void isolate(const QString& scratch, const std::function<void(const QString& scratch)>& isolateStores);

// The scratch folder isolate() was given; empty when the stores were not isolated.
QString scratchFolder();

// The whole tour into `output` (made with its parents). Returns the exit status: 0 after "✅", 1 after "❌".
int run(const QString& output, const Application& app);

// Writes `view` as "<stem>.png" in `output` through the automations' view-to-PNG writer (which prints its own
// line, never noted in the log), with the look's dark palette on the whole widget tree: a docked component
// (floating false) on the palette's window colour, a floating one on nothing, so its surroundings stay
// transparent. `host` gives the size; its background and palette are the tour's. Takes ownership of the view;
// throws the writer's failure.
void render(QWidget* view, const QString& stem, bool floating, const QString& output, PreviewHost host = {});

// The live application windows, after every offscreen picture: the one place where that stage joins the tour.
void liveWindows(Run& run);

} // namespace ScreenshotTour

} // namespace tavrin
