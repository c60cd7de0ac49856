#pragma once

#include "Export/ExportSettings.h"
#include "Platform/Media/MediaOwners.h"

#include <QSize>

#include <cstdint>

namespace tavrin {

class ExportMuxer;

// The picture of an MP4 export: rendered BGRA frames converted to 4:2:0 with the BT.709 matrix (limited range,
// tagged so) and encoded as H.264 High (libx264) or HEVC (libx265) at an average bitrate, with a key frame
// at least every two seconds, into the export's muxer. Used by the exporter's thread only.
class VideoEncoder {
public:
    struct Settings {
        QSize size; // even width and height
        int frameRate = 30; // frames per second; frame i is stamped i / frameRate
        VideoCodec codec = VideoCodec::h264;
        std::int64_t bitRate = 0; // bits per second, the average the encoder aims at
    };

    // x264's and x265's speed preset for exports.
    static constexpr const char* kPreset = "medium";

    // Opens the encoder and adds its stream to the muxer (before ExportMuxer::start()). Throws
    // ExportFailure::writerSetup("unsupported video settings") when the encoder refuses the settings.
    VideoEncoder(const Settings& settings, ExportMuxer& muxer);
    ~VideoEncoder();

    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // Encodes frame `index` from BGRA pixels of the encoder's size (rows top-down, bytesPerRow apart; alpha is
    // ignored) and writes what the encoder hands back. Throws ExportFailure::writeFailed.
    void encode(const std::uint8_t* bgra, std::ptrdiff_t bytesPerRow, std::int64_t index);
    // Drains the encoder into the muxer. Throws ExportFailure::writeFailed.
    void finish();

private:
    void send(const AVFrame* frame);

    Settings m_settings;
    ExportMuxer& m_muxer;
    EncoderContext m_encoder;
    ScalerContext m_scaler;
    FrameHandle m_frame;
    PacketHandle m_packet;
    int m_stream = -1;
};

} // namespace tavrin
