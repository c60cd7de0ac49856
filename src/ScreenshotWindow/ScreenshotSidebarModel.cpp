/*
 * Turns a tab, a query and the library's lists into what a sidebar shows. The lists are read from
 * the library at each call and not kept here, so a title or a filtered list is as fresh as the
 * library itself. Setters change the state first and emit afterwards, so a slot can read the new
 * values at once. Both imports hand back the refused files; the one for drops works on its
 * arguments alone, so it can run without a model.
 */
#include "ScreenshotWindow/ScreenshotSidebarModel.h"

#include "Screenshots/ScreenshotLibrary.h"

namespace tavrin {

namespace {

// The constructor compares the stored text with "exports", so the two spellings must change
// together or that tab would come back as raw.
const char* tabValue(ScreenshotSidebarModel::Tab tab)
{
    return tab == ScreenshotSidebarModel::Tab::exports ? "exports" : "raw";
}

// Only spaces and tabs go: a line break pasted into the field stays part of what is looked for.
QString trimmedOfBlanks(const QString& text)
{
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    // Narrows [start, end) from both sides: "  a b\t" gives start 2 and end 5, hence "a b". Text
    // of blanks alone moves start up to end and yields an empty string.
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// Lowers only the text, so the needle must already have gone through needle(); "PNG" passed as it
// stands would match nothing.
bool contains(const QString& text, const QString& needle)
{
    return text.toLower().contains(needle);
}

// Needs no model, which lets importDropped() store the tab after the model is gone.
void storeTab(const QString& settingsFile, ScreenshotSidebarModel::Tab tab)
{
    if (settingsFile.isEmpty())
        return;
    QSettings settings(settingsFile, QSettings::IniFormat);
    settings.setValue(QLatin1String(ScreenshotSidebarModel::tabKey), QLatin1String(tabValue(tab)));
}

} // namespace

ScreenshotSidebarModel::ScreenshotSidebarModel(ScreenshotLibrary& library, QString settingsFile, QObject* parent)
    : QObject(parent)
    , m_library(library)
    , m_settingsFile(std::move(settingsFile))
{
    if (!m_settingsFile.isEmpty()) {
        const QSettings settings(m_settingsFile, QSettings::IniFormat);
        if (settings.value(QLatin1String(tabKey)).toString() == QLatin1String("exports"))
            m_tab = Tab::exports;
    }
}

void ScreenshotSidebarModel::setTab(Tab tab)
{
    // Stored before the comparison, so choosing the tab already shown still writes it to the file.
    storeTab(m_settingsFile, tab);
    if (m_tab == tab)
        return;
    m_tab = tab;
    emit tabChanged();
}

QString ScreenshotSidebarModel::tabTitle(Tab tab) const
{
    if (tab == Tab::raw)
        return QStringLiteral("Raw %1").arg(m_library.raw().size());
    return QStringLiteral("Exports %1").arg(m_library.canvases().size());
}

void ScreenshotSidebarModel::setSearching(bool searching)
{
    // setQuery() does not look at the searching flag, so a query can be there while the field is
    // closed. Closing again then goes on, to clear it and tell the views.
    if (m_searching == searching && (searching || m_query.isEmpty()))
        return;
    m_searching = searching;
    if (!searching)
        m_query.clear();
    emit searchChanged();
}

void ScreenshotSidebarModel::setQuery(const QString& query)
{
    if (m_query == query)
        return;
    m_query = query;
    emit searchChanged();
}

QString ScreenshotSidebarModel::needle(const QString& query)
{
    return trimmedOfBlanks(query).toLower();
}

bool ScreenshotSidebarModel::matches(const ScreenshotItem& item, const QString& needle)
{
    // Each field is tested by itself, so a needle spanning two of them finds nothing. "port" keeps
    // an imported item whatever its name, through "Imported".
    return contains(item.name, needle) || contains(item.fileType, needle)
        || contains(sourceTitle(item.source), needle);
}

bool ScreenshotSidebarModel::matches(const CanvasEntry& entry, const QString& needle)
{
    return contains(entry.name, needle) || contains(entry.summary, needle);
}

std::vector<ScreenshotItem> ScreenshotSidebarModel::filteredRaw() const
{
    const QString wanted = needle(m_query);
    // A query of blanks alone also ends here and filters nothing.
    if (wanted.isEmpty())
        return m_library.raw();
    std::vector<ScreenshotItem> kept;
    for (const ScreenshotItem& item : m_library.raw())
        if (matches(item, wanted))
            kept.push_back(item);
    return kept;
}

std::vector<CanvasEntry> ScreenshotSidebarModel::filteredExports() const
{
    const QString wanted = needle(m_query);
    if (wanted.isEmpty())
        return m_library.canvases();
    std::vector<CanvasEntry> kept;
    for (const CanvasEntry& entry : m_library.canvases())
        if (matches(entry, wanted))
            kept.push_back(entry);
    return kept;
}

QString ScreenshotSidebarModel::sourceTitle(ImageSource source)
{
    switch (source) {
    case ImageSource::captured:
        return QStringLiteral("Captured");
    case ImageSource::imported:
        return QStringLiteral("Imported");
    case ImageSource::pasted:
        return QStringLiteral("Pasted");
    }
    return {};
}

QString ScreenshotSidebarModel::sourceSymbol(ImageSource source)
{
    switch (source) {
    case ImageSource::captured:
        return QStringLiteral("viewfinder");
    case ImageSource::imported:
        return QStringLiteral("document");
    case ImageSource::pasted:
        return QStringLiteral("doc.on.clipboard");
    }
    return {};
}

std::vector<ScreenshotLibrary::ImportRefusal> ScreenshotSidebarModel::importChosen(const QStringList& paths)
{
    std::vector<ScreenshotLibrary::ImportRefusal> refused;
    // Imported before the tab changes, so a slot of tabChanged reads the library as the import
    // left it.
    m_library.importFiles(paths, &refused);
    setTab(Tab::raw);
    return refused;
}

std::vector<ScreenshotLibrary::ImportRefusal> ScreenshotSidebarModel::importDropped(ScreenshotLibrary& library,
    const QString& settingsFile, QPointer<ScreenshotSidebarModel> model, const QStringList& paths)
{
    std::vector<ScreenshotLibrary::ImportRefusal> refused;
    // The result holds what was added: a drop with one good and one refused file still changes the
    // tab and reports the refusal.
    if (library.importFiles(paths, &refused).empty())
        return refused;
    if (model)
        model->setTab(Tab::raw);
    else
        storeTab(settingsFile, Tab::raw);
    return refused;
}

LibraryText::AutoClearNote ScreenshotSidebarModel::autoClearNote(bool autoClear, qint64 totalBytes)
{
    if (autoClear)
        return { QStringLiteral("Over 1 GB, the oldest raw screenshots go first. Projects are kept."), false };
    // A total exactly at the limit is not over it; one byte more gives the warning.
    if (totalBytes <= ScreenshotLibrary::limitBytes)
        return { QStringLiteral("Off. Nothing is removed until you clear it."), false };
    return { QStringLiteral("Off \u00b7 ") + LibraryText::bytes(totalBytes - ScreenshotLibrary::limitBytes)
            + QStringLiteral(" over. Turning it on clears the oldest raw screenshots now."),
        true };
}

} // namespace tavrin
