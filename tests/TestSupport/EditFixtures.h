#pragma once

// Small builders for the edit, audio and bundle tests.

#include "Project/RecordingProject.h"

#include <optional>

namespace tavrin::test {

Annotation annotation(double start, double end, bool isSubtitle = false);
// A narration track (or an imported one) named source.
AudioTrack track(double start, double duration, QString source = QStringLiteral("take.m4a"),
                 AudioOrigin origin = AudioOrigin::narration);
ClipSegment clip(double start, double end, double speed = 1, std::optional<QString> source = std::nullopt);

// A 12.5 s display recording made on 2025-03-01 at 14:05:09 UTC with the given audio channels.
CaptureMetadata metadata(bool hasSystemAudio = true, bool hasMicrophone = true, bool hasCamera = false);

// A project at url with that metadata, the default look and the initial edit.
RecordingProject project(const QString& url, const CaptureMetadata& metadata = test::metadata());

} // namespace tavrin::test
