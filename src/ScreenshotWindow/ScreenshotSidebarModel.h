#pragma once

#include "Library/LibraryText.h"
#include "Screenshots/CanvasEntry.h"
#include "Screenshots/CanvasImage.h"
#include "Screenshots/ScreenshotItem.h"
#include "Screenshots/ScreenshotLibrary.h"

#include <QObject>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <vector>

namespace tavrin {

// The state and rules of the screenshot library sidebar, without widgets: the tab (kept in the settings file
// under "screenshots.libraryTab", so it outlives the sidebar and the application), the search and what it
// keeps of the library's lists, the tab titles with the whole lists' counts, the two ways of importing files and
// the footer's note. The library must outlive the model; main thread only.
class ScreenshotSidebarModel : public QObject {
    Q_OBJECT

public:
    enum class Tab { raw, exports };
    static constexpr const char* tabKey = "screenshots.libraryTab";

    // settingsFile: where the tab is kept; empty keeps it in memory only.
    ScreenshotSidebarModel(ScreenshotLibrary& library, QString settingsFile, QObject* parent = nullptr);

    ScreenshotLibrary& library() const { return m_library; }

    // Starts on the stored tab: "raw" or "exports"; anything else reads as raw.
    Tab tab() const { return m_tab; }
    void setTab(Tab tab);
    // "Raw 12", "Exports 3": the whole lists' counts, whatever the search.
    QString tabTitle(Tab tab) const;

    // The search field shows. Closing it empties the query, so the filter never applies while it is hidden.
    bool searching() const { return m_searching; }
    void setSearching(bool searching);
    const QString& query() const { return m_query; }
    void setQuery(const QString& query);

    // The query as matched: spaces and tabs trimmed at both ends (line breaks kept), lower-cased.
    static QString needle(const QString& query);
    // Whether the item's name, file type or source title contains the needle, ignoring case but not accents.
    static bool matches(const ScreenshotItem& item, const QString& needle);
    // Whether the canvas's name or summary contains the needle, the same way.
    static bool matches(const CanvasEntry& entry, const QString& needle);
    // The library's lists as the search keeps them, in list order; the whole list for an empty needle.
    std::vector<ScreenshotItem> filteredRaw() const;
    std::vector<CanvasEntry> filteredExports() const;

    // The title and symbol of a source, as the legend and the tiles' badges show it.
    static QString sourceTitle(ImageSource source);
    static QString sourceSymbol(ImageSource source);

    // Files chosen in the open panel: imported, then the Raw tab shows even when none could be read. Returns the
    // files refused (ScreenshotLibrary::importFiles), for the view to tell.
    std::vector<ScreenshotLibrary::ImportRefusal> importChosen(const QStringList& paths);
    // Files dropped on the sidebar: imported, and the Raw tab shows only when at least one was added. The
    // import and the tab change happen also when the model has gone meanwhile (the tab then reaches the
    // settings file); the library must still be there. Returns the files refused.
    static std::vector<ScreenshotLibrary::ImportRefusal> importDropped(ScreenshotLibrary& library,
        const QString& settingsFile, QPointer<ScreenshotSidebarModel> model, const QStringList& paths);
    const QString& settingsFile() const { return m_settingsFile; }

    // The note under the auto-clear switch for the library's total, and whether it is the orange warning.
    static LibraryText::AutoClearNote autoClearNote(bool autoClear, qint64 totalBytes);

signals:
    void tabChanged();
    void searchChanged();

private:
    ScreenshotLibrary& m_library;
    QString m_settingsFile;
    Tab m_tab = Tab::raw;
    bool m_searching = false;
    QString m_query;
};

} // namespace tavrin
