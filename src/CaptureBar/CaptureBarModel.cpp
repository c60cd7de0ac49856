#include "CaptureBar/CaptureBarModel.h"

#include "CaptureBar/CaptureTabs.h"
#include "Shell/AppModel.h"
#include "Shell/Preferences.h"

#include <QSettings>

namespace tavrin {

CaptureBarModel::CaptureBarModel(AppModel& app, Preferences& preferences, QString cannotRecord, QObject* parent)
    : QObject(parent)
    , m_app(app)
    , m_preferences(preferences)
    , m_cannotRecord(std::move(cannotRecord))
    , m_tab(CaptureTabs::stored(QSettings(preferences.fileName(), QSettings::IniFormat)))
{
    refreshRecents();
}

void CaptureBarModel::setTab(CaptureTab tab)
{
    QSettings settings(m_preferences.fileName(), QSettings::IniFormat);
    CaptureTabs::store(settings, tab);
    if (tab == m_tab)
        return;
    m_tab = tab;
    emit tabChanged();
    refreshRecents();
}

std::optional<KeyCombo> CaptureBarModel::targetShortcut(ScreenshotKind target) const
{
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
    for (const DisplayInfo& display : m_app.availableDisplays())
        titles << QStringLiteral("%1 × %2").arg(qRound(display.frame.width())).arg(qRound(display.frame.height()));
    return titles;
}

void CaptureBarModel::capture(ScreenshotKind target)
{
    if (m_tab == CaptureTab::screenshot) {
        m_app.stage().takeScreenshot(target);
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
    if (targetsDisabled() || index < 0 || index >= displays.size())
        return;
    m_app.startDisplayRecording(displays.at(index).id, true);
}

void CaptureBarModel::refreshRecents()
{
    if (m_tab != CaptureTab::library)
        return;
    m_app.refreshRecentProjects();
    const QStringList recents = m_app.recentProjects().mid(0, maxRecents);
    if (recents != m_recents) {
        m_recents = recents;
        emit recentsChanged();
    }
    setSelectedRecent(std::min(m_selectedRecent, std::max(int(m_recents.size()) - 1, 0)));
}

void CaptureBarModel::selectPrevious()
{
    setSelectedRecent(std::max(0, m_selectedRecent - 1));
}

void CaptureBarModel::selectNext()
{
    setSelectedRecent(std::max(0, std::min(m_selectedRecent + 1, int(m_recents.size()) - 1)));
}

void CaptureBarModel::openRecent(int index)
{
    if (index >= 0 && index < m_recents.size())
        m_app.openProject(m_recents.at(index));
}

void CaptureBarModel::setSelectedRecent(int index)
{
    if (index == m_selectedRecent)
        return;
    m_selectedRecent = index;
    emit selectedRecentChanged();
}

} // namespace tavrin
