#pragma once

#include "CaptureBar/RecentStrip.h"
#include "Shell/AppStage.h"
#include "Shell/KeyCombo.h"

#include <QObject>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace tavrin {

class AppModel;
class Preferences;

// Whether this process can record the screen: as it could when it started (a desktop that allows it only later
// needs a new process), and now (the reason it cannot, empty when it can).
struct ScreenAccess {
    bool atLaunch = true;
    std::function<QString()> reasonNow;

    // Usable at launch and still now.
    bool usable() const { return atLaunch && (!reasonNow || reasonNow().isEmpty()); }
};

// The capture bar's state and actions, without any widget: the tab (kept in the settings file, so the next bar
// opens on it), whether the recording targets work, whether the permission checklist shows above the bar, the
// targets' actions and shortcuts, and the library tab's recent projects with the selected card. A new model is
// made each time the bar is shown; only the tab outlives it. Main thread.
//
// The checklist shows on the recording tab until setup was finished ("hasCompletedPermissionSetup" in the
// settings file) with the screen usable since launch; on the screenshot tab once a target was chosen while the
// screen cannot be recorded, until the tab changes; never on the library tab.
class CaptureBarModel : public QObject {
    Q_OBJECT

public:
    CaptureBarModel(AppModel& app, Preferences& preferences, ScreenAccess screen, QObject* parent = nullptr);

    AppModel& app() const { return m_app; }
    Preferences& preferences() const { return m_preferences; }

    CaptureTab tab() const { return m_tab; }
    // Stores the tab at once; a change refreshes the recents.
    void setTab(CaptureTab tab);
    bool canRecord() const { return m_canRecord; }
    // The recording targets are inert (dimmed, with a tooltip that points at the checklist): the recording tab
    // without capture.
    bool targetsDisabled() const { return m_tab == CaptureTab::recording && !m_canRecord; }
    static QString disabledTargetsHelp();
    const ScreenAccess& screenAccess() const { return m_screen; }

    // Whether the permission checklist shows above the bar on the current tab.
    bool showsChecklist() const;
    // The checklist's states changed (or its footer button was used): the checklist and the recording targets
    // follow; the displays and windows are listed again when the screen became usable.
    void permissionsChanged();

    // The global shortcut a target button shows on the current tab (the user's, else the default; none when the
    // user removed it).
    std::optional<KeyCombo> targetShortcut(ScreenshotKind target) const;
    // On the recording tab with more than one display the Display target is a menu of the displays.
    bool displayIsMenu() const;
    // "1920 × 1080" for each display, in the order of the state's displays.
    QStringList displayTitles() const;

    // A target's click. The recording tab starts the recording flow for it, coming back to the bar when the choice
    // is cancelled; the screenshot tab takes a screenshot of it, or (without a usable screen) brings up the
    // checklist instead.
    void capture(ScreenshotKind target);
    // The display menu's choice: the confirmation opens on that display.
    void recordDisplay(int index);

    // The library tab: up to five recent recordings and saved screenshot canvases, newest first (a bundle whose
    // project.json does not read is left out; at equal dates recordings come first), and the selected card's index
    // (always a card's, or 0). refreshRecents() reads them again on the library tab and does nothing elsewhere.
    // Opening a card hides the bar, then opens the recording in an editor or the canvas as setCanvases says.
    const QList<RecentStripCard>& recents() const { return m_recents; }
    int selectedRecent() const { return m_selectedRecent; }
    void refreshRecents();
    void selectPrevious();
    void selectNext();
    void openRecent(int index);
    void openSelected() { openRecent(m_selectedRecent); }
    // Where the saved canvases come from, each as its card, and how one is opened; without them the strip lists
    // recordings alone.
    void setCanvases(std::function<QList<RecentStripCard>()> canvases, std::function<void(const QUuid&)> open);

    static constexpr int maxRecents = 5;

signals:
    void tabChanged();
    void checklistChanged(); // showsChecklist() changed
    void canRecordChanged();
    void recentsChanged();
    void selectedRecentChanged();

private:
    void setSelectedRecent(int index);
    bool setupWanted() const;
    // Runs change, then signals checklistChanged when that changed what shows.
    void changeChecklist(const std::function<void()>& change);

    AppModel& m_app;
    Preferences& m_preferences;
    ScreenAccess m_screen;
    CaptureTab m_tab;
    bool m_showsSetup; // the checklist is wanted on the recording tab
    bool m_canRecord;
    bool m_screenshotNeedsSetup = false; // the checklist is wanted on the screenshot tab
    QList<RecentStripCard> m_recents;
    std::function<QList<RecentStripCard>()> m_canvases;
    std::function<void(const QUuid&)> m_openCanvas;
    int m_selectedRecent = 0;
};

} // namespace tavrin
