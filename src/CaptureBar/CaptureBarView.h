#pragma once

#include "CaptureBar/FolderShape.h"
#include "CaptureBar/RecentStrip.h"
#include "Settings/PermissionChecklist.h"
#include "Shell/AppStage.h"

#include <QHash>
#include <QImage>
#include <QMap>
#include <QPointer>
#include <QRectF>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

class QMenu;

namespace tavrin {

class CaptureBarController;
class CaptureBarModel;
class CaptureChip;
class LevelBars;
struct ChipMenuEntry;

// The capture bar's window content, painted in one piece: the folder outline whose selected tab rises out of
// the body, the tab row with its grip, and the bar row with its close button, the three targets, the option
// chips of the tab (child CaptureChips with their menus), the library strip and the settings menu; above the bar,
// while the model wants it, the permission checklist (a child widget, 10 px above the bar, centred). Its size is
// the bar's (width() of the screen, 96 or 140 high) with the checklist's height and spacing, plus
// BarPlacement::margin on every side. Hit-testing, hover, tooltips, the keys and the drag of the bar are its own.
// Main thread.
class CaptureBarView : public QWidget {
    Q_OBJECT

public:
    // The things on the bar a click reaches.
    enum class Part {
        none,
        tab, // index: the tab
        grip,
        close,
        target, // index: display, window, area
        settings,
        card, // index: the recent project
        openEditor,
        importFile,
    };
    struct Hit {
        Part part = Part::none;
        int index = 0;
        bool operator==(const Hit&) const = default;
    };

    CaptureBarView(CaptureBarModel& model, CaptureBarController& controller, int barWidth, QWidget* parent = nullptr);
    ~CaptureBarView() override;

    CaptureBarModel& model() const { return m_model; }

    // The window size the tab asks for.
    QSize preferredSize() const;
    // The outline of the body with the raised tab, in the view's coordinates.
    FolderShape outline() const;
    QRectF barRect() const; // the tabbed bar inside the margin
    QRectF tabRect(CaptureTab tab) const;
    QRectF partRect(Hit hit) const;
    Hit hitAt(QPointF point) const;
    // The tooltip of a part (empty: none).
    QString help(Hit hit) const;
    // A library card's name as the card shows it: whole when it fits, else cut in the middle, so that cards whose
    // names share a start ("Screenshot 2026-12-16 at …") keep the ends that tell them apart.
    QString shownCardName(int index) const;
    // A library card's date line as the recent cards everywhere word it (LocaleDates::recentDate), before eliding.
    QString shownCardDate(int index) const;
    // The chips of the current tab, in order (for tests and placement).
    QList<CaptureChip*> chips() const;
    QMenu* settingsMenu() const { return m_settingsMenu; }
    // The checklist above the bar while the model wants it; null otherwise (also while it fades out).
    PermissionChecklist* checklist() const { return m_checklistLeaving ? nullptr : m_checklist.data(); }
    // The checklist's way in (towards 1) and out (towards 0): it rises from the bar and fades in, or sinks and
    // fades out; the window keeps room for it until it is out. For tests to drive.
    QVariantAnimation& checklistTransition() { return m_checklistTransition; }

    static constexpr double checklistSpacing = 10;

signals:
    // The close button or Escape.
    void closeRequested();
    void openEditorRequested();
    void importRequested();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void moveEvent(QMoveEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The checklist comes (built afresh, its states unknown, rising in unless animated is false) or goes (sinking
    // out, then deleted) as the model wants it; one leaving and wanted again comes back from where it is.
    void updateChecklist(bool animated = true);
    // Runs the checklist's transition from where it stands to presence (0 or 1).
    void moveChecklist(double presence);
    // The end of the transition: a checklist that has gone out is deleted and its room given back.
    void checklistMoved();
    void placeChecklist();
    // The space the checklist takes above the bar, its spacing included (0 without it).
    double checklistSpace() const;
    // The window fits the new height: a change of the checklist keeps the bottom edge, of the row the top.
    void followHeight();
    void buildChips();
    void refreshChips();
    void placeChips();
    // The chip leads with the camera's live badge, or (no camera) its symbol.
    void setLeadingBadge(CaptureChip& chip, const QString& camera);
    void updateMicrophoneMeter();
    // Asks whether the microphone may be used (at the bar's start and after the checklist saw a change).
    void checkMicrophoneAccess();
    // Hands the camera chip's frame to the controller while the bubble is wanted.
    void syncCameraPreview();
    void updateMask();
    void click(Hit hit);
    void showDisplayMenu();
    double tabWidth(CaptureTab tab) const;
    double targetWidth() const;
    QRectF rowRect() const; // the bar row under the tab row
    QRectF optionsRect() const; // where the chips (or the recents) go
    void paintBackdrop(QPainter& painter, const QPainterPath& outline) const;
    void paintTabs(QPainter& painter) const;
    void paintRow(QPainter& painter) const;
    void paintLibrary(QPainter& painter) const;
    // One recent recording's card: its poster (read once, kept for the process) with the kind and length badges,
    // the outline of the selection or hover, the name and the date.
    void paintCard(QPainter& painter, int index) const;
    // Reads the posters the cards do not have yet; each repaints the strip when it comes.
    void paintLength(QPainter& painter, const QRectF& thumbnail, double duration) const;
    void paintCardFrame(QPainter& painter, int index, const QRectF& card, const QRectF& thumbnail) const;
    void loadPosters();
    static void fillMenu(QMenu& menu, const QList<ChipMenuEntry>& entries);

    CaptureBarModel& m_model;
    CaptureBarController& m_controller;
    int m_barWidth;
    Hit m_hover;
    QHash<QString, QImage> m_previews; // the canvas cards' pictures, by file and version
    std::optional<QPoint> m_pressGlobal; // a press on no control: a drag may follow
    bool m_dragging = false;
    QMap<int, CaptureChip*> m_chips; // by ChipSlot
    QPointer<LevelBars> m_levels; // under the microphone's title while the microphone is on
    QMenu* m_settingsMenu = nullptr;
    QPointer<PermissionChecklist> m_checklist; // shown, or fading out while m_checklistLeaving
    bool m_checklistLeaving = false;
    QVariantAnimation m_checklistTransition; // the checklist's presence, 0 (out) to 1 (in place)
    bool m_heightLibrary = false; // what the height last followed: the library tab's row, the checklist
    bool m_heightChecklist = false;
    bool m_microphoneAllowed = false; // the microphone chip's level bars show only then
    bool m_microphoneChecked = false; // m_microphoneAllowed was found
    bool m_painted = false;           // once painted, the devices are listed and the microphone's access checked
    QList<QMenu*> m_chipMenus;
    CaptureTab m_lastTab; // the tab the outline last settled on
    QRectF m_slideFrom; // the raised tab's frame when the switch began
    QVariantAnimation m_tabSlide; // 0 to 1 from m_slideFrom to the current tab's frame
    QVariantAnimation m_pulse; // the recording dot's ring, 0 to 1 every 1.6 s
    QRectF dotRect() const;
};

} // namespace tavrin
