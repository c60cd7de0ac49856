#pragma once

#include "Capture/RecordingWriter.h"
#include "Platform/X11/ScreenStream.h"
#include "Project/CaptureOptions.h"
#include "Project/CaptureTarget.h"

#include <QFuture>

#include <memory>
#include <vector>

namespace tavrin {

class ScreenGrabber;
struct ResolvedTarget;

// The memory a recording's first frames pass through, made while its countdown runs: the grabber's shared-memory
// segments (ScreenGrabber::prepareFrames), and the writer's pictures and encoder (RecordingWriter::prepare). On a
// busy machine each piece of memory is several times slower on its first use than later (its fresh pages are
// faulted in as they are written), and a recording's first second used them all for the first time: the grabs and
// conversions fell behind, the queues filled and frames were dropped, so the start looked frozen. Made ahead, the
// first frames keep the pace of the rest, and the encoder's start no longer delays the first frame.
class PreparedFrames {
public:
    // Resolves the target as the session will and makes the memory for it. Throws CaptureTargetResolver::Failure,
    // X11Error, RecordingWriter::Failure.
    PreparedFrames(const CaptureTarget& target, const CaptureOptions& options);
    // Makes them on the global thread pool; the future holds them or the error.
    static QFuture<std::shared_ptr<PreparedFrames>> prepareAhead(const CaptureTarget& target,
        const CaptureOptions& options);
    ~PreparedFrames();
    PreparedFrames(const PreparedFrames&) = delete;
    PreparedFrames& operator=(const PreparedFrames&) = delete;

    // Whether they were made for what the session resolved: the same grab at the same picture size.
    bool serves(const ResolvedTarget& resolved) const;

    // The grabber, its segments made; null for a window target (and once taken).
    std::unique_ptr<ScreenGrabber> takeGrabber();
    // What the writer's first frames use.
    RecordingWriter::Prepared takeWriterPart();

private:
    GrabTarget m_grab;
    QSizeF m_pixelSize;
    std::unique_ptr<ScreenGrabber> m_grabber;
    RecordingWriter::Prepared m_writer;
};

} // namespace tavrin
