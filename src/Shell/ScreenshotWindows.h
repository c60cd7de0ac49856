#pragma once

#include <QStringList>

class QWidget;

namespace tavrin {

// How the areas below the screenshots window reach it (the File menu, the editors, the capture flow): the window's
// controller implements this and the application installs it. Without one installed, current() is null and
// nothing offers the window. Main thread only.
class ScreenshotWindows {
public:
    virtual ~ScreenshotWindows() = default;

    // Shows the screenshots window, making it when needed. A visible editor window given steps aside: it is
    // remembered and hidden while the screenshots window fades in over it. Anything else only brings the
    // screenshots window to the front.
    virtual void show(QWidget* replacing = nullptr) = 0;
    // Back to the recordings: a hidden editor comes back over the screenshots window, which closes.
    virtual void switchToRecordings() = 0;
    // Takes the files that read as pictures into the screenshot library, opens the first on the canvas (a new one
    // unless the open canvas is empty and unedited) with the others beside it, and shows the window. False when
    // none could be read or the open canvas could not be saved; the window then stays as it was.
    virtual bool openPictures(const QStringList& paths) = 0;
    // The screenshots window while it is open (a closed one may be kept hidden for the next show).
    virtual QWidget* window() const = 0;

    static ScreenshotWindows* current();
    // The object stays the caller's; install nullptr before it goes.
    static void install(ScreenshotWindows* windows);
};

} // namespace tavrin
