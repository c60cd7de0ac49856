#pragma once

#include "CaptureBar/FolderShape.h"
#include "Shell/AppStage.h"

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
// chips of the tab (child CaptureChips with their menus), the library strip and the settings menu. Its size is
// the bar's (width() of the screen, 96 or 140 high) plus BarPlacement::margin on every side. Hit-testing, hover,
// tooltips, the keys and the drag of the bar are its own. Main thread.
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
    // The chips of the current tab, in order (for tests and placement).
    QList<CaptureChip*> chips() const;
    QMenu* settingsMenu() const { return m_settingsMenu; }

signals:
    // The close button or Escape.
    void closeRequested();
    void openEditorRequested();
    void importRequested();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    void buildChips();
    void refreshChips();
    void placeChips();
    void updateMicrophoneMeter();
    // Hands the camera chip's frame to the controller while the bubble is wanted.
    void syncCameraPreview();
    void updateMask();
    void click(Hit hit);
    void showDisplayMenu();
    QString help(Hit hit) const;
    double tabWidth(CaptureTab tab) const;
    double targetWidth() const;
    QRectF rowRect() const; // the bar row under the tab row
    QRectF optionsRect() const; // where the chips (or the recents) go
    void paintBackdrop(QPainter& painter, const QPainterPath& outline) const;
    void paintTabs(QPainter& painter) const;
    void paintRow(QPainter& painter) const;
    void paintLibrary(QPainter& painter) const;
    static void fillMenu(QMenu& menu, const QList<ChipMenuEntry>& entries);

    CaptureBarModel& m_model;
    CaptureBarController& m_controller;
    int m_barWidth;
    Hit m_hover;
    std::optional<QPoint> m_pressGlobal; // a press on no control: a drag may follow
    bool m_dragging = false;
    QMap<int, CaptureChip*> m_chips; // by ChipSlot
    QPointer<LevelBars> m_levels; // under the microphone's title while the microphone is on
    QMenu* m_settingsMenu = nullptr;
    QList<QMenu*> m_chipMenus;
    CaptureTab m_lastTab; // the tab the outline last settled on
    QRectF m_slideFrom; // the raised tab's frame when the switch began
    QVariantAnimation m_tabSlide; // 0 to 1 from m_slideFrom to the current tab's frame
    QVariantAnimation m_pulse; // the recording dot's ring, 0 to 1 every 1.6 s
    QRectF dotRect() const;
};

} // namespace tavrin
