#pragma once

#include "Capture/CaptureDevices.h"
#include "Capture/NarrationRecorder.h"

#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QPushButton;
class QShortcut;

namespace tavrin {

class EditorNarration;
class LevelBars;

// The bar of a narration take, in the timeline's toolbar row while the recorder is busy: on red at 10 % in a
// rounded rectangle (radius 9) with a red border at 55 %, 38 points high, from left to right the painted stop
// button (a red circle of 26 points with a white square), the clock over the phase's label ("GET READY",
// "RECORDING", "SAVING"), a divider, the microphone chip (green microphone, the microphone's short name and the
// live levels; its menu picks the microphone of the next take; disabled while recording), the count-in picker
// (enabled only while idle, so never here), "Play the video" (disabled while recording), then "Discard take"
// (also Escape) and "Done". Main thread only; the narration must outlive the bar.
class NarrationBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 38;
    static constexpr int kStopDiameter = 26;

    explicit NarrationBar(EditorNarration* narration, QWidget* parent = nullptr);

    // The clock's first line and its label, by phase: "3…" and "GET READY" while counting in, else the elapsed
    // time as m:ss and "SAVING" while finishing, "RECORDING" otherwise.
    static QString clockText(const NarrationRecorder::Phase& phase, double elapsed);
    static QString label(const NarrationRecorder::Phase& phase);
    // The chip's name of a microphone: "Default microphone" without an id or for one not in the list, else the
    // device's name cut before " (" and without a trailing " Camera" (the whole name when nothing would be left).
    static QString microphoneName(const std::optional<QString>& id, const QList<CaptureDeviceOption>& microphones);

    // The stop button's circle, in the bar's coordinates.
    QRectF stopRect() const;
    QWidget* microphoneChip() const;
    QComboBox* countdownPicker() const { return m_countdown; }
    QCheckBox* playsVideoSwitch() const { return m_playsVideo; }
    QPushButton* discardButton() const { return m_discard; }
    QPushButton* doneButton() const { return m_done; }

    // Escape discards the take unless something else in the window answers it now (an armed drawing tool):
    // two enabled shortcuts of one key would leave it to neither.
    void setEscapeEnabled(bool enabled);

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    class MicrophoneChip;
    void follow();
    QRectF clockRect() const;
    bool onStop(QPointF point) const;

    EditorNarration* m_narration;
    MicrophoneChip* m_chip;
    QComboBox* m_countdown;
    QCheckBox* m_playsVideo;
    QPushButton* m_discard;
    QPushButton* m_done;
    QShortcut* m_escape = nullptr;
};

} // namespace tavrin
