#pragma once

#include "Export/ExportDestination.h"
#include "Platform/Media/MediaOwners.h"

#include <QString>

extern "C" {
#include <libavutil/rational.h>
}

#include <mutex>

namespace tavrin {

// The MP4 file of an export while it is written: a new partial file beside the destination (PartialFile: a
// hidden name in the same folder; leftovers of killed exports there are removed first) that is moved into place
// (ExportDestination) only when finish() succeeds. Failing, cancelling or
// destroying the muxer before that deletes the temporary file and nothing else, so an existing file at the
// destination is never lost. The finished file has its index at the front (faststart), so it starts playing
// before it has been read whole.
//
// Set up (addStream, start) on one thread; write() may then be called from several threads (the picture and
// the sound each write their own stream), one at a time under the muxer's lock, which interleaves the streams.
class ExportMuxer {
public:
    // Creates the temporary file and the muxer. Throws ExportFailure::unwritableFolder (naming the folder, with the
    // system's reason) when the destination's folder cannot take a new file.
    explicit ExportMuxer(ExportDestination destination);
    ~ExportMuxer();

    ExportMuxer(const ExportMuxer&) = delete;
    ExportMuxer& operator=(const ExportMuxer&) = delete;

    // Adds a stream for what an opened encoder produces and returns its index; before start(). HEVC streams are
    // tagged "hvc1", as players on other systems expect.
    int addStream(const AVCodecContext& encoder);
    // Writes the file's header. Throws ExportFailure::writerSetup.
    void start();

    // Writes one encoded packet of a stream, its times in the encoder's time base. Any thread after start().
    // Throws ExportFailure::writeFailed (a full disk, a vanished folder); after a failure every later write
    // throws too.
    void write(AVPacket& packet, int stream, AVRational encoderTimeBase);

    // Writes the index, closes the file and moves it into place (the destination tells where it went). Throws
    // ExportFailure::writeFailed; the temporary file is deleted then.
    void finish();
    // Closes and deletes the temporary file; the destination stays as it was. Safe to call more than once.
    void discard();

    const QString& destination() const noexcept { return m_destination; }
    const ExportDestination& target() const noexcept { return m_target; }
    const QString& temporaryPath() const noexcept { return m_temporary; }

private:
    ExportDestination m_target;
    QString m_destination; // its path, absolute
    QString m_temporary;
    bool m_finished = false;

    std::mutex m_mutex; // guards the context's writes and m_failure
    MuxerContext m_context;
    int m_failure = 0; // the first write error, 0 while none
};

} // namespace tavrin
