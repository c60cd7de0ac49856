#pragma once

#include <QToolBar>

#include <functional>
#include <memory>

class QAction;

namespace tavrin {

class DocumentTitle;
class ModeSwitch;
class NewMenuButton;
class OneShotTimer;
class ScreenshotEditorModel;
class ScreenshotOutput;

// The screenshots window's toolbar in place of its title, five items left to right: the mode switch (Recordings
// gives the window's place back to the recordings; its library button is the shared "workspace.showsLibrary"), the
// open canvas's DocumentTitle in the middle (Rename…, Show in File Manager and Duplicate of CanvasActions), the New
// button (a screenshot; Import… adds pictures to the canvas), "Copy and Close" and the accent "Export" (Ctrl+Shift+E).
// Copy and Close and Export, with its shortcut, are off while the canvas shows no picture. Main thread; the model
// and the output must outlive the bar.
class ScreenshotToolbar : public QToolBar {
    Q_OBJECT

public:
    struct Actions {
        // The mode switch chose the recordings.
        std::function<void()> switchToRecordings;
        // New, or one of its menu's captures: a screenshot or a screen recording.
        std::function<void(bool screenshot)> newCapture;
        // The mode switch's timers (OneShotTimer::make when unset).
        std::function<std::unique_ptr<OneShotTimer>()> makeTimer;
    };

    static constexpr const char* kCopyAndCloseHelp
        = "Copy the finished image and close the editor (Ctrl+C with nothing selected)";
    static constexpr const char* kExportHelp
        = "Save the finished image as PNG or JPEG (Ctrl+Shift+E). Ctrl+S saves a PNG without asking.";

    ScreenshotToolbar(
        ScreenshotEditorModel* model, ScreenshotOutput* output, Actions actions, QWidget* parent = nullptr);

    ModeSwitch* modeSwitch() const { return m_modes; }
    DocumentTitle* title() const { return m_title; }
    NewMenuButton* newButton() const { return m_new; }
    QAction* copyAndCloseAction() const { return m_copyAndClose; }
    QAction* exportAction() const { return m_export; }

private:
    void follow();

    ScreenshotEditorModel* m_model;
    ModeSwitch* m_modes;
    DocumentTitle* m_title;
    NewMenuButton* m_new;
    QAction* m_copyAndClose;
    QAction* m_export;
};

} // namespace tavrin
