#pragma once

#include "Settings/SettingsForm.h"

class QCheckBox;
class QComboBox;

namespace tavrin {

class FolderRow;
class Preferences;

// The Recording pane: whether Tavrin shows in the taskbar, the capture frame rate and countdown, the two audio
// sources and the recordings folder (default: the Tavrin folder in Videos, shown, never created here). Every
// control writes its preference at once (of the capture options only frameRate, countdown and the two audio
// switches change; the whole record is written back); it follows the preferences' change signals. A stored
// frame rate or countdown the pickers do not offer selects no entry. Main thread.
class RecordingSettings : public SettingsForm {
    Q_OBJECT

public:
    explicit RecordingSettings(Preferences& preferences, QWidget* parent = nullptr);

    QCheckBox* taskbarToggle() const { return m_taskbar; }
    QComboBox* frameRatePicker() const { return m_frameRate; }
    QComboBox* countdownPicker() const { return m_countdown; }
    QCheckBox* systemAudioToggle() const { return m_systemAudio; }
    QCheckBox* microphoneToggle() const { return m_microphone; }
    FolderRow* folderRow() const { return m_folder; }

private:
    void read();

    Preferences& m_preferences;
    QCheckBox* m_taskbar;
    QComboBox* m_frameRate;
    QComboBox* m_countdown;
    QCheckBox* m_systemAudio;
    QCheckBox* m_microphone;
    FolderRow* m_folder;
};

} // namespace tavrin
