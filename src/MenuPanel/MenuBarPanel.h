#pragma once

#include "Capture/CaptureDevices.h"
#include "Library/RecentItem.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QMenu;
class QVBoxLayout;

namespace tavrin {

class AppModel;
class CaptureChip;
class LevelBars;
class MenuTile;
class PanelRow;
class PermissionGate;
class Preferences;
class RecentCard;
class RecentLibrary;

// The tray panel: the quickest way to a recording. A frameless popup 392 px wide beside the tray icon (at the
// pointer when the tray gives no place), inside the work area; an outside click or Escape closes it. Each time
// it is shown it reads the screen access, the microphones and cameras, the recent items and the shareable
// displays and windows, and offers from top to bottom: the recording section (microphone and camera chips,
// Display / Window / Area tiles), the row that brings up the capture bar, up to six recent items as cards in
// rows of three, and the footer (the auto-saved project while one waits, Import file…, Settings…, Quit). Where
// the screen cannot be recorded the permission gate takes the place of the recording section, the screenshot
// section (timer chip, Display / Window / Area tiles that start the screenshot flow without returning to the bar)
// and the capture bar row.
//
// Every action that leaves the panel closes the panel's own window first (dismissPanel()); a tile then starts
// its capture on a later turn of the event loop, once the popup is gone. While shown with the microphone on, the
// shared level meter runs for the client "menu"; it is released on dismissal and whenever the panel hides.
// Tiles and the capture bar row are disabled while the recorder is not idle. Main thread.
class MenuBarPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 392;
    static constexpr int kInset = 12;
    static constexpr int kRecentCount = 6;
    static constexpr int kCardsPerRow = 3;
    static constexpr int kCardWidth = 110;
    static constexpr const char* kClient = "menu";

    struct Hooks {
        // The capture bar with the keyboard focus, on the tab it last had.
        std::function<void()> showCaptureBar;
        // The settings window on the pane it last showed.
        std::function<void()> showSettings;
        // The application's quit (it asks about unsaved work first).
        std::function<void()> quit;
    };

    // marksFile: the settings file of the permission marks. All references must outlive the panel.
    MenuBarPanel(AppModel& model, Preferences& preferences, RecentLibrary& library, QString marksFile, Hooks hooks,
        QWidget* parent = nullptr);
    ~MenuBarPanel() override;

    // Where the panel of `size` goes: centred under the anchor (the icon, else a point at the pointer), or above
    // it when the anchor is in the lower half of the work area, then moved inside the work area.
    static QPoint placement(QSize size, const QRect& icon, const QPoint& pointer, const QRect& workArea);

    // The tray icon's click: shows the panel beside the icon, or closes it when it is open (also when the same
    // click has just closed it as an outside click).
    void toggleAt(const QRect& icon);
    void popUpAt(const QRect& icon);
    // Reads what the panel shows (screen access, devices, recent items) and builds its content, as every popping up
    // does, without showing it: for a picture of the panel drawn offscreen.
    void appear();
    // Releases the meter's and the camera preview's "menu" clients, then closes the panel's own window.
    void dismissPanel();

    bool screenRecordingGranted() const { return m_granted; }
    const QList<RecentItem>& recents() const { return m_recents; }

    // The parts shown now, for the tests (null when not shown).
    PermissionGate* gate() const;
    // The recording tiles; the screenshot tiles.
    QList<MenuTile*> tiles() const { return m_tiles; }
    QList<MenuTile*> screenshotTiles() const { return m_screenshotTiles; }
    QList<RecentCard*> cards() const { return m_cards; }
    PanelRow* row(const QString& title) const;
    CaptureChip* microphoneChip() const { return m_microphoneChip; }
    CaptureChip* cameraChip() const { return m_cameraChip; }
    QMenu* microphoneMenu() const { return m_microphoneMenu; }
    QMenu* cameraMenu() const { return m_cameraMenu; }
    CaptureChip* timerChip() const { return m_timerChip; }
    QMenu* timerMenu() const { return m_timerMenu; }
    LevelBars* levelBars() const { return m_levelBars; }
    QLabel* errorLabel() const { return m_error; }
    // The vertical positions of the dividers, top to bottom.
    QList<int> dividers() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void rebuild();
    void recheck();
    void buildRecordingSection(QVBoxLayout* stack);
    void buildScreenshotSection(QVBoxLayout* stack);
    MenuTile* addTile(QHBoxLayout* row, const char* symbol, const char* title, bool records, QString shortcut,
        std::function<void()> capture);
    void buildRecentSection(QVBoxLayout* stack);
    void buildFooter(QVBoxLayout* stack);
    void addDivider(QVBoxLayout* stack);
    PanelRow* addRow(QVBoxLayout* stack, const QString& title, const QString& symbol, const QString& shortcut,
        std::function<void()> action);
    void refreshChips();
    void refreshTimerChip();
    void refreshPhase();
    void refreshError();
    void refreshRecovery();
    void refreshLevels();
    void updateMicrophoneMonitor();
    void start(std::function<void()> capture);
    void leaveFor(std::function<void()> action);

    AppModel& m_model;
    Preferences& m_preferences;
    RecentLibrary& m_library;
    QString m_marksFile;
    Hooks m_hooks;

    // Taken at each appearance.
    bool m_granted = false;
    bool m_microphoneAuthorised = false;
    QList<CaptureDeviceOption> m_microphones;
    QList<CaptureDeviceOption> m_cameras;
    QList<RecentItem> m_recents;

    // The content, made anew at each appearance.
    QWidget* m_content = nullptr;
    QPointer<PermissionGate> m_gate;
    QList<MenuTile*> m_tiles;
    QList<MenuTile*> m_screenshotTiles;
    QList<RecentCard*> m_cards;
    QList<PanelRow*> m_rows;
    QList<QWidget*> m_dividers;
    PanelRow* m_showBarRow = nullptr;
    PanelRow* m_recoveryRow = nullptr;
    CaptureChip* m_microphoneChip = nullptr;
    CaptureChip* m_cameraChip = nullptr;
    QMenu* m_microphoneMenu = nullptr;
    QMenu* m_cameraMenu = nullptr;
    CaptureChip* m_timerChip = nullptr;
    QMenu* m_timerMenu = nullptr;
    LevelBars* m_levelBars = nullptr;
    QLabel* m_error = nullptr;

    // The press outside that closed the popup (global), to tell the icon's own click from a new one; it counts for
    // a short while and once.
    std::optional<QPoint> m_outsidePress;
    QElapsedTimer m_closed;
};

} // namespace tavrin
