#pragma once

// Projects and pointer timelines of an hour, the size the program must stay quick at.

#include "Project/CursorTimeline.h"
#include "Project/RecordingProject.h"

#include <QSize>
#include <QString>

#include <optional>

namespace tavrin::bench {

// 120 Hz pointer events in an hour (432,000).
inline constexpr int kHourOfPointerEvents = 3600 * 120;

// A project at `url` (a folder that exists or will be made on save) over a capture of `duration` seconds of
// `pixelSize` pixels at `frameRate` fps on a display of scale 1, with the initial edit. Writes nothing.
RecordingProject recordingProject(const QString& url, double duration, QSize pixelSize, int frameRate);

// A new, unsaved bundle in `folder` over an hour of a 4K display at scale 2 and 60 fps, cut into 60 clips,
// with 1200 two-line captions.
RecordingProject hourLongProject(const QString& folder, const std::optional<QString>& name = std::nullopt);

// An hour of the pointer on a 1920 x 1080 point display: it glides to a new spot, rests there and clicks, every
// 6 s; every third stop it types and scrolls a little. Positions are on the X server's whole-point grid; times
// come from a clock that is not on round numbers.
CursorTimeline hourOfPointer();

} // namespace tavrin::bench
