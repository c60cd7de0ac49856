#pragma once

#include <QString>

class QWidget;

namespace tavrin {

// A short confirmation ("Copied to clipboard") that floats near the bottom of the primary screen: a dark
// glass capsule with a symbol and the message, 36 px high, 116 px above the bottom of the screen's available
// area. It never takes focus and clicks pass through it to whatever lies below (its input shape is empty).
// It fades in over 0.15 s, is held until 1.6 s after it was shown, then fades out over 0.25 s and closes:
// about 1.85 s in all. One toast at a time: a new one removes the one on screen at once, without a fade.
// Main thread only.
class Toast {
public:
    static constexpr int kFadeInMs = 150;
    static constexpr int kHoldMs = 1600; // from the start of the fade-in to the start of the fade-out
    static constexpr int kFadeOutMs = 250;

    static void show(const QString& message, const QString& symbol);

    // The toast's window while one is on screen, else null.
    static QWidget* current();

    // The toast's opacity at elapsedMs after show(); below 0 or past the end it is 0.
    static double opacityAt(int elapsedMs);
};

} // namespace tavrin
