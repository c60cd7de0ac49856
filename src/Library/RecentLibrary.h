#pragma once

#include "Library/RecentItem.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tavrin {

class AppModel;
class Preferences;

// The files a user chose to bring in, sorted before any is acted on: projects (extension exactly "tavrin"),
// videos (a MIME type under video/, by name and content; no extension test), and everything else as images (a
// file whose type cannot be told lands there too). Each list keeps the chosen order.
struct ChosenFiles {
    QStringList projects;
    QStringList videos;
    QStringList images;
    bool operator==(const ChosenFiles&) const = default;

    static ChosenFiles sort(const QStringList& paths);
};

// The recent list (recordings of the application state's recent projects, then the saved screenshot canvases,
// newest first) and the shared ways in: opening an item, opening the newest, importing videos as projects and
// the open panel. Keeps no list of its own: the recent projects live in the application state, the canvases
// with the screenshot mode. The model and the preferences must outlive it; main thread only.
//
// Hooks left empty leave the screenshot side out: no canvas is listed, chosen images are not taken in, and
// openEditor() with nothing recent only says so.
class RecentLibrary : public QObject {
    Q_OBJECT

public:
    struct Hooks {
        // Hides the floating capture bar before an item or the open panel comes up.
        std::function<void()> hideCaptureBar;
        // The saved screenshot canvases as items (kind screenshot), in the screenshot library's order.
        std::function<QList<RecentItem>()> canvases;
        // Opens a saved canvas in the screenshots window.
        std::function<void(const RecentItem&)> openCanvas;
        // Shows the screenshots window (openEditor() with nothing recent).
        std::function<void()> showScreenshots;
        // Takes chosen images into the screenshot library and opens them on a canvas.
        std::function<void(const QStringList& images)> importImages;
        // Opens the chosen projects in order, then imports the videos (importVideos()), then runs `then`; the
        // projects that could not be opened are said after that, in front of the editors just opened. Unset: the
        // projects open here, each failure said at once, then the videos are imported.
        std::function<void(const QStringList& projects, const QStringList& videos, std::function<void()> then)>
            openTogether;
    };

    // recentFile: the settings file of the recent list (RecentProjects), where imported projects are noted.
    RecentLibrary(AppModel& model, Preferences& preferences, QString recentFile, Hooks hooks,
        QObject* parent = nullptr);

    // At most limit items, newest first; items with equal dates keep recordings before canvases, each in its own
    // order. When the application state's recent projects are empty they are filled first (the stored list,
    // else the ten newest bundles of the recordings folder). A bundle whose project.json is missing or does not
    // decode is left out silently, and stays among the recent projects.
    QList<RecentItem> items(int limit) const;

    // The item of one bundle from its project.json ("metadata" required, "edits" optional): named after the
    // folder without its extension, dated by its creation, lasting the edited length when the edit keeps a
    // segment, else the captured length. Nothing when the manifest cannot be read or decoded.
    static std::optional<RecentItem> recording(const QString& bundle);

    // Hides the capture bar, then opens a recording in an editor window (the application state says why when it
    // cannot) or a canvas in the screenshots window.
    void open(const RecentItem& item) const;
    // Opens the newest item; with none, hides the capture bar and shows the screenshots window.
    void openEditor() const;

    // Makes a project of each video in the recordings folder in use (read anew for each), one after another in
    // the given order, and opens each as it is made. A toast says "Importing <file name>…" or "Importing <n>
    // videos…" at once; a video that fails gets one alert "<file name> could not be imported." with the
    // failure's sentence, after which the next one goes on. Then, once the last is open or its alert answered,
    // `then` runs (at once for an empty list, which does nothing else). Returns at once; the work runs on the thread
    // pool, the openings on the main thread.
    void importVideos(const QStringList& videos, std::function<void()> then = {});

    // Hides the capture bar and asks for files (a "*.tavrin" folder is chosen as one item), starting in the
    // recordings folder. Of the chosen files (ChosenFiles::sort), the projects open in order, the videos go to
    // importVideos() and, once those are open, the images to the screenshot library (all through openTogether when
    // set). A cancelled panel does nothing.
    void importFile();
    // The message the open panel shows.
    static QString openPanelMessage();

signals:
    // The import of a list ended: every video was made and opened, or said why not.
    void importsFinished();

private:
    void importNext(QStringList remaining, std::function<void()> then);
    void route(const QStringList& chosen);

    AppModel& m_model;
    Preferences& m_preferences;
    QString m_recentFile;
    Hooks m_hooks;
};

} // namespace tavrin
