#pragma once

#include "Project/ExportSettings.h"
#include "Platform/Media/MediaOwners.h"

#include <QSize>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tavrin {

class ExportMuxer;

// The picture of an MP4 export: frames already converted to 4:2:0 with the BT.709 matrix (limited range,
// tagged so) on the GPU, encoded as H.264 High (libx264) or HEVC (libx265) at an average bitrate, with a key
// frame at least every two seconds, into the export's muxer.
//
// Encoding runs on a thread of the encoder's own ("tavrin.exvideo"), so the exporter can draw the next frame
// meanwhile; frames wait in a queue until then (the exporter bounds it by reusing a few pixel buffers, waiting
// with waitUntilConverted()). Every other call comes from the exporter's thread.
class VideoEncoder {
public:
    struct Settings {
        QSize size; // even width and height
        int frameRate = 30; // frames per second; frame i is stamped i / frameRate
        VideoCodec codec = VideoCodec::h264;
        std::int64_t bitRate = 0; // bits per second, the average the encoder aims at
    };
    // A frame's planar 4:2:0 picture as Yuv420Conversion reads it back: the luma plane, then the Cb plane, then
    // the Cr plane, rows top-down at the strides of Yuv420Conversion::layout(size), layout().bytes() long.
    using Pixels = std::shared_ptr<const std::vector<std::uint8_t>>;

    // x264's and x265's speed preset for exports.
    static constexpr const char* kPreset = "medium";
    // The encoder's thread count: one a core the process may run on.
    static int threadCount();

    // Opens the encoder and adds its stream to the muxer (before ExportMuxer::start()). Throws
    // ExportFailure::writerSetup("unsupported video settings") when the encoder refuses the settings.
    VideoEncoder(const Settings& settings, ExportMuxer& muxer);
    // Stops the thread (cancel()) unless finish() ended it.
    ~VideoEncoder();

    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // Starts the encoder's thread; after ExportMuxer::start().
    void start();
    // Queues frame `index` (indices rise by one from 0) and returns at once. The pixels are read on the encoder's
    // thread: the caller leaves them unchanged until waitUntilConverted(index) has returned.
    void submit(Pixels pixels, std::int64_t index);
    // Waits until frame `index` has been taken over by the encoder, so its pixels are no longer read; at once for an index not
    // above -1. Rethrows the encoder's failure.
    void waitUntilConverted(std::int64_t index);
    // Rethrows the encoder's failure (ExportFailure::writeFailed, an encoder or muxer error) once it has one.
    void throwIfFailed();
    // Encodes what is queued, drains the encoder into the muxer and stops the thread; rethrows a failure.
    void finish();
    // Stops the thread and drops what is queued; nothing more is written. Safe to call more than once.
    void cancel();

private:
    struct Queued {
        Pixels pixels;
        std::int64_t index = 0;
    };
    void run();
    void encode(const Queued& frame);
    void send(const AVFrame* frame);

    Settings m_settings;
    ExportMuxer& m_muxer;
    int m_stream = -1;
    std::thread m_thread;

    // Encoder thread only, once started.
    EncoderContext m_encoder;
    PacketHandle m_packet;

    // Guarded by m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Queued> m_queue;
    std::int64_t m_converted = -1; // the last frame whose pixels the encoder has taken over
    bool m_finishing = false; // no more frames come: drain and stop
    bool m_stopping = false; // stop at once
    std::exception_ptr m_failure;
};

} // namespace tavrin
