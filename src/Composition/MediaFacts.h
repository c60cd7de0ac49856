#pragma once

#include "Platform/Media/MediaProbe.h"

#include <QString>

#include <memory>

namespace tavrin {

// What the compositions need to know of a media file, remembered per file so that rebuilding a composition
// after an edit (a split, a speed change) does not open or scan the same files again. An entry is used only
// while the file keeps its size and modification time; otherwise the file is read afresh.
//
// Both functions open files only through the media layer (openMediaInput) and throw its MediaInputError
// unchanged. Callable from any thread at once.
class MediaFacts {
public:
    // The file's streams as its headers describe them: kinds and counts only. Cheap even for a long fragmented
    // capture movie (no packet scan); times and durations are not filled in.
    struct Streams {
        bool hasVideo = false; // a video stream that is not cover art
        int audioTrackCount = 0; // audio streams in file order
    };
    static Streams streams(const QString& path);

    // The full probe (MediaProbe::of, which for fragmented movies reads every packet): for the durations of
    // the camera movie and of added sound files.
    static std::shared_ptr<const MediaProbe> probe(const QString& path);

    // Forgets every remembered file (tests and benchmarks that rewrite files within one clock tick).
    static void forgetAll();
};

// Time 0 of a file on the probe's timeline, in seconds (see CompositionTime.h): the start of its first video
// stream, or of its first audio stream when it has no picture; 0 when it has neither.
double mediaTimeOrigin(const MediaProbe& probe);

} // namespace tavrin
