#pragma once

#include "Composition/CompositionTime.h"
#include "Platform/Media/MediaOwners.h"

#include <QSize>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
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
    // Decodes frames past those given out and keeps them, in order, for next() and nextFrameNotBefore(), until
    // `frames` are kept, the stream ends, or `stop` (asked before each frame) says so. For a caller with time on
    // its hands that expects to read on soon (a drag along the timeline). seek() lets them go.
    void decodeAhead(std::size_t frames, const std::function<bool()>& stop);
    // How many frames decodeAhead() keeps.
    std::size_t framesAhead() const noexcept { return m_ahead.size(); }
    // The next frame as soon as it is decoded, for a picture wanted at once right after opening or seek();
    // next() then goes on with the frames after it, exactly as if this were next(). A decoder with frame threads
    // gives its first frame out only once it holds a packet per thread, each started on a thread of its own: the
    // frame's packet is decoded alone instead (the decoder drained), then handed to the reset decoder again as the
    // reference of the frames after it. Anywhere else, and with one decoding thread, the same as next().
    std::optional<DecodedFrame> nextAtOnce();

    // A time the frame next() gives is known not to come before, without decoding it: that frame's own time when
    // it was handed back, else the earliest time of the packets the decoder holds, in a stream whose frames show
    // in the order they are stored (a frame's packet never carries a later time than the frame after it). Where
    // the decoder holds no packet (just after opening, a frame given at once or seek()) the stream's next packet
    // is read, not decoded, for its time: it is the one the decoder takes next. Absent where that cannot be told:
    // frames stored out of order, packets without times, at the end.
    std::optional<MediaTicks> nextFrameNotBefore();

    // Moves so that the next frames start at a key frame at or before the time, so that reading forward from
    // there reaches every frame from the time on. False when the file cannot seek; the position is then the
    // start of the file again.
    bool seek(MediaTicks time);

private:
    std::optional<DecodedFrame> decode();
    DecodedFrame stamped(FrameHandle frame);
    // Reads the stream's next packet into m_packet (the one read ahead by nextFrameNotBefore(), if any); false at
    // the end (or a read error, logged once).
    bool readPacket();
    // Lets a packet read ahead go, for a seek or a restart.
    void dropPacketReadAhead();
    // Sends a packet to the decoder, noting its time among those held (see nextFrameNotBefore()).
    int sendPacket(const AVPacket* packet);
    void notePacketIn(const AVPacket& packet);
    // A frame came out with this timestamp (one given out, not one dropped as given already): the packets held
    // up to it are done.
    void noteFrameOut(std::int64_t timestamp);
    MediaTicks ticksOf(std::int64_t timestamp) const;
    void restart();

    QString m_path;
    DemuxerContext m_input;
    DecoderContext m_decoder;
    PacketHandle m_packet;
    bool m_packetReadAhead = false; // m_packet holds the next packet, read but not yet sent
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
    std::deque<DecodedFrame> m_ahead; // decoded ahead, the frames after m_returned
    // The times (the earlier of presentation and decoding time, in the stream's time base) of the packets sent to
    // the decoder whose frames have not come out; an absent one for a packet without either.
    std::deque<std::optional<std::int64_t>> m_held;
    // Frames or packets came out of order once: nextFrameNotBefore() knows nothing for this file any more.
    bool m_outOfOrder = false;
    std::int64_t m_lastSent = 0; // the time of the last packet sent, for the order check
    bool m_sentAny = false;
};

} // namespace tavrin
