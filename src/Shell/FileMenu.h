#pragma once

#include <QKeySequence>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QMenu;

namespace tavrin {

// The File menu's commands, top to bottom.
enum class FileCommand {
    newScreenRecording,
    newScreenshot,
    importFiles,
    open,
    openRecent, // the submenu
    screenshots,
    openAutosaved,
    rename,
    showInFileManager,
    saveOrExport,
    saveProject,
    saveAs,
    exportMovie,
    menuPanel, // after Screenshots, only without a tray host
};

// What the File menu depends on, read each time the menu is shown.
struct FileMenuState {
    bool hasDocument = false; // an editor is the active window
    bool documentHasClips = false; // the active project keeps at least one clip
    bool pendingRecovery = false; // auto-saved work waits for recovery
    bool menuPanel = false; // no tray host shows Tavrin's icon: the tray panel opens from the menu
    bool screenshotsWindow = false; // there is a screenshots window for "Screenshots" to open
    // The menu is the screenshots window's, whose own keys save (Ctrl+S) and export (Ctrl+Shift+E) its picture:
    // there Save or Export… and Export… do what those keys do, enabled while the canvas shows a picture.
    bool canvasWindow = false;
    bool canvasHasPicture = false;
    bool operator==(const FileMenuState&) const = default;
};

struct FileMenuEntry {
    FileCommand command;
    QString title;
    QKeySequence shortcut;
    bool enabled = true;
    bool separatorBefore = false;
    bool operator==(const FileMenuEntry&) const = default;
};

// The entries present in that state, in menu order, the same in every File menu (an editor's, the screenshots
// window's and the tray's): the creating and opening commands always work; "Screenshots" only
// where there is a screenshots window; "Menu Panel" only without a tray host; "Open Auto-saved Project" is there
// only while work waits; the document commands are always listed, so the menu keeps its shape, and disabled
// without an active document, Export… also while its project has no clips. In the screenshots window Save or
// Export… and Export… are the canvas's, enabled while it shows a picture.
std::vector<FileMenuEntry> fileMenuEntries(const FileMenuState& state);

// The titles of the Open Recent items, one a bundle path: the bundle's name without ".tavrin"; a name that more than
// one bundle has is followed by " — " and as many of the last folders of its path as tell them apart (the home
// folder written "~"; the whole path where no fewer do). Titles as they stand, not yet made menu titles.
QStringList recentTitles(const QStringList& bundles);

// The File menu of every window's menu bar and of the tray menu: rebuilt from the hooks each time it is about
// to show. Hooks left empty read as no document, no recovery and no recent projects.
struct FileMenuHooks {
    std::function<FileMenuState()> state;
    std::function<void(FileCommand)> run;
    // The recent projects (bundle paths), refreshed when the Open Recent submenu is about to show.
    std::function<QStringList()> recentProjects;
    std::function<void(const QString&)> openRecent;
    std::function<void()> clearRecent;
};

// Fills menu (which it does not own) and keeps it current; lives as long as the menu.
void attachFileMenu(QMenu* menu, FileMenuHooks hooks);

} // namespace tavrin
