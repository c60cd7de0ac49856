/*
 * Holds what the bar shows: the current tab, whether the permission checklist is up, whether
 * recording is possible, and the library's cards with their selection. User actions come in
 * through capture, recordDisplay and openRecent and go on to AppModel, its stage or the canvas
 * callback. Each change signal is sent only when the value it reports differs from before, so the
 * refresh methods can be called freely. The tab decides most answers, and the card list is rebuilt
 * only while the library tab shows.
 */
#include "CaptureBar/CaptureBarModel.h"

#include "CaptureBar/CaptureTabs.h"
#include "Project/RecordingLibrary.h"
#include "Settings/PermissionChecklist.h"
#include "Shell/AppModel.h"
#include "Shell/Preferences.h"

#include <QSettings>

namespace tavrin {

// setupWanted() and usable() run inside the initialiser list, so m_preferences and m_screen must
// be declared ahead of m_showsSetup and m_canRecord.
CaptureBarModel::CaptureBarModel(AppModel& app, Preferences& preferences, ScreenAccess screen, QObject* parent)
    : QObject(parent)
    , m_app(app)
    , m_preferences(preferences)
    , m_screen(std::move(screen))
    , m_tab(CaptureTabs::stored(QSettings(preferences.fileName(), QSettings::IniFormat)))
    , m_showsSetup(setupWanted())
    , m_canRecord(m_screen.usable())
{
    // A recording sent to the Trash while the library tab shows leaves it at once.
    connect(&app, &AppModel::recentProjectsChanged, this, &CaptureBarModel::refreshRecents);
    refreshRecents();
}

QString CaptureBarModel::disabledTargetsHelp()
{
    return QStringLiteral("Allow Screen Recording above to start recording");
}

bool CaptureBarModel::setupWanted() const
{
    const bool finished = QSettings(m_preferences.fileName(), QSettings::IniFormat)
                              .value(QString::fromLatin1(PermissionChecklist::setupKey))
                              .toBool();
    // Finishing the setup once is not enough: if the screen stops being usable, the checklist is
    // wanted again. A missing key reads as false, so a new settings file starts with the setup.
    return !(finished && m_screen.usable());
}

bool CaptureBarModel::showsChecklist() const
{
    switch (m_tab) {
    case CaptureTab::recording:
        return m_showsSetup;
    case CaptureTab::screenshot:
        return m_screenshotNeedsSetup;
    case CaptureTab::library:
        break;
    }
    return false;
}

// Compares the visible answer rather than the flags, so a change to a flag the current tab does
// not look at sends no signal. State that can affect showsChecklist() should be changed inside the
// callback.
void CaptureBarModel::changeChecklist(const std::function<void()>& change)
{
    const bool before = showsChecklist();
    change();
    if (showsChecklist() != before)
        emit checklistChanged();
}

void CaptureBarModel::permissionsChanged()
{
    const bool usable = m_screen.usable();
    changeChecklist([&] {
        m_showsSetup = setupWanted();
        // Regained access takes the screenshot tab's checklist down, but lost access does not put
        // it up; that waits for the next attempt in capture().
        if (m_tab == CaptureTab::screenshot && usable)
            m_screenshotNeedsSetup = false;
    });
    const bool could = m_canRecord;
    m_canRecord = usable;
    if (m_canRecord != could) {
        emit canRecordChanged();
        // The display menu and the window picker need what the desktop shows now; nothing waits for it.
        if (m_canRecord)
            m_app.refreshShareableContent();
    }
}

void CaptureBarModel::setTab(CaptureTab tab)
{
    // Stored even when the tab is already the current one, so the file agrees with the bar in
    // either case.
    QSettings settings(m_preferences.fileName(), QSettings::IniFormat);
    CaptureTabs::store(settings, tab);
    if (tab == m_tab)
        return;
    // The screenshot tab's checklist goes with any change of tab; the tab's signal comes first, so the bar
    // resizes once for both.
    const bool before = showsChecklist();
    m_tab = tab;
    // Going from a screenshot tab with its checklist up to a recording tab that still wants setup
    // leaves the answer true on both sides, so only tabChanged is sent.
    m_screenshotNeedsSetup = false;
    emit tabChanged();
    if (showsChecklist() != before)
        emit checklistChanged();
    // Runs after m_tab is set, because refreshRecents returns at once unless the library tab is
    // current.
    refreshRecents();
}

std::optional<KeyCombo> CaptureBarModel::targetShortcut(ScreenshotKind target) const
{
    // The library tab counts as recording here, so it gets the recording shortcuts.
    const bool recording = m_tab != CaptureTab::screenshot;
    switch (target) {
    case ScreenshotKind::display:
        return m_preferences.shortcuts().combo(
            recording ? ShortcutAction::recordDisplay : ShortcutAction::screenshotDisplay);
    case ScreenshotKind::window:
        return m_preferences.shortcuts().combo(
            recording ? ShortcutAction::recordWindow : ShortcutAction::screenshotWindow);
    case ScreenshotKind::area:
        return m_preferences.shortcuts().combo(recording ? ShortcutAction::recordArea : ShortcutAction::screenshotArea);
    }
    return std::nullopt;
}

bool CaptureBarModel::displayIsMenu() const
{
    return m_tab == CaptureTab::recording && m_app.availableDisplays().size() > 1;
}

QStringList CaptureBarModel::displayTitles() const
{
    QStringList titles;
    // The titles keep the order of availableDisplays(), which recordDisplay() indexes, so a
    // title's position is the index to pass there.
    for (const DisplayInfo& display : m_app.availableDisplays())
        titles << QStringLiteral("%1 × %2").arg(qRound(display.frame.width())).arg(qRound(display.frame.height()));
    return titles;
}

void CaptureBarModel::capture(ScreenshotKind target)
{
    // Screenshots do not go through targetsDisabled(): the target stays live, and choosing it
    // without screen access is what brings up the checklist.
    if (m_tab == CaptureTab::screenshot) {
        if (m_screen.usable())
            m_app.stage().takeScreenshot(target, true);
        else
            changeChecklist([this] { m_screenshotNeedsSetup = true; });
        return;
    }
    if (targetsDisabled())
        return;
    switch (target) {
    case ScreenshotKind::display:
        m_app.startDisplayRecording(std::nullopt, true);
        break;
    case ScreenshotKind::window:
        m_app.startWindowRecording(true);
        break;
    case ScreenshotKind::area:
        m_app.startAreaRecording(true);
        break;
    }
}

void CaptureBarModel::recordDisplay(int index)
{
    const QList<DisplayInfo>& displays = m_app.availableDisplays();
    // The index comes from a list shown earlier, and the displays may have changed since, so it is
    // checked against the current ones.
    if (targetsDisabled() || index < 0 || index >= displays.size())
        return;
    m_app.startDisplayRecording(displays.at(index).id, true);
}

void CaptureBarModel::refreshRecents()
{
    if (m_tab != CaptureTab::library)
        return;
    m_app.refreshRecentProjects();
    QList<RecentStripCard> recents;
    // Bundles for which the library returns no entry are left out instead of showing as empty
    // cards.
    for (const QString& bundle : m_app.recentProjects())
        if (const std::optional<RecordingLibrary::Entry> entry = RecordingLibrary::entry(bundle))
            recents.append({ bundle, std::nullopt, entry->name, entry->created, entry->duration, {}, {} });
    if (m_canvases)
        recents << m_canvases();
    // Newest first; equal dates keep the recent list's order, recordings before canvases.
    std::stable_sort(recents.begin(), recents.end(),
        [](const RecentStripCard& a, const RecentStripCard& b) { return a.date > b.date; });
    // Cut only after the merge and sort, so the newest cards of both kinds stay and recordings do
    // not crowd out newer canvases.
    recents = recents.mid(0, maxRecents);
    if (recents != m_recents) {
        m_recents = recents;
        emit recentsChanged();
    }
    // Pulls the selection back into a list that may have shrunk: index 5 with 3 cards becomes 2.
    // An empty list gives 0, which openRecent's range check then turns away.
    setSelectedRecent(std::min(m_selectedRecent, std::max(int(m_recents.size()) - 1, 0)));
}

void CaptureBarModel::selectPrevious()
{
    setSelectedRecent(std::max(0, m_selectedRecent - 1));
}

void CaptureBarModel::selectNext()
{
    // Stops at the last card without wrapping. With no cards the inner minimum is -1, and the
    // outer maximum lifts it to 0.
    setSelectedRecent(std::max(0, std::min(m_selectedRecent + 1, int(m_recents.size()) - 1)));
}

void CaptureBarModel::openRecent(int index)
{
    if (index < 0 || index >= m_recents.size())
        return;
    // The bar goes first, as for any item opened from it; this model goes with it, later.
    const RecentStripCard card = m_recents.at(index);
    // The card and the callback are copied so that they stay whole even if hiding the bar changes
    // the members they came from.
    const std::function<void(const QUuid&)> openCanvas = m_openCanvas;
    m_app.stage().hideCaptureBar();
    if (!card.canvas)
        m_app.openProject(card.bundle);
    else if (openCanvas)
        openCanvas(*card.canvas);
}

void CaptureBarModel::setCanvases(std::function<QList<RecentStripCard>()> canvases, std::function<void(const QUuid&)> open)
{
    m_canvases = std::move(canvases);
    m_openCanvas = std::move(open);
    // The constructor filled the list before there was a canvas callback, so a library tab needs a
    // second pass to include the canvases.
    refreshRecents();
}

// Takes the index as given; refreshRecents, selectPrevious and selectNext do their own limiting
// before they call it.
void CaptureBarModel::setSelectedRecent(int index)
{
    if (index == m_selectedRecent)
        return;
    m_selectedRecent = index;
    emit selectedRecentChanged();
}

} // namespace tavrin
