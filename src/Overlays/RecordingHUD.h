#pragma once

#include <QPointer>
#include <QWidget>

class QScreen;

namespace tavrin {

class AppModel;

// The two small panels around a recording: the countdown number in the middle of the target's screen before
// the capture starts, and the recording pill (a pulsing red dot, the elapsed time, Stop and Discard) 96
// points above the bottom of the primary screen's available area while it records. Both are frameless tool
// windows that stay on top and never take the focus; Tavrin's windows never appear in a recording. Main
// thread only.
class RecordingHUD {
public:
    static RecordingHUD& shared();

    static constexpr int pillWidth = 232;
    static constexpr int pillHeight = 48;
    static constexpr int pillAboveBottom = 96;
    static constexpr int countdownSide = 200;

    // Shows value in the countdown panel. The first call of a countdown makes the panel centred on screen's
    // available area (none: the primary screen); later calls change the number and leave the panel where it is.
    void showCountdown(int value, QScreen* screen);
    void hideCountdown();
    // Shows the pill bound to model; nothing while it shows already (it keeps the model it was made with).
    void show(AppModel& model);
    void hide();

    // The panels while they show; null otherwise.
    QWidget* pill() const { return m_pill; }
    QWidget* countdown() const { return m_countdown; }

private:
    QPointer<QWidget> m_pill;
    QPointer<QWidget> m_countdown;
};

} // namespace tavrin
