/*
 * Turns one audio track of a file into a short list of peak levels. peaksOf() uses the probed
 * length to size the buckets, decodeInto() reads, decodes and resamples the track and streams each
 * converted block into a PeakCollector, and normalised() scales what comes out. The decoding state
 * is local to one call. A failed setup or a thrown Error gives an empty list, whereas reading that
 * stops early keeps the peaks gathered so far.
 */
#include "Audio/Waveform.h"

#include "Platform/Media/MediaInput.h"
#include "Platform/Media/MediaOwners.h"
#include "Platform/Media/MediaProbe.h"
#include "Support/Log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

// Buckets the samples of a track into peaks; buckets run on across decoded frames.
class PeakCollector {
public:
    // samplesPerPeak must be at least 1: the count is compared after its increment, so with 0 no
    // bucket would close before finish().
    explicit PeakCollector(std::int64_t samplesPerPeak)
        : m_samplesPerPeak(samplesPerPeak)
    {
        m_peaks.reserve(Waveform::kPeakCount);
    }

    void add(const float* samples, int count)
    {
        for (int i = 0; i < count; ++i) {
            // A NaN sample fails the comparison inside std::max and leaves the running peak as it
            // was.
            m_current = std::max(m_current, std::fabs(samples[i]));
            if (++m_count == m_samplesPerPeak)
                close();
        }
    }
    std::vector<float> finish()
    {
        // With 2 samples a peak, 0.1, -0.4, 0.3 gives 0.4 from the full bucket and 0.3 from this
        // partial one.
        if (m_count > 0)
            close();
        // Moves the member out, so a collector is good for one finish().
        return std::move(m_peaks);
    }

private:
    void close()
    {
        m_peaks.push_back(std::min(m_current, 1.0f));
        m_count = 0;
        m_current = 0;
    }

    std::int64_t m_samplesPerPeak;
    std::int64_t m_count = 0;
    float m_current = 0;
    std::vector<float> m_peaks;
};

// The track's samples at kSampleRate mono float, each decoded frame handed to the collector. False when the
// track cannot be decoded at all.
bool decodeInto(const QString& path, int track, PeakCollector& collector)
{
    const DemuxerContext input = openMediaInput(path);
    const AVStream* stream = nullptr;
    // position advances on audio streams only, thanks to the short-circuit: with video, audio,
    // audio, track 1 selects stream 2.
    for (unsigned i = 0, position = 0; i < input->nb_streams && !stream; ++i) {
        if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && int(position++) == track)
            stream = input->streams[i];
    }
    if (!stream)
        return false;
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return false;
    const DecoderContext decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0
        || avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return false;

    AVChannelLayout inputLayout {};
    // A decoder that knows only its channel count gets the default layout for that count, and at
    // least one channel is assumed.
    if (decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC
        || av_channel_layout_copy(&inputLayout, &decoder->ch_layout) < 0)
        av_channel_layout_default(&inputLayout, std::max(1, decoder->ch_layout.nb_channels));
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* rawResampler = nullptr;
    const int setUp = swr_alloc_set_opts2(&rawResampler, &mono, AV_SAMPLE_FMT_FLT, Waveform::kSampleRate,
        &inputLayout, decoder->sample_fmt, decoder->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&inputLayout);
    const ResamplerContext resampler(rawResampler);
    if (setUp < 0 || !resampler || swr_init(resampler.get()) < 0)
        return false;

    const PacketHandle packet = makePacket();
    const FrameHandle frame = makeFrame();
    std::vector<float> converted;
    const auto convert = [&](const AVFrame* decoded) {
        // An upper bound that includes samples the resampler still buffers; only the number really
        // made goes to the collector.
        const int room = swr_get_out_samples(resampler.get(), decoded ? decoded->nb_samples : 0);
        if (room <= 0)
            return;
        converted.resize(size_t(room));
        auto* out = reinterpret_cast<uint8_t*>(converted.data());
        const int made = swr_convert(resampler.get(), &out, room,
            decoded ? const_cast<const uint8_t**>(decoded->extended_data) : nullptr, decoded ? decoded->nb_samples : 0);
        if (made > 0)
            collector.add(converted.data(), made);
    };
    const auto receive = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
            convert(frame.get());
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        // A packet the decoder refuses is skipped, so a damaged stretch shortens the outline
        // instead of ending it.
        if (packet->stream_index == stream->index && avcodec_send_packet(decoder.get(), packet.get()) >= 0)
            receive();
        av_packet_unref(packet.get());
    }
    // The null packet makes the decoder release its delayed frames; these must pass through the
    // resampler before that is flushed in turn.
    avcodec_send_packet(decoder.get(), nullptr);
    receive();
    convert(nullptr); // what the resampler still holds
    return true;
}

} // namespace

std::vector<float> Waveform::peaksOf(const QString& path, int track)
{
    try {
        if (track < 0)
            return {};
        const MediaProbe probe = MediaProbe::of(path);
        if (track >= probe.audioTrackCount())
            return {};
        const double seconds = probe.duration;
        // The negated comparison also rejects NaN, and infinity has to go before the cast to an
        // integer.
        if (!(seconds > 0) || !std::isfinite(seconds))
            return {};
        const auto expected = std::int64_t(seconds * kSampleRate);
        // 60 s is 480000 samples, so 400 a peak and 1200 peaks; 0.2 s is 1600 samples, so 1 a peak
        // and 1600 peaks.
        PeakCollector collector(expected >= kPeakCount ? expected / kPeakCount : 1);
        if (!decodeInto(path, track, collector))
            return {};
        return normalised(collector.finish());
    } catch (const Error& error) {
        qCDebug(log::media) << "no waveform of" << path << ":" << error.message() << error.detail();
        return {};
    }
}

std::vector<float> Waveform::normalised(std::vector<float> peaks)
{
    if (peaks.empty())
        return peaks;
    const float loudest = *std::max_element(peaks.begin(), peaks.end());
    if (loudest <= kSilence)
        return peaks;
    // A loudest peak of 0.25 gets a gain of 4; one of 0.01 would need 100, gets 20 and ends at
    // 0.2.
    const float gain = std::min(1.0f / loudest, kMaxGain);
    for (float& peak : peaks)
        peak = std::min(peak * gain, 1.0f);
    return peaks;
}

} // namespace tavrin
