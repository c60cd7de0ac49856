#pragma once

#include "Composition/CompositionTime.h"
#include "Platform/Media/MediaOwners.h"

#include <QSize>
#include <QString>

#include <deque>
#include <optional>

namespace tavrin {

// One decoded picture and its time in ticks from its file's time 0 (the first frame is at 0).
struct DecodedFrame {
    FrameHandle frame;
    MediaTicks time = 0;
};

// Decodes the first video stream of one file forward, one frame at a time in presentation order; used by
// FrameSource, one owner at a time, on the owner's thread. Works on fragmented movies (capture.mov) too.
class VideoDecoder {
public:
    // Opens the file through openMediaInput() and the stream's decoder, and decodes the first frame, whose
    // presentation time becomes time 0. Throws MediaInputError for a file that cannot be opened,
    // FrameSourceError::noVideoTrack() when it has no picture (or not a single frame decodes), and
    // FrameSourceError::cannotRead() when no decoder can be opened.
    explicit VideoDecoder(const QString& path);
    ~VideoDecoder();

    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    const QString& path() const noexcept { return m_path; }
    // The coded picture size of the stream.
    QSize size() const noexcept { return m_size; }

    // The next frame, or nothing at the end of the stream. A read or decode error that cannot be skipped ends
    // the stream early (logged once), as the end does.
    std::optional<DecodedFrame> next();
    // Hands a frame back so that next() returns it again (one frame at most).
    void putBack(DecodedFrame frame);

    // Moves so that the next frames start at a key frame at or before the time, so that reading forward from
    // there reaches every frame from the time on. False when the file cannot seek; the position is then the
    // start of the file again.
    bool seek(MediaTicks time);

private:
    std::optional<DecodedFrame> decode();
    std::optional<DecodedFrame> decodeFirst();
    MediaTicks ticksOf(std::int64_t timestamp) const;
    void restart();

    QString m_path;
    DemuxerContext m_input;
    DecoderContext m_decoder;
    PacketHandle m_packet;
    int m_stream = -1;
    QSize m_size;
    std::int64_t m_origin = 0; // presentation time of the first frame, in the stream's time base
    std::int64_t m_lastTimestamp = 0; // of the last decoded frame, for frames that carry none
    bool m_draining = false;
    bool m_ended = false;
    bool m_warned = false;
    std::optional<DecodedFrame> m_returned;
    // Packets read for the first frame, which the frame-threaded decoder has not had yet; it is fed them before
    // reading on, and its first frame, the one returned already, is dropped.
    std::deque<PacketHandle> m_replay;
    bool m_skipFirst = false;
};

} // namespace tavrin
