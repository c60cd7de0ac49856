#pragma once

#include "Capture/CaptureDevices.h"
#include "Capture/NarrationRecorder.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace tavrin {

class EditorModel;
class Preferences;

// Voice-over takes recorded in the editor while the edited video plays.
//
// begin() (the timeline's "Record narration") pauses the preview, notes the playhead as the take's start, unfolds
// the timeline's audio group (a view change without an undo step, which stays after a discard), finds the
// microphones and starts the recorder into a new file of the bundle's audio folder with the chosen microphone
// (the capture options' one) and count-in. Once recording runs, the video plays from the playhead when the
// play-the-video switch is on at that moment. finish() keeps the take as the added track "Narration N" of origin
// narration at the take's start with the take's length, one undo step "Record Narration" (undoing it keeps the
// file); a take of nothing (Done during the count-in, too short) says "Nothing was recorded". discard() throws the
// take and its file away and returns the playhead to the take's start. A failed start says "Could not record
// narration" with the recorder's sentence. Destroying this object during a take discards it.
//
// The count-in (0, 3 or 5 s) and the switch are remembered in the preferences' file ("narration.countdown",
// "narration.playsVideo"). Main thread only; the model and the preferences must outlive this object.
class EditorNarration : public QObject {
    Q_OBJECT

public:
    EditorNarration(EditorModel* model, Preferences& preferences, QObject* parent = nullptr);
    ~EditorNarration() override;

    // A narration that only looks busy, for pictures of the interface: the recorder (a posed one), these
    // microphones with this one chosen, this count-in and switch. It has no editor: its setters and its commands
    // change nothing and store nothing, so a bar over it always shows the same. Takes the recorder.
    struct Pose {
        std::unique_ptr<NarrationRecorder> recorder;
        QList<CaptureDeviceOption> microphones;
        std::optional<QString> deviceID;
        int countdown = 3;
        bool playsVideo = true;
    };
    static std::unique_ptr<EditorNarration> posed(Pose pose, Preferences& preferences);

    NarrationRecorder* recorder() const { return m_recorder; }
    double start() const { return m_start; }
    const QList<CaptureDeviceOption>& microphones() const { return m_microphones; }

    int countdown() const { return m_countdown; }
    void setCountdown(int seconds);
    bool playsVideo() const { return m_playsVideo; }
    void setPlaysVideo(bool plays);
    // The microphone of the next take: the capture options' (none: the default microphone); setting it stores
    // the capture options at once.
    std::optional<QString> deviceID() const;
    void setDeviceID(const std::optional<QString>& id);

    void begin();
    void finish();
    void discard();

signals:
    void countdownChanged();
    void playsVideoChanged();
    void deviceIDChanged();

private:
    void pause();

    EditorModel* m_model;
    Preferences& m_preferences;
    NarrationRecorder* m_recorder;
    double m_start = 0;
    std::optional<std::optional<QString>> m_posedDevice; // set only for a posed narration
    QList<CaptureDeviceOption> m_microphones;
    int m_countdown = 3;
    bool m_playsVideo = true;
};

} // namespace tavrin
