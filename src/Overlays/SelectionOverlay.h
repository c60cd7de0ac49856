#pragma once

#include "Overlays/SelectionAction.h"
#include "Platform/X11/Desktop.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QStringList>

#include <cstdint>
#include <functional>

class QScreen;

namespace tavrin {

class SelectionStageView;

// The pickers laid over every screen before a capture: the display confirmation, the window picker and the
// area picker. One presentation at a time: one overlay window per screen that shows a known display, each
// bypassing the window manager above every other window, with the keyboard held by one of them. Each
// presentation answers exactly once, after its windows are gone: onSelect with the choice, or onCancel
// (Escape, the Cancel button, a click on no window in the window picker). A new presentation silently
// replaces one that is showing; its caller hears nothing. When no screen shows a known display nothing is
// shown and neither callback is called. Global rectangles are top-left points (Qt's global coordinates).
// Main thread only.
class SelectionOverlay : public QObject {
    Q_OBJECT
public:
    static SelectionOverlay& shared();

    void confirmDisplay(uint32_t initial, SelectionAction action, std::function<void(uint32_t)> onSelect,
        std::function<void()> onCancel);
    // candidates: front to back; the frontmost window under the pointer is the one picked.
    void pickWindow(const QList<WindowInfo>& candidates, SelectionAction action,
        std::function<void(const WindowInfo&)> onSelect, std::function<void()> onCancel);
    // onSelect: the display the area is on and the area, integral, in global points.
    void pickRegion(SelectionAction action, std::function<void(uint32_t, const QRectF&)> onSelect,
        std::function<void()> onCancel);

    // Removes the windows without calling back; nothing when idle.
    void dismiss();

    // The overlay windows showing now, in screen order (for the views of one kind, filter with qobject_cast-free
    // dynamic_cast); empty when idle.
    QList<SelectionStageView*> views() const;
    template <class View>
    QList<View*> views() const
    {
        QList<View*> result;
        for (SelectionStageView* view : views())
            if (auto* typed = dynamic_cast<View*>(view))
                result.append(typed);
        return result;
    }

    // The area picker's rules checked by driving a 1000 × 700 view with mouse events: one text per broken rule
    // (empty when every rule holds).
    static QStringList checkRegionAdjusting();
    // The area picker as it draws itself after drawing selection (view coordinates) on a view of that size.
    static QImage regionPreview(const QSize& size, const QRectF& selection);

private:
    using MakeView = std::function<SelectionStageView*(QScreen*, uint32_t)>;
    void present(std::function<void()> onCancel, const MakeView& makeView);
    void chooseDisplay(uint32_t displayID);
    void chooseWindow(const WindowInfo& window);

    QList<QPointer<SelectionStageView>> m_windows;
    std::function<void()> m_onCancel;
    bool m_settling = false; // handling the window system's events before a picture of the screen is taken
};

} // namespace tavrin
