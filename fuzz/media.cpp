// The media opener and probe, which every reader of movies, sound files and animated PNGs goes through. The
// input is written to a file without an extension, so the container is told by its bytes alone. The probe
// opens it through openMediaInput() and either throws MediaInputError or keeps its promises: an allowed
// container, streams in file order, finite times that start at 0 or later, a rotation within a turn.

#include "FuzzSupport.h"

#include "Platform/Media/MediaInput.h"
#include "Platform/Media/MediaProbe.h"

#include <cmath>

using namespace tavrin;

namespace {

void checkProbe(const MediaProbe& probe)
{
    if (!allowedContainers().contains(probe.formatName))
        fuzz::fail(QStringLiteral("opened a container that is not allowed: ") + probe.formatName);
    if (!std::isfinite(probe.duration) || probe.duration < 0)
        fuzz::fail(QStringLiteral("duration %1").arg(probe.duration));
    int previous = -1;
    for (const MediaStreamInfo& stream : probe.streams) {
        if (stream.index <= previous)
            fuzz::fail(QStringLiteral("streams out of file order: %1 after %2").arg(stream.index).arg(previous));
        previous = stream.index;
        if (!std::isfinite(stream.start) || stream.start < 0 || !std::isfinite(stream.duration))
            fuzz::fail(QStringLiteral("stream %1 starts at %2 and lasts %3")
                           .arg(stream.index)
                           .arg(stream.start)
                           .arg(stream.duration));
        if (!(stream.rotation >= 0 && stream.rotation < 360))
            fuzz::fail(QStringLiteral("stream %1 is turned by %2 degrees").arg(stream.index).arg(stream.rotation));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::writeScratchFile(QStringLiteral("media"), data, size);
    try {
        checkProbe(MediaProbe::of(path));
    } catch (const MediaInputError&) {
    }
    return 0;
}
