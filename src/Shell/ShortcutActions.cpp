/*
 * Turns a shortcut into calls on the recorder model or its stage. The first switch finishes the
 * two actions that do not depend on screen capture. The other six must pass the capture check
 * before the second switch starts them; when it fails, the capture bar opens instead.
 */
#include "Shell/ShortcutActions.h"

#include "Platform/X11/ScreenCaptureAccess.h"
#include "Shell/AppModel.h"

namespace tavrin {

void ShortcutActions::perform(ShortcutAction action, AppModel& model)
{
    if (!model.phase().isIdle())
        return;
    AppStage& stage = model.stage();
    switch (action) {
    case ShortcutAction::showCaptureBar:
        if (stage.captureBarIsActive())
            stage.hideCaptureBar();
        else
            stage.showCaptureBar(std::nullopt, true);
        return;
    case ShortcutAction::openEditor:
        stage.openNewestInEditor();
        return;
    default:
        break;
    }
    // Needed only for the tab chosen when capture is unavailable: recordWindow leads to the
    // recording tab, screenshotWindow to the screenshot tab.
    const bool recording = action == ShortcutAction::recordDisplay || action == ShortcutAction::recordWindow
        || action == ShortcutAction::recordArea;
    if (!screenCaptureAccess().available) {
        stage.showCaptureBar(recording ? CaptureTab::recording : CaptureTab::screenshot, true);
        return;
    }
    switch (action) {
    case ShortcutAction::recordDisplay:
        model.startDisplayRecording(std::nullopt, false);
        break;
    case ShortcutAction::recordWindow:
        model.startWindowRecording(false);
        break;
    case ShortcutAction::recordArea:
        model.startAreaRecording(false);
        break;
    case ShortcutAction::screenshotDisplay:
        stage.takeScreenshot(ScreenshotKind::display, false);
        break;
    case ShortcutAction::screenshotWindow:
        stage.takeScreenshot(ScreenshotKind::window, false);
        break;
    case ShortcutAction::screenshotArea:
        stage.takeScreenshot(ScreenshotKind::area, false);
        break;
    // Both have already returned in the first switch; naming them here lets this switch list all
    // eight actions without a default.
    case ShortcutAction::showCaptureBar:
    case ShortcutAction::openEditor:
        break;
    }
}

} // namespace tavrin
