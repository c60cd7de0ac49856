#pragma once

class QWidget;

namespace tavrin {

// How high Tavrin's own top-level windows float, kept on each window as a property so that the tours can tell
// them apart in the application's window list: the capture bar above everything, the quick-export widget and
// the recovery banner above ordinary windows, every other window ordinary. The tray icon's own windows are
// marked as such; the tours never list them.
class WindowLevel {
public:
    static constexpr int normal = 0;
    static constexpr int floating = 3;
    static constexpr int captureBar = 1000;

    static void set(QWidget* window, int level);
    // The level set on the window; normal when none was.
    static int of(const QWidget* window);

    static void markTray(QWidget* window);
    // Marked as the tray icon's, or the toolkit's own window behind the tray icon.
    static bool isTray(const QWidget* window);
};

} // namespace tavrin
