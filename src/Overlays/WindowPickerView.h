#pragma once

#include "Overlays/SelectionStageView.h"
#include "Platform/X11/Desktop.h"

#include <QList>

namespace tavrin {

// The window picker on one screen: the window under the pointer is outlined with its label, a click chooses
// it (on every screen) and shows the Start bar on the screen that holds its centre; a click on no window
// before anything was chosen cancels the picker.
class WindowPickerView : public SelectionStageView {
public:
    WindowPickerView(SelectionAction action, uint32_t displayID, QList<WindowInfo> candidates);

    std::function<void(const WindowInfo&)> onChoose;
    std::function<void(const WindowInfo&)> onStart;
    // The chosen window (the same in every view); the candidate under the pointer as this view saw it last.
    std::optional<WindowInfo> chosen;
    std::optional<WindowInfo> hovered;

    // The first candidate (front to back) whose frame holds the global point: left and top edges inside,
    // right and bottom edges outside.
    static std::optional<WindowInfo> windowUnder(const QList<WindowInfo>& candidates, const QPointF& global);
    std::optional<WindowInfo> windowUnder(const QPointF& global) const { return windowUnder(m_candidates, global); }
    // The application's name ("Window" without one), then " — " and the title when it has one.
    static QString title(const WindowInfo& window);
    // A window's frame in this view's coordinates.
    QRectF localRect(const WindowInfo& window) const;

    void startFromKeyboard() override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QList<WindowInfo> m_candidates;
};

} // namespace tavrin
