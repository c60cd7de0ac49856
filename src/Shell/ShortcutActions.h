#pragma once

#include "Shell/ShortcutSettings.h"

namespace tavrin {

class AppModel;

// What a shortcut does, given the state of the recorder: the one handler of the global hot keys and of the
// capture bar's shortcut menu. Main thread.
class ShortcutActions {
public:
    // Nothing happens unless the recorder is idle (a press during a countdown, a recording or its end is
    // ignored). The capture bar is shown, or hidden when it is the active window; the recordings start at once
    // (display, window, area; a cancelled choice does not bring the bar back) and the screenshots are taken,
    // when the screen can be captured, else the capture bar opens on the matching tab, where it says why; the
    // editor opens the newest recording or screenshot.
    static void perform(ShortcutAction action, AppModel& model);
};

} // namespace tavrin
