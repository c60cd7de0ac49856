#pragma once

#include "Overlays/OverlayGeometry.h"
#include "Overlays/SelectionAction.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

namespace tavrin {

class StartRecordingBar;

// The base of the three picker views, each one full-screen overlay window on one screen: it bypasses the
// window manager, stays above every window and holds the keyboard while it is the key overlay, so Return,
// keypad Enter and Escape work without Tavrin being the active application. Coordinates are the view's own
// (top-left origin at its screen's corner). Where a compositing manager runs the view is translucent; where
// none does it paints a picture of its screen taken before it showed (the backdrop), so the dimming never
// turns the screen black. Main thread.
class SelectionStageView : public QWidget {
public:
    SelectionStageView(SelectionAction action, uint32_t displayID);
    ~SelectionStageView() override;

    SelectionAction action() const { return m_action; }
    uint32_t displayID() const { return m_displayID; }

    // Set by the overlay: Escape and the bar's Cancel button call it.
    std::function<void()> onCancel;

    // The frozen picture of the screen to paint beneath the shade; null when the view is translucent.
    void setBackdrop(const QPixmap& backdrop) { m_backdrop = backdrop; }
    const QPixmap& backdrop() const { return m_backdrop; }
    // Takes the keyboard for this view (the key overlay): now when its window is on screen, else as soon as
    // it is.
    void takeKeyboard();

    // Return and keypad Enter: confirm the current choice, only while the view is on screen. Nothing in the base.
    virtual void startFromKeyboard() { }

    // Shows or moves the Start bar with the detail line, placed on a rectangle of this view; start is its
    // Start action. Makes this view the key overlay.
    void showStartBar(const QString& detail, const OverlayGeometry::Placement& placement, std::function<void()> start);
    void hideStartBar();
    // The bar while it shows; null otherwise.
    StartRecordingBar* visibleStartBar() const;
    bool startBarContains(const QPointF& point) const;
    // Where the bar stands while it is not hidden, also in a view that is not on screen (drawn into a picture).
    std::optional<QRectF> startBarFrame() const;

    // "2880 × 1800": a rectangle's size in the screen's pixels.
    QString pixelSizeText(const QRectF& rect) const;

protected:
    // Paints the backdrop, or clears to transparent.
    void drawBackground(QPainter& painter) const;
    // Black at alpha over the view, leaving hole clear.
    void drawShade(QPainter& painter, double alpha, const std::optional<QRectF>& hole) const;
    // White text on a dark rounded badge centred on centre, kept inside the view.
    void drawBadge(QPainter& painter, const QString& text, const QPointF& centre) const;
    // The same badge in a rectangle that badgeTextSize's text size padded as badgeRect gives.
    void drawBadge(QPainter& painter, const QString& text, const QRectF& badge) const;
    static QSizeF badgeTextSize(const QString& text);

    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SelectionAction m_action;
    uint32_t m_displayID;
    QPixmap m_backdrop;
    StartRecordingBar* m_bar = nullptr;
    bool m_wantsKeyboard = false;
};

} // namespace tavrin
