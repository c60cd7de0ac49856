#pragma once

#include "Settings/SettingsForm.h"

class QCheckBox;

namespace tavrin {

class FolderRow;
class Preferences;

// The Screenshots pane: the folder Ctrl+S in the screenshot editor saves into (default: the Downloads folder,
// shown, never created here; "Use Downloads" returns to it while a folder is chosen) and whether saving also
// copies the image. Writes the preferences at once and follows their change signals. Main thread.
class ScreenshotSettings : public SettingsForm {
    Q_OBJECT

public:
    explicit ScreenshotSettings(Preferences& preferences, QWidget* parent = nullptr);

    FolderRow* folderRow() const { return m_folder; }
    QCheckBox* clipboardToggle() const { return m_clipboard; }

private:
    Preferences& m_preferences;
    FolderRow* m_folder;
    QCheckBox* m_clipboard;
};

} // namespace tavrin
