#pragma once

#include "Project/CursorTimeline.h"
#include "Project/RecordingProject.h"
#include "Support/Error.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

namespace tavrin {

// A demo recording stopped on request before it was complete.
class DemoCancelled : public Error {
public:
    DemoCancelled();
};

// A complete recording project that looks like a real nine-second capture, made without touching the screen:
// the analytics dashboard of DemoDashboardScene, in which a scripted pointer opens the date-range menu,
// switches to 90 days, hovers the revenue chart, exports a report and types a customer name into the search
// field, with a pointer timeline of the same script (moves, clicks and key presses), so that the automatic
// zoom, the pointer overlay and the click ripples have real material. The documentation tours build their
// demo project and stills from it; the recorder never uses it.
//
// The scene is 1280 x 800 points drawn at scale 2: frames and stills are 2560 x 1600 pixels.
namespace DemoRecording {

inline constexpr double duration = 9; // seconds, as the metadata says
inline constexpr int frameRate = 30;
inline constexpr int frameCount = 270; // frames 0 to 269, frame n at n / 30 s
inline constexpr QSize pixelSize { 2560, 1600 };
inline constexpr QSize pointSize { 1280, 800 };

struct Options {
    // Asked before every frame; true stops the demo with DemoCancelled.
    std::function<bool()> stopRequested;
    // libx264's speed preset for capture.mov.
    QByteArray preset = "ultrafast";
    // Draws frame `seconds` into the demo's one frame image; false when it could not. Empty: drawFrame.
    std::function<bool(QImage& frame, double seconds)> draw;
};

// Replaces whatever is at `folder` (a link there is removed as a link, never followed) with a new bundle
// folder, made with its parents, holding capture.mov (H.264, 2560 x 1600, 270 frames at n / 30 s, no sound),
// project.json and cursor.json, and returns the saved project: the metadata of a 9 s display capture at scale
// 2 and 30 frames per second with clicks, timeline(), the default render settings and the initial edit (one
// clip of the whole capture). The frames are drawn one by one into one image on the calling thread and
// encoded as they come.
//
// Throws FileError when the folder cannot be made, SyntheticMovieError when an encoder or the file fails
// (the movie is then not written), TourError when a frame cannot be drawn, DemoCancelled when stopped, and
// RecordingProject::save()'s errors (capture.mov then stays). Callable from any thread; one call per folder at
// a time.
RecordingProject make(const QString& folder, const Options& options = {});

// The frame at `seconds` (any time; past 9 s the final state) as a 2560 x 1600 image in
// QImage::Format_ARGB32_Premultiplied; a null image when its memory cannot be had. The same time gives the
// same pixels. Callable from any thread.
QImage still(double seconds);

// Draws the frame at `seconds` into `image`, which must be pixelSize large and 32-bit; false when it cannot
// be painted on. The image is given 72 dots per inch, so the scene's point sizes are its units.
bool drawFrame(QImage& image, double seconds);

// The pointer script in points of the 1280 x 800 scene: moves every 1/60 s from 0 to about 8.983 s eased
// between ten keyframes, five clicks (down and up 0.09 s apart), nine key presses of "Northwind" from 7 s on
// 0.13 s apart, in time order; one origin sample, the whole scene at 0.
CursorTimeline timeline();

} // namespace DemoRecording

} // namespace tavrin
