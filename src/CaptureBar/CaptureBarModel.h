#pragma once

#include "Shell/AppStage.h"
#include "Shell/KeyCombo.h"

#include <QObject>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace tavrin {

class AppModel;
class Preferences;

// The capture bar's state and actions, without any widget: the tab (kept in the settings file, so the next bar
// opens on it), whether the recording targets work, the targets' actions and shortcuts, and the library tab's
// recent projects with the selected card. A new model is made each time the bar is shown; only the tab outlives
// it. Main thread.
class CaptureBarModel : public QObject {
    Q_OBJECT

public:
    // cannotRecord: why the screen cannot be captured in this session (the recording targets are disabled then,
    // with this as their tooltip); empty when it can.
    CaptureBarModel(AppModel& app, Preferences& preferences, QString cannotRecord, QObject* parent = nullptr);

    AppModel& app() const { return m_app; }
    Preferences& preferences() const { return m_preferences; }

    CaptureTab tab() const { return m_tab; }
    // Stores the tab at once; a change refreshes the recents.
    void setTab(CaptureTab tab);
    bool canRecord() const { return m_cannotRecord.isEmpty(); }
    // The recording targets are inert (dimmed, with the reason as tooltip): the recording tab without capture.
    bool targetsDisabled() const { return m_tab == CaptureTab::recording && !canRecord(); }
    const QString& disabledTargetsHelp() const { return m_cannotRecord; }

    // The global shortcut a target button shows on the current tab (the user's, else the default; none when the
    // user removed it).
    std::optional<KeyCombo> targetShortcut(ScreenshotKind target) const;
    // On the recording tab with more than one display the Display target is a menu of the displays.
    bool displayIsMenu() const;
    // "1920 × 1080" for each display, in the order of the state's displays.
    QStringList displayTitles() const;

    // A target's click. The recording tab starts the recording flow for it, coming back to the bar when the choice
    // is cancelled; the screenshot tab takes a screenshot of it.
    void capture(ScreenshotKind target);
    // The display menu's choice: the confirmation opens on that display.
    void recordDisplay(int index);

    // The library tab: up to five recent projects (bundle paths), newest first, and the selected card's index
    // (always a card's, or 0). refreshRecents() reads them again on the library tab and does nothing elsewhere.
    const QStringList& recents() const { return m_recents; }
    int selectedRecent() const { return m_selectedRecent; }
    void refreshRecents();
    void selectPrevious();
    void selectNext();
    void openRecent(int index);
    void openSelected() { openRecent(m_selectedRecent); }

    static constexpr int maxRecents = 5;

signals:
    void tabChanged();
    void recentsChanged();
    void selectedRecentChanged();

private:
    void setSelectedRecent(int index);

    AppModel& m_app;
    Preferences& m_preferences;
    QString m_cannotRecord;
    CaptureTab m_tab;
    QStringList m_recents;
    int m_selectedRecent = 0;
};

} // namespace tavrin
