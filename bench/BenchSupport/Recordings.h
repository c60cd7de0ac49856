#pragma once

// Recordings the benchmarks work on: screen-like pictures and project bundles around synthetic movies.

#include "Platform/Media/SyntheticMovie.h"
#include "Project/RecordingProject.h"

#include <QImage>
#include <QString>

namespace tavrin::bench {

// A 1920 x 1080 desktop: a gradient, a side panel and lines of "text" that scroll a little with each frame index,
// so every frame differs as a screen recording's do. Frame 0 is the desktop at rest.
QImage desktopFrame(int index);

// A project at `url` whose capture.mov is `movie`, written now (its size, rate and length make the metadata;
// its tones make system audio). The folder is made when missing.
RecordingProject syntheticRecording(const QString& url, const SyntheticMovie& movie);

} // namespace tavrin::bench
