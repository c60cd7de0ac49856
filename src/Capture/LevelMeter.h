#pragma once

#include <QList>

#include <limits>

namespace tavrin {

// The arithmetic of a live level meter, ticked 30 times a second: the level rises at once and falls by a fifth
// towards the input each tick; the meter shows the last 24 smoothed levels; it has a signal while the smoothed
// level was above 0.06 within the last second. A plain value: the microphone level monitor and the narration
// recorder each keep one on their thread.
struct LevelMeter {
    static constexpr int kHistoryLength = 24;
    static constexpr float kSignalLevel = 0.06f;
    static constexpr double kSignalHoldSeconds = 1.0;

    QList<float> history = QList<float>(kHistoryLength, 0.0f); // oldest first, always kHistoryLength entries
    float smoothed = 0;
    bool hasSignal = false;
    double lastSignal = -std::numeric_limits<double>::infinity(); // the last tick above kSignalLevel

    // One tick at time now (seconds on any clock that only grows) with the reader's current level.
    void tick(float level, double now);
    // Back to silence: smoothed 0, the history all zeros, no signal; lastSignal stays.
    void reset();
};

} // namespace tavrin
