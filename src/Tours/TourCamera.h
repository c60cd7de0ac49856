#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QImage;
class QWidget;

namespace tavrin {

class TourLog;

// The screenshot tour's camera for live windows: it photographs some of Tavrin's own top-level windows together
// into "<name>.png" in the tour's folder and notes "  ✓ <name>.png  <width>x<height>".
//
// With screen capture available, every listed window is read from its own Composite pixmap with the window
// manager's frame (so the title bar shows), in the server's stacking order, onto a transparent picture of the
// windows' union grown by 36 points on every side and cut to the first window's screen, at that screen's pixel
// ratio. The screen itself is never read: no other program's window, no pointer and no compositing manager's
// shadow can appear (the margin stays transparent). Without screen capture every listed window is drawn by Qt
// (QWidget::grab, no window-manager frame) at its place, a window over the window it belongs to (a popover, sheet
// or dialog over its editor), on the same transparent margin, not cut to a screen, and the line ends " (drawn)".
// Main thread only.
class TourCamera {
public:
    // canCaptureScreen: whether the screen may be captured; by default on Qt's xcb platform alone, when Permissions
    // allows screen recording.
    TourCamera(QString folder, const TourLog& log, std::function<bool()> canCaptureScreen = {});

    // Throws TourError "nothing on screen for <name>" for no window, "the screen capture cannot see the <name>
    // window" when none of them is on screen, "cannot write <name>.png" (TourLog::writePNG); X11Error unchanged.
    void shoot(const QList<QWidget*>& windows, const QString& name) const;
    // The fallback: the windows as Qt draws them. Throws TourError "cannot draw the <name> window" when none draws
    // anything.
    void drawn(const QList<QWidget*>& windows, const QString& name) const;
    // Whether shoot() reads the windows from the screen; else it draws them, and says so.
    bool capturesScreen() const;

    // Tavrin's visible top-level windows, in the application's order, wider than 40 points, of the level given
    // (WindowLevel; any without one), without `excluding` and never the tray icon's windows.
    static QList<QWidget*> appWindows(std::optional<int> level = std::nullopt, const QWidget* excluding = nullptr);

private:
    void write(const QImage& image, const QString& name, bool drawn) const;

    QString m_folder;
    const TourLog& m_log;
    std::function<bool()> m_canCaptureScreen;
};

} // namespace tavrin
