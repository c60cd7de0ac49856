#pragma once

#include "Project/RecordingLibrary.h"

#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace tavrin {

// The state and rules of the recordings library sidebar, without widgets: the tab (shared by every sidebar
// through the settings file, under "recordings.libraryTab"), the search, how many raw clips show, which entry
// is the window's own project, the empty notes, and where dropped or chosen files go.
//
// The library must outlive the model. Main thread only; changed() fires when anything the view shows changed
// (the library's own signals included).
class LibrarySidebarModel : public QObject {
    Q_OBJECT

public:
    enum class Tab { clips, projects };
    static constexpr const char* tabKey = "recordings.libraryTab";
    static constexpr int clipPreviewCount = 6;

    struct Hooks {
        // One list of videos, each to become a project of its own; never called with an empty list.
        std::function<void(const QStringList& videos)> importVideos;
        // Every other file of a drop or a choice, in one call; never called with an empty list.
        std::function<void(const QStringList& files)> addToProject;
        // Whether the search field has the keyboard focus (the editor's typing flag); may be unset.
        std::function<void(bool typing)> typing;
        // Opens a bundle in an editor window (a click on an entry, or "Open").
        std::function<void(const QString& bundle)> openProject;
    };

    LibrarySidebarModel(RecordingLibrary& library, QString current, const QString& settingsFile, Hooks hooks,
        QObject* parent = nullptr);

    RecordingLibrary& library() const { return m_library; }
    const QString& current() const { return m_current; }
    // The window's project took another bundle (a rename, Save As): its row is marked from now on.
    void setCurrent(const QString& current);

    Tab tab() const { return m_tab; }
    void setTab(Tab tab);

    bool searching() const { return m_searching; }
    // The magnifying glass: shows the field, or hides it and empties the query.
    void toggleSearch();
    // Escape in the field: hides it, empties the query and clears the typing flag.
    void cancelSearch();
    const QString& query() const { return m_query; }
    void setQuery(const QString& query);
    void setSearchFocused(bool focused);

    bool showingAllClips() const { return m_showingAllClips; }
    void toggleAllClips();

    // Case-insensitive substring of the name, the query as typed; library order.
    bool matches(const RecordingLibrary::Entry& entry) const;
    std::vector<RecordingLibrary::Entry> matchingClips() const;
    std::vector<RecordingLibrary::Entry> matchingProjects() const;
    // The matching clips, the first six unless all are asked for.
    std::vector<RecordingLibrary::Entry> visibleClips() const;
    // "See all 7" / "Show fewer", only while more than six clips match.
    std::optional<QString> allClipsTitle() const;
    // The empty-state text of the shown tab when nothing matches: "Looking…" while scanning.
    std::optional<QString> note() const;
    // Tab titles with the whole library's counts.
    QString tabTitle(Tab tab) const;

    // The entry's bundle is this window's project (paths compared after cleaning: trailing slash, ".", "..").
    bool isCurrent(const RecordingLibrary::Entry& entry) const;

    // Routes files in their order: files whose type (shared-mime-info, by name and content) is a video go to
    // importVideos in one list; the rest, unreadable or untyped ones included, to addToProject in one list.
    void receive(const QStringList& paths) const;
    static bool isVideo(const QString& path);
    // A bundle that is no longer there is still handed to openProject, which says so; the library then rescans,
    // and its row leaves.
    void open(const QString& bundle) const;
    // The open panel's filters: videos, images, then sound, and all of them together first.
    static QStringList chooserFilters();

signals:
    void changed();

private:
    void setSearching(bool searching);

    RecordingLibrary& m_library;
    QString m_current;
    QSettings m_settings;
    Hooks m_hooks;
    Tab m_tab = Tab::projects;
    bool m_searching = false;
    bool m_searchFocused = false;
    QString m_query;
    bool m_showingAllClips = false;
};

} // namespace tavrin
