#pragma once

#include <QMenu>

namespace tavrin {

class TimelineModel;

// The toolbar's Audio menu, filled again from the edit each time it opens: "Record Narration…" and "Import
// Audio…" (handed to the editor as AudioCommands; their keys shown only while the timeline's keys are active),
// then, when the recording captured sound, "From the recording" with an on/off switch per captured channel
// (also for a channel deleted from the timeline, which switching on brings back), then, when there are audio
// rows, the fold item. Main thread only; the model must outlive the menu.
class AudioMenu : public QMenu {
    Q_OBJECT

public:
    explicit AudioMenu(TimelineModel* model, QWidget* parent = nullptr);

    static QString help();
    // Fills the menu from the model's current state.
    void rebuild();

private:
    TimelineModel* m_model;
};

} // namespace tavrin
