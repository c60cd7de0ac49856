#pragma once

#include "Platform/X11/Desktop.h"
#include "Platform/X11/ScreenStream.h"
#include "Project/CaptureOptions.h"
#include "Project/CaptureTarget.h"
#include "Support/Error.h"

#include <QList>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <optional>

namespace tavrin {

// What can be recorded right now: the displays and the on-screen windows (front to back), as one snapshot.
struct ShareableContent {
    QList<DisplayInfo> displays;
    QList<WindowInfo> windows;
    QList<WindowInfo> bypassing; // windows that bypass the window manager: never targets, left out when own
    double scale = 1; // the desktop's scale (pixels per point), the same for every display on X11

    // Asks the X server through a connection of its own. Throws X11Error(NoDisplay).
    static ShareableContent current();
};

// How the screen stream and the audio captures are set up for one recording.
struct StreamConfiguration {
    int frameRate = 60;
    int queueDepth = 6; // frames between grabbing and the writer
    bool captureSystemAudio = false;
    bool captureMicrophone = false;
    std::optional<QString> microphoneDeviceID; // a source name; absent: the default microphone
    QList<uint32_t> excludedWindows;           // left out of display and area grabs

    bool operator==(const StreamConfiguration&) const = default;
};

// Everything a recording needs to know about its target.
struct ResolvedTarget {
    GrabTarget grab; // an area of the desktop (a whole display or a region) or one window
    StreamConfiguration configuration;
    QSizeF pixelSize; // even width and height of the video
    QRectF pointRect; // the captured area in global points
    double scale = 1; // pixels per point used for the size
};

// Turns the user's choice of display, window or region into what the recording captures. Stateless.
class CaptureTargetResolver {
public:
    class Failure : public Error {
    public:
        enum class Kind {
            displayNotFound, // "That display is no longer connected."
            windowNotFound,  // "That window has closed."
            emptyRegion,     // "Select a larger area to record."
        };
        explicit Failure(Kind kind);
        Kind kind() const noexcept { return m_kind; }

    private:
        Kind m_kind;
    };

    // excludingProcess: the program's own process id; with options.excludeOrvelItself its windows are left
    // out of display and region recordings. A display that is gone falls back to the first display of the
    // content. A region narrower or lower than 16 points (a negative width or height included: it is not
    // turned round) fails with emptyRegion. Throws Failure.
    static ResolvedTarget resolve(const CaptureTarget& target, const CaptureOptions& options,
        const ShareableContent& content, std::optional<int64_t> excludingProcess);

    // Pixels per point of a display: its pixel width over its width in points, 1 when that cannot be told.
    static double displayScale(const DisplayInfo& display);

    // The display with this id, else the first of the content (a display that is gone falls back to another).
    // Throws Failure(displayNotFound) when the content has none.
    static const DisplayInfo& chooseDisplay(const ShareableContent& content, uint32_t id);

    // The windows of the content (bypassing ones included) that display and region captures leave out: with
    // options.excludeOrvelItself those of excludingProcess, else none.
    static QList<uint32_t> ownWindows(const ShareableContent& content, const CaptureOptions& options,
        std::optional<int64_t> excludingProcess);
};

} // namespace tavrin
