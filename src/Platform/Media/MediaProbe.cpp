#include "Platform/Media/MediaProbe.h"

#include "Platform/Media/MediaInput.h"
#include "Platform/Media/MediaOwners.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/intreadwrite.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace tavrin {
namespace {

MediaStreamKind kindOf(const AVStream* stream)
{
    // Cover art in sound files is a one-picture "video" stream; it is no picture track.
    if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC)
        return MediaStreamKind::Other;
    switch (stream->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        return MediaStreamKind::Video;
    case AVMEDIA_TYPE_AUDIO:
        return MediaStreamKind::Audio;
    default:
        return MediaStreamKind::Other;
    }
}

// The display matrix's rotation as clockwise degrees in [0, 360); 0 without a matrix.
double clockwiseRotation(const AVStream* stream)
{
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!data || size < 9 * sizeof(int32_t))
        return 0;
    const double counterclockwise = av_display_rotation_get(reinterpret_cast<const int32_t*>(data));
    if (std::isnan(counterclockwise))
        return 0;
    double degrees = std::fmod(-counterclockwise, 360.0);
    if (std::abs(degrees - std::round(degrees)) < 1e-6)
        degrees = std::round(degrees);
    if (degrees < 0)
        degrees += 360;
    if (degrees >= 360 || degrees == 0)
        degrees = 0;
    return degrees;
}

bool isMovieContainer(const AVFormatContext* input)
{
    return std::strcmp(input->iformat->name, "mov,mp4,m4a,3gp,3g2,mj2") == 0;
}

// What the headers cannot be trusted with: a fragmented movie keeps its samples outside the header
// (and one cut off while being written has no complete index at all), some containers give no length
// per stream, raw audio lengths may be guessed from the bit rate, and an MP3 header counts the
// encoder's delay and padding as sound (the packets say how much of it to drop).
bool headersAreIncomplete(const AVFormatContext* input)
{
    if (input->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE)
        return true;
    if (std::strcmp(input->iformat->name, "mp3") == 0)
        return true;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        if (kindOf(stream) == MediaStreamKind::Other)
            continue;
        if (stream->start_time == AV_NOPTS_VALUE || stream->duration == AV_NOPTS_VALUE)
            return true;
        if (isMovieContainer(input) && stream->nb_frames <= 0)
            return true;
    }
    return false;
}

// Times of one stream gathered from its packets.
struct PacketTimes {
    int64_t first = std::numeric_limits<int64_t>::max();
    int64_t end = std::numeric_limits<int64_t>::min();
    int64_t count = 0;
    // Samples the demuxer says to drop: the encoder's delay at the start, its padding at the end.
    int64_t startSkipSamples = 0;
    int64_t endSkipSamples = 0;

    void add(const AVPacket& packet)
    {
        // Packets outside the presented range, and a last packet cut short, are no frames.
        if (packet.flags & (AV_PKT_FLAG_DISCARD | AV_PKT_FLAG_CORRUPT))
            return;
        const int64_t time = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
        if (time == AV_NOPTS_VALUE)
            return;
        size_t size = 0;
        const uint8_t* skip = av_packet_get_side_data(&packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
        if (size < 8)
            skip = nullptr;
        if (count++ == 0)
            startSkipSamples = skip ? AV_RL32(skip) : 0;
        first = std::min(first, time);
        const int64_t packetEnd = time + std::max<int64_t>(packet.duration, 0);
        if (packetEnd >= end) {
            end = packetEnd;
            endSkipSamples = skip ? AV_RL32(skip + 4) : 0;
        }
    }
};

// Reads every packet (no decoding). A read error ends the scan: a file cut off while it was being
// written is described as far as it can be read.
std::vector<PacketTimes> scanPackets(AVFormatContext* input)
{
    std::vector<PacketTimes> times(input->nb_streams);
    PacketHandle packet = makePacket();
    while (av_read_frame(input, packet.get()) >= 0) {
        if (packet->stream_index >= 0 && static_cast<unsigned>(packet->stream_index) < times.size())
            times[packet->stream_index].add(*packet);
        av_packet_unref(packet.get());
    }
    return times;
}

double seconds(int64_t ticks, AVRational timeBase)
{
    return static_cast<double>(ticks) * av_q2d(timeBase);
}

MediaStreamInfo describe(const AVStream* stream)
{
    const AVCodecParameters* codec = stream->codecpar;
    MediaStreamInfo info;
    info.index = stream->index;
    info.kind = kindOf(stream);
    info.codecName = QString::fromLatin1(avcodec_get_name(codec->codec_id));
    info.timeBase = stream->time_base;
    if (stream->start_time != AV_NOPTS_VALUE)
        info.startTicks = stream->start_time;
    if (stream->duration != AV_NOPTS_VALUE)
        info.durationTicks = std::max<int64_t>(stream->duration, 0);
    info.hasSamples = stream->nb_frames > 0 || info.durationTicks > 0;
    if (info.kind == MediaStreamKind::Video) {
        info.naturalSize = QSize(codec->width, codec->height);
        info.rotation = clockwiseRotation(stream);
        info.frameCount = std::max<int64_t>(stream->nb_frames, 0);
        if (stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0)
            info.frameRate = stream->avg_frame_rate;
        else if (stream->r_frame_rate.num > 0 && stream->r_frame_rate.den > 0)
            info.frameRate = stream->r_frame_rate;
    } else if (info.kind == MediaStreamKind::Audio) {
        info.sampleRate = codec->sample_rate;
        info.channelCount = codec->ch_layout.nb_channels;
    }
    return info;
}

void applyPacketTimes(MediaStreamInfo& info, const PacketTimes& times)
{
    info.hasSamples = times.count > 0;
    if (!info.hasSamples) {
        info.durationTicks = 0;
        info.frameCount = 0;
        return;
    }
    info.startTicks = times.first;
    info.durationTicks = times.end - times.first;
    if (info.kind == MediaStreamKind::Video) {
        info.frameCount = times.count;
        if (info.durationTicks > 0) {
            // Frames per second over the whole stream; an approximation when not exact.
            av_reduce(&info.frameRate.num, &info.frameRate.den, times.count * int64_t { info.timeBase.den },
                info.durationTicks * int64_t { info.timeBase.num }, std::numeric_limits<int>::max());
        }
    }
    if (info.kind == MediaStreamKind::Audio && info.sampleRate > 0) {
        // The encoder's delay and padding are not heard.
        const AVRational sampleTime { 1, info.sampleRate };
        const int64_t lead
            = std::min(av_rescale_q(times.startSkipSamples, sampleTime, info.timeBase), info.durationTicks);
        info.startTicks += lead;
        info.durationTicks -= lead;
        info.durationTicks
            -= std::min(av_rescale_q(times.endSkipSamples, sampleTime, info.timeBase), info.durationTicks);
    }
}

} // namespace

QSizeF MediaStreamInfo::displaySize() const
{
    const double width = naturalSize.width();
    const double height = naturalSize.height();
    switch (quarterTurns()) {
    case 0:
    case 2:
        return QSizeF(width, height);
    case 1:
    case 3:
        return QSizeF(height, width);
    default:
        break;
    }
    const double radians = rotation * std::numbers::pi / 180.0;
    const double c = std::abs(std::cos(radians));
    const double s = std::abs(std::sin(radians));
    return QSizeF(width * c + height * s, width * s + height * c);
}

int MediaStreamInfo::quarterTurns() const
{
    const double turns = rotation / 90.0;
    if (std::abs(turns - std::round(turns)) > 1e-6)
        return -1;
    return static_cast<int>(std::lround(turns)) % 4;
}

MediaProbe MediaProbe::of(const QString& path)
{
    DemuxerContext input = openMediaInput(path);
    MediaProbe probe;
    probe.formatName = QString::fromLatin1(input->iformat->name);
    for (unsigned i = 0; i < input->nb_streams; ++i)
        probe.streams.push_back(describe(input->streams[i]));

    if (headersAreIncomplete(input.get())) {
        const std::vector<PacketTimes> times = scanPackets(input.get());
        for (MediaStreamInfo& info : probe.streams)
            applyPacketTimes(info, times[info.index]);
    }

    bool anyEnd = false;
    for (MediaStreamInfo& info : probe.streams) {
        // Nothing is presented before time 0: what a stream holds there is an encoder's delay (AAC and Opus
        // priming, where no edit list hides it, as in fragmented movies).
        if (info.startTicks < 0) {
            info.durationTicks = std::max<int64_t>(0, info.durationTicks + info.startTicks);
            info.startTicks = 0;
        }
        info.start = seconds(info.startTicks, info.timeBase);
        info.duration = seconds(info.durationTicks, info.timeBase);
        if (info.kind != MediaStreamKind::Other && info.hasSamples) {
            probe.duration = anyEnd ? std::max(probe.duration, info.end()) : info.end();
            anyEnd = true;
        }
    }
    if (!anyEnd && input->duration != AV_NOPTS_VALUE)
        probe.duration = std::max(0.0, static_cast<double>(input->duration) / AV_TIME_BASE);
    return probe;
}

const MediaStreamInfo* MediaProbe::firstVideo() const
{
    for (const MediaStreamInfo& info : streams) {
        if (info.kind == MediaStreamKind::Video)
            return &info;
    }
    return nullptr;
}

std::vector<const MediaStreamInfo*> MediaProbe::audioTracks() const
{
    std::vector<const MediaStreamInfo*> tracks;
    for (const MediaStreamInfo& info : streams) {
        if (info.kind == MediaStreamKind::Audio)
            tracks.push_back(&info);
    }
    return tracks;
}

const MediaStreamInfo* MediaProbe::audioTrack(int position) const
{
    const auto tracks = audioTracks();
    if (position < 0 || static_cast<std::size_t>(position) >= tracks.size())
        return nullptr;
    return tracks[position];
}

int MediaProbe::audioTrackCount() const
{
    return static_cast<int>(audioTracks().size());
}

bool MediaProbe::hasVideo() const
{
    return std::any_of(streams.begin(), streams.end(),
        [](const MediaStreamInfo& info) { return info.kind == MediaStreamKind::Video && info.hasSamples; });
}

bool MediaProbe::hasAudio() const
{
    return std::any_of(streams.begin(), streams.end(),
        [](const MediaStreamInfo& info) { return info.kind == MediaStreamKind::Audio && info.hasSamples; });
}

} // namespace tavrin
