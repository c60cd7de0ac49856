#pragma once

#include "Project/RecordingProject.h"

#include <QLinearGradient>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace tavrin {

class Compositor;

// `tavrin --uitest [<folder>]`: draws the application's windows, panels and controls offscreen into PNG files in an
// output folder, with live checks of interface logic between the pictures, instead of running the application. One
// sequence on the main thread; its waits turn the event loop. It prints one line per picture and per passed check,
// then "✅ rendered UI to <folder>" (status 0), or "❌ " and the first failure's sentence (status 1).
//
// The sections are built over widgets of the interface areas, which lie above this one: the process entry hands them
// in. This area owns the run: the folders, the fixture, the compositor, the order and the way out.
namespace UIPreviewDump {

// Folder and marker names.
inline constexpr const char* folderName = "tavrin-uitest";
inline constexpr const char* scratchPrefix = "tavrin-uitest-";
// Written into the output folder when the dump makes or empties it; a folder holding anything else is never emptied.
inline constexpr const char* marker = ".tavrin-uitest";

// What a section works with.
struct Context {
    QString output; // the output folder, existing and holding the marker
    QString scratch; // the run's scratch folder, removed at the end
    RecordingProject fixture; // the synthetic project in the scratch folder
    std::shared_ptr<Compositor> compositor; // never null while sections run
    // A miss that lets the later sections run but fails the run: the first one set becomes its last line
    // ("❌ " and the text) and status 1 instead of the "✅" line.
    QString failure;

    // The path of a picture in the output folder.
    QString file(const QString& name) const;
};

// One step of the dump: its name and what it draws and checks.
struct Section {
    QString name;
    std::function<void(Context&)> body;
};

// The output folder: the argument after the first "--uitest" when there is one that does not begin with "-"
// (relative to workingDirectory), else "tavrin-uitest" in the user's desktop folder (~/Desktop when the desktop
// names none).
QString outputFolder(const QStringList& arguments, const QString& workingDirectory);

// Makes the output folder ready for a run: a folder that is missing, empty or holds the marker (a real folder, not a
// link) is emptied and made with the marker in it; anything else throws "<path> is not empty and was not made by the
// UI dump" and is left as it is. A folder that cannot be made throws "could not create <path>".
void prepareOutputFolder(const QString& folder);

// The dump, on the main thread of a QApplication. In order: the output folder; the scratch folder
// "tavrin-uitest-<UUID>" in the temporary folder; isolate(scratch), which points the application's shared stores
// into it before any exists and throws when one cannot move; the fixture; the compositor ("no GPU compositor"
// without one); the sections, with the event loop turned before each, so that an interrupt is seen between them;
// the last line, which is the context's failure when a section left one. Every way out removes the scratch folder.
// Returns the exit status.
int run(const QStringList& arguments, const std::vector<Section>& sections,
    const std::function<void(const QString& scratch)>& isolate);

// Removes the scratch folder of the run in progress, if there is one: for a run interrupted by a signal, just before
// the process ends. Main thread.
void removeRunningScratch();

// Turns the event loop in 0.02 s slices for about `seconds`, so that widgets lay out and work queued for the main
// thread arrives.
void turnEventLoop(double seconds);

// Turns the event loop in slices of `pause` seconds until ready() holds, at most `tries` times; true when it held.
bool waitFor(const std::function<bool()>& ready, int tries, double pause);

// The backdrop of the floating parts' pictures: a gradient from the top-left to the bottom-right corner of `area`
// over three colours (sRGB 0.29 0.15 0.79, 0.04 0.16 0.66, 0.44 0.56 0.85).
QLinearGradient backdrop(const QRectF& area);

} // namespace UIPreviewDump

} // namespace tavrin
