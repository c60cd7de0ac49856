/*
 * Smooths a level tick by tick and derives the history and signal flag from the result.
 */
#include "Capture/LevelMeter.h"

namespace tavrin {

void LevelMeter::tick(float level, double now)
{
    // With silent input, 1 falls to 0.8, then 0.64.
    smoothed = smoothed < level ? level : 0.2f * level + 0.8f * smoothed;
    history.removeFirst();
    history.append(smoothed);
    if (smoothed > kSignalLevel)
        lastSignal = now;
    hasSignal = now - lastSignal < kSignalHoldSeconds;
}

void LevelMeter::reset()
{
    smoothed = 0;
    history = QList<float>(kHistoryLength, 0.0f);
    hasSignal = false;
}

} // namespace tavrin
