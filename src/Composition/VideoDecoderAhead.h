#pragma once

#include "Composition/VideoDecoder.h"

#include <QString>

#include <functional>
#include <memory>

namespace tavrin {

// A movie's decoder opened, and its first frame decoded, on the global pool before anything asks for it: the
// editor that a launch opens finds its movie ready instead of opening it after its window is built. One movie at
// a time. Any thread.
class VideoDecoderAhead {
public:
    // Starts opening the file's decoder on the global pool, in place of one opened ahead before.
    static void open(const QString& path);
    // The same for the file findFile names when it runs on the pool (nothing is opened when it names none or
    // throws): the place is taken at once, so a release() that comes before the file is found still ends it.
    static void open(std::function<QString()> findFile);
    // The decoder opened ahead for the file, waited for while it is still opening; nullptr when none was opened
    // for that file, its opening failed, or the file was changed or replaced since it began. A decoder opened
    // ahead is given once: any take() ends it, for whichever file.
    static std::unique_ptr<VideoDecoder> take(const QString& path);
    // Lets go of the decoder opened ahead, whatever its file, when what it was opened for will not take it (the
    // project failed to open): one still opening goes once it has opened.
    static void release();
    // The decoders opened ahead that were neither taken nor have gone yet (0 or 1 but for a moment).
    static int held();
};

} // namespace tavrin
