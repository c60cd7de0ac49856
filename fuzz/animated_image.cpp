// The animated image reader (GIF and WebP through Qt's readers, animated PNG through FFmpeg) for image
// annotations and stickers. The input is written to a file without an extension, so the format is told by
// its bytes alone. load() never throws; what it gives must keep its promises: at least two and at most
// kMaxFrames frames, premultiplied, at most kMaxSide pixels a side, with one rising end time each.

#include "FuzzSupport.h"

#include "Render/AnimatedImage.h"

using namespace tavrin;

namespace {

void checkAnimation(const AnimatedImage& animation)
{
    const size_t count = animation.frames.size();
    if (count < 2 || count > size_t(AnimatedImage::kMaxFrames) || animation.frameEnds.size() != count)
        fuzz::fail(QStringLiteral("%1 frames with %2 end times").arg(count).arg(animation.frameEnds.size()));
    double previous = 0;
    for (size_t i = 0; i < count; ++i) {
        const QImage& frame = animation.frames[i];
        if (frame.isNull() || frame.format() != QImage::Format_ARGB32_Premultiplied
            || std::max(frame.width(), frame.height()) > AnimatedImage::kMaxSide)
            fuzz::fail(QStringLiteral("frame %1 is %2 x %3 in format %4")
                           .arg(i)
                           .arg(frame.width())
                           .arg(frame.height())
                           .arg(int(frame.format())));
        if (!(animation.frameEnds[i] >= previous + AnimatedImage::kMinimumDelay))
            fuzz::fail(
                QStringLiteral("frame %1 ends at %2, after %3").arg(i).arg(animation.frameEnds[i]).arg(previous));
        previous = animation.frameEnds[i];
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::writeScratchFile(QStringLiteral("image"), data, size);
    if (const std::optional<AnimatedImage> animation = AnimatedImage::load(path))
        checkAnimation(*animation);
    return 0;
}
