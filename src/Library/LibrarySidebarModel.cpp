/*
 * Holds what the sidebar is showing (tab, search, whether all clips are unfolded) and works out
 * its lists and texts from the library on each call, keeping no copy of the entries. Changes in
 * the library or in this state emit changed, after which a view reads everything again. Actions
 * that belong elsewhere, such as opening and importing, go out through hooks, and an unset hook is
 * skipped. The chosen tab is the one piece of state kept in the settings file.
 */
#include "Library/LibrarySidebarModel.h"

#include "Export/AudioImport.h"
#include "Export/ClipImport.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>

namespace tavrin {

namespace {

QString cleaned(const QString& path)
{
    // Compares as text: a trailing slash or a "./" no longer matters, but links are not followed
    // and the disk is not read.
    return QDir::cleanPath(path);
}

} // namespace

LibrarySidebarModel::LibrarySidebarModel(
    RecordingLibrary& library, QString current, const QString& settingsFile, Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_library(library)
    , m_current(std::move(current))
    , m_settings(settingsFile, QSettings::IniFormat)
    , m_hooks(std::move(hooks))
{
    // Anything but "clips", a missing value included, gives the projects tab.
    m_tab = m_settings.value(tabKey).toString() == QLatin1String("clips") ? Tab::clips : Tab::projects;
    connect(&library, &RecordingLibrary::entriesChanged, this, &LibrarySidebarModel::changed);
    connect(&library, &RecordingLibrary::loadingChanged, this, &LibrarySidebarModel::changed);
    connect(&library, &RecordingLibrary::autoClearChanged, this, &LibrarySidebarModel::changed);
}

void LibrarySidebarModel::setCurrent(const QString& current)
{
    if (m_current == current)
        return;
    m_current = current;
    emit changed();
}

void LibrarySidebarModel::setTab(Tab tab)
{
    // Saved before the test for a change, so choosing the tab already shown still writes it, for
    // instance when the settings held no tab yet. sync() writes it out at once.
    m_settings.setValue(tabKey, tab == Tab::clips ? QStringLiteral("clips") : QStringLiteral("projects"));
    m_settings.sync();
    if (m_tab == tab)
        return;
    m_tab = tab;
    emit changed();
}

void LibrarySidebarModel::setSearching(bool searching)
{
    if (m_searching == searching)
        return;
    // Leaving the search drops the query, so the lists are whole again, and ends the typing state
    // here. If the field then reports losing its focus, setSearchFocused(false) finds nothing
    // changed and does not tell the hook twice.
    if (!searching) {
        m_query.clear();
        m_searchFocused = false;
        if (m_hooks.typing)
            m_hooks.typing(false);
    }
    m_searching = searching;
    emit changed();
}

void LibrarySidebarModel::toggleSearch()
{
    setSearching(!m_searching);
}

void LibrarySidebarModel::cancelSearch()
{
    setSearching(false);
}

void LibrarySidebarModel::setQuery(const QString& query)
{
    if (m_query == query)
        return;
    m_query = query;
    emit changed();
}

void LibrarySidebarModel::setSearchFocused(bool focused)
{
    if (m_searchFocused == focused)
        return;
    m_searchFocused = focused;
    // No changed signal: the focus affects no list or text, just whoever needs to know that keys
    // are going into the field.
    if (m_hooks.typing)
        m_hooks.typing(focused);
}

void LibrarySidebarModel::toggleAllClips()
{
    m_showingAllClips = !m_showingAllClips;
    emit changed();
}

bool LibrarySidebarModel::matches(const RecordingLibrary::Entry& entry) const
{
    // An empty query lets every entry through; otherwise the name must contain it, in any case.
    return m_query.isEmpty() || entry.name.contains(m_query, Qt::CaseInsensitive);
}

std::vector<RecordingLibrary::Entry> LibrarySidebarModel::matchingClips() const
{
    std::vector<RecordingLibrary::Entry> out;
    for (auto& entry : m_library.clips())
        if (matches(entry))
            out.push_back(std::move(entry));
    return out;
}

std::vector<RecordingLibrary::Entry> LibrarySidebarModel::matchingProjects() const
{
    std::vector<RecordingLibrary::Entry> out;
    for (auto& entry : m_library.projects())
        if (matches(entry))
            out.push_back(std::move(entry));
    return out;
}

std::vector<RecordingLibrary::Entry> LibrarySidebarModel::visibleClips() const
{
    auto clips = matchingClips();
    // Cut after the search, so the preview holds the first matches and not the matches among the
    // first clips.
    if (!m_showingAllClips && clips.size() > size_t(clipPreviewCount))
        clips.resize(clipPreviewCount);
    return clips;
}

std::optional<QString> LibrarySidebarModel::allClipsTitle() const
{
    const auto count = matchingClips().size();
    // With exactly clipPreviewCount matches nothing is hidden, so there is no button. The number
    // in the title counts matches: if 12 of 40 clips match and the preview holds fewer, it reads
    // "See all 12".
    if (count <= size_t(clipPreviewCount))
        return std::nullopt;
    return m_showingAllClips ? QStringLiteral("Show fewer") : QStringLiteral("See all ") + QString::number(count);
}

std::optional<QString> LibrarySidebarModel::note() const
{
    const bool clips = m_tab == Tab::clips;
    // Entries come first: a list with something to show gets no note, even while the library is
    // still loading.
    if (clips ? !matchingClips().empty() : !matchingProjects().empty())
        return std::nullopt;
    if (m_library.isLoading())
        return QStringLiteral("Looking\u2026");
    return clips ? QStringLiteral("New recordings land here until you edit or export them.")
                 : QStringLiteral("Recordings you edit or export show up here.");
}

QString LibrarySidebarModel::tabTitle(Tab tab) const
{
    // Counts the whole library, whatever the query, so the tab titles stay put while the user
    // types.
    return tab == Tab::clips ? QStringLiteral("Clips ") + QString::number(m_library.clips().size())
                             : QStringLiteral("Projects ") + QString::number(m_library.projects().size());
}

bool LibrarySidebarModel::isCurrent(const RecordingLibrary::Entry& entry) const
{
    return cleaned(entry.url) == cleaned(m_current);
}

bool LibrarySidebarModel::isVideo(const QString& path)
{
    const QFileInfo info(path);
    // Folders and unreadable files are not videos, which sends them to the other group in
    // receive().
    if (!info.isFile() || !info.isReadable())
        return false;
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(info);
    return type.isValid() && type.name().startsWith(QLatin1String("video/"));
}

void LibrarySidebarModel::receive(const QStringList& paths) const
{
    // A mixed drop is split and may call both hooks, videos first, each list in its given order:
    // a.mp4, b.png and c.mov give the import a.mp4 and c.mov, and the project b.png.
    QStringList videos;
    QStringList rest;
    for (const QString& path : paths)
        (isVideo(path) ? videos : rest) << path;
    if (!videos.isEmpty() && m_hooks.importVideos)
        m_hooks.importVideos(videos);
    if (!rest.isEmpty() && m_hooks.addToProject)
        m_hooks.addToProject(rest);
}

void LibrarySidebarModel::open(const QString& bundle) const
{
    if (m_hooks.openProject)
        m_hooks.openProject(bundle);
    // Moved away or deleted behind Tavrin's back.
    const QFileInfo place(bundle);
    // exists() follows links and is false for one whose target is gone. The link itself is still
    // there, so isSymLink() keeps it from counting as a deleted bundle. The reload takes entries
    // that have really gone out of the list.
    if (!place.exists() && !place.isSymLink())
        m_library.reload();
}

QStringList LibrarySidebarModel::chooserFilters()
{
    static const QMimeDatabase database;
    const auto globs = [](const QStringList& types) {
        QStringList patterns;
        for (const QString& name : types) {
            if (name.endsWith(QLatin1String("/*"))) {
                const QString prefix = name.chopped(1);
                for (const QMimeType& type : database.allMimeTypes())
                    if (type.name().startsWith(prefix))
                        patterns << type.globPatterns();
            } else {
                patterns << database.mimeTypeForName(name).globPatterns();
            }
        }
        // Several types can share a pattern, and the filter should list it once.
        patterns.removeDuplicates();
        return patterns;
    };
    const QStringList& videos = ClipImport::videoPatterns();
    const QStringList images = globs(ClipImport::imageTypes());
    const QStringList sounds = globs(AudioImport::supportedTypes());
    const auto filter = [](const QString& title, const QStringList& patterns) {
        // The form Qt's file dialogs expect, a title with the patterns in brackets, parted by
        // spaces: "Videos (*.mp4 *.mov)".
        return title + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    };
    return { filter(QStringLiteral("Video, image or audio"), videos + images + sounds),
        filter(QStringLiteral("Videos"), videos), filter(QStringLiteral("Images"), images),
        filter(QStringLiteral("Sound"), sounds) };
}

} // namespace tavrin
