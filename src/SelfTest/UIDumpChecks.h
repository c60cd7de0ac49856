#pragma once

#include "GifService/GifSearch.h"
#include "Project/RecordingProject.h"
#include "Render/SystemWallpaper.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QMimeData;

namespace tavrin {

class Compositor;
class OneShotTimer;
class RecentProjects;
struct BackgroundStyle;

// The UI dump's live checks that need no widget of the interface areas: what a recording dragged out of the
// library carries, the window list the window picker orders by, the open document's life, the GIF service and
// the desktop's wallpapers. Each prints its pass or skip line through `say` (the dump passes
// SelfTest::printLine); misses are SelfTest::TestFailure unless told otherwise. Main thread.
namespace UIDumpChecks {

using Say = std::function<void(const QString& line)>;

// The problems of what a drag out of the recordings library carries, in this order: "no file URL to load"
// without a local file URL in text/uri-list; "not offered as a video: " and the data's formats (each in double
// quotes, joined by ", ", in brackets) when neither a format nor a dragged file's type (QMimeDatabase, content
// then name) is one that clip import takes as video. Empty: the timeline takes the drop as a video.
QStringList dragProblems(const QMimeData& data);
// dragProblems over RecordingLibrary::dragData of the library row of the project's bundle.
QStringList checkLibraryDrag(const RecordingProject& project);

// Prints "  ✓ window server lists <n> visible window(s), front-most first" from the window manager's stacking
// list; "  – window picker check skipped (<reason>)" when screen capture is not possible (the reason the
// permission layer gives) and "  – window picker check skipped (the window list cannot be read)" without a
// window manager that keeps the list. Never fails.
void checkWindowPicker(const Say& say);

// What the document check may be given instead of the real parts, to show that it catches their faults.
struct DocumentCheckSeams {
    // The document's autosave timer (OneShotTimer::make when empty).
    std::function<std::unique_ptr<OneShotTimer>()> makeTimer;
    // How the check itself adds to Open Recent (RecentProjects::add when empty).
    std::function<void(const RecentProjects& recents, const QString& bundle)> addRecent;
};

// Drives a ProjectDocument over the saved project through unsaved tracking, the delayed autosave, saving, crash
// recovery, Don't Save, Save As ("Copy.tavrin" in scratch) and Open Recent, with the autosave slot in
// "<scratch>/autosave" and Open Recent in recentsFile, a settings file of the check's own that is removed on
// every way out; the user's own slot and list are never opened. Prints "  ✓ projects: unsaved tracking, save,
// save as, discard, autosave, recovery, recents"; throws the first miss (or a file or document error). Waits
// 1.4 s twice, turning the event loop.
void checkDocumentLifecycle(const RecordingProject& project, const QString& scratch, const QString& recentsFile,
    const Say& say, const DocumentCheckSeams& seams = {});

// For GIFs, then stickers: the first trending and search ("thumbs up") pages, the first trending entry's full
// rendition downloaded and decoded as an animation; "  ✓ KLIPY <gifs|stickers>: <t> trending, <f> found, first
// plays <k> frames as .<ext>". The key comes from TAVRIN_KLIPY_API_KEY only: without it "  – KLIPY check
// skipped (no key in the environment)" and no request. A service that cannot be reached (refused, unknown
// host, time-out, TLS) prints "  – KLIPY check skipped (<sentence>)"; any other miss "  ❌ KLIPY: <sentence>" and
// returns "KLIPY: <sentence>", which fails the dump once its later checks ran. The first miss or skip ends the
// check. Turns the event loop while it waits.
std::optional<QString> checkGifService(const GifServiceConnection& connection, const Say& say);

// What the wallpaper check may be given instead of the real parts.
struct WallpaperCheckSeams {
    QStringList folders = SystemWallpaper::defaultFolders();
    // The picture of a background (BackgroundImageResolver::image over the folders when empty).
    std::function<QImage(const BackgroundStyle&)> resolve;
};

// Every wallpaper listed must load; the first, as the background of a copy of the project, must change the
// pixel at (8, 8) of a 540-pixel still at 1 s against the project's own background. Writes that still as
// "background-system.png" in output (with the writer's line) and prints "  ✓ system wallpapers: <names> — <first>
// renders"; "  – system wallpaper check skipped (none on this computer)" when none is listed. Misses: "<name>
// is listed but will not load", "<name> did not replace the gradient"; renderer and writer errors pass
// through. The project and its bundle are not changed.
void checkSystemWallpapers(const RecordingProject& project, const std::shared_ptr<Compositor>& compositor,
    const QString& output, const Say& say, const WallpaperCheckSeams& seams = {});

} // namespace UIDumpChecks

} // namespace tavrin
