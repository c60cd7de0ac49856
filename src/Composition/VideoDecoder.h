#pragma once

#include "Composition/CompositionTime.h"
#include "Platform/Media/MediaOwners.h"

#include <QSize>
#include <QString>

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
    // The next frame as soon as it is decoded, for a picture wanted at once right after opening or seek();
    // next() then goes on with the frames after it, exactly as if this were next(). A decoder with frame threads
    // gives its first frame out only once it holds a packet per thread, each started on a thread of its own: the
    // frame's packet is decoded alone instead (the decoder drained), then handed to the reset decoder again as the
    // reference of the frames after it. Anywhere else, and with one decoding thread, the same as next().
    std::optional<DecodedFrame> nextAtOnce();

    // Moves so that the next frames start at a key frame at or before the time, so that reading forward from
    // there reaches every frame from the time on. False when the file cannot seek; the position is then the
    // start of the file again.
    bool seek(MediaTicks time);

private:
    std::optional<DecodedFrame> decode();
    DecodedFrame stamped(FrameHandle frame);
    // Reads the stream's next packet into m_packet; false at the end (or a read error, logged once).
    bool readPacket();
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
    // No packet went to the decoder since it was opened or reset.
    bool m_fresh = true;
    // The timestamp of a frame given out at once, whose packet the decoder decodes again: dropped when it comes.
    std::optional<std::int64_t> m_repeated;
    std::optional<DecodedFrame> m_returned;
};

} // namespace tavrin
