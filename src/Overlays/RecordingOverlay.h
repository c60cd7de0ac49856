#pragma once

#include "Project/CaptureTarget.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QTimer>

#include <memory>
#include <optional>

namespace tavrin {

class Desktop;
class ShadeView;

// The shade around a recording: one window per screen, above every window but the selection overlays and the
// floating panels, that lets every click through, drawing black at 50 % with a clear hole where the target
// is and, for an area or a window, a red outline around the hole. A window target is followed: its frame is
// read again ten times a second and the hole moves with it. Where no compositing manager runs only the outline
// shows (the windows are cut to it), so the screen never turns black. Main thread only.
class RecordingOverlay {
public:
    static RecordingOverlay& shared();
    ~RecordingOverlay();

    // Replaces whatever is shown by the shade for target. A window whose frame cannot be read shows no shade.
    void show(const CaptureTarget& target);
    // Removes the shade and stops following; harmless when nothing shows.
    void hide();

    // The shade windows (one per screen, in screen order) while shown.
    QList<ShadeView*> windows() const;
    // The target's rectangle in global points as the shade has it now.
    std::optional<QRectF> capturedRect() const { return m_capturedRect; }

private:
    std::optional<QRectF> targetRect(const CaptureTarget& target);
    void update(const QRectF& captured);

    QList<QPointer<ShadeView>> m_windows;
    std::optional<CaptureTarget> m_target;
    std::optional<QRectF> m_capturedRect;
    QTimer m_tracking;
    std::unique_ptr<Desktop> m_desktop; // asked for displays and window frames; made on first use
};

} // namespace tavrin
