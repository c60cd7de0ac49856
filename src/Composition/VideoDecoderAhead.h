#pragma once

#include "Composition/VideoDecoder.h"

#include <QString>

#include <memory>

namespace tavrin {

// A movie's decoder opened, and its first frame decoded, on the global pool before anything asks for it: the
// editor that a launch opens finds its movie ready instead of opening it after its window is built. One movie at
// a time. Any thread.
class VideoDecoderAhead {
public:
    // Starts opening the file's decoder on the global pool, in place of one opened ahead before.
    static void open(const QString& path);
    // The decoder opened ahead for the file, waited for while it is still opening; nullptr when none was opened
    // for that file, its opening failed, or the file was changed or replaced since it began. A decoder opened
    // ahead is given once: any take() ends it, for whichever file.
    static std::unique_ptr<VideoDecoder> take(const QString& path);
};

} // namespace tavrin
