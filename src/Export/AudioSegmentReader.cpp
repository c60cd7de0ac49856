/*
 * Streams one segment's sound on demand: packets go to the decoder, decoded frames into a
 * libavfilter graph, and finished samples out to the caller's buffers. read() drives it all by
 * emptying the graph's sink and calling feed() when the sink wants more. The graph is built only
 * at the first decoded frame, because its rate, sample format and channel layout come from that
 * frame. endFeeding() closes the graph's input and gives up decoder and file, so feed() must not
 * run after it; m_fedAll guards this. Positions on the input side are counted in samples at the
 * source's rate from the file's time 0.
 */
#include "Export/AudioSegmentReader.h"

#include "Composition/MediaFacts.h"
#include "Platform/Media/MediaInput.h"
#include "Platform/Media/MediaLog.h"
#include "Support/Log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
}

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace tavrin {
namespace {

// Decoding starts this long before the segment so that the decoder has settled (AAC overlaps its frames).
constexpr double kPrerollSeconds = 0.2;

// Sound holes and overlaps in a file up to this long are ignored; longer holes become silence, longer
// overlaps are dropped, so the sound after them stays in time with the picture.
constexpr const char* kHardCompensationSeconds = "0.02";

// The position counts audio streams alone: in a file with picture, sound, sound, position 1 gives
// stream index 2. Returns -1 when there are too few.
int audioStreamAt(const AVFormatContext* input, int position)
{
    int seen = 0;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        if (input->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        if (seen++ == position)
            return int(i);
    }
    return -1;
}

Error unreadable(const QString& file, const QString& detail)
{
    return Error(QStringLiteral("The sound of “%1” could not be read.").arg(QFileInfo(file).fileName()), detail);
}

// Frees a filter graph's in/out lists however parsing ends.
struct InOutList {
    AVFilterInOut* list = nullptr;
    // avfilter_graph_parse_ptr() changes these pointers to whatever is still unlinked, so the
    // current value is freed here, which may be null.
    ~InOutList() { avfilter_inout_free(&list); }
};

} // namespace

AudioSegmentReader::AudioSegmentReader(const CompositionSegment& segment)
    : m_segment(segment)
    , m_packet(makePacket())
    , m_decoded(makeFrame())
    , m_filtered(makeFrame())
{
    prepareFfmpeg();
    openInput();
    const double origin = mediaTimeOrigin(*MediaFacts::probe(m_segment.file));
    const AVRational base = m_input->streams[m_stream]->time_base;
    // Seconds pass through whole microseconds into the stream's time base: an origin of 0.5 s in a
    // 1/48000 base becomes 24000. The origin is subtracted from each timestamp in feed() and added
    // to the seek target below.
    m_originInStream = av_rescale_q(std::llround(origin * 1e6), AVRational { 1, 1000000 }, base);

    const double start = secondsFromTicks(m_segment.sourceStart);
    // A start within the first 0.2 s needs no seek; reading from the top is as short. A start of 5
    // s aims at 4.8 s.
    if (start > kPrerollSeconds) {
        const std::int64_t target = m_originInStream
            + av_rescale_q(std::llround((start - kPrerollSeconds) * 1e6), AVRational { 1, 1000000 }, base);
        // Failing to seek is no error: m_seeked stays false, decoding runs from the top, and atrim
        // in the graph drops what precedes the segment.
        m_seeked = av_seek_frame(m_input.get(), m_stream, target, AVSEEK_FLAG_BACKWARD) >= 0;
        if (m_seeked)
            avcodec_flush_buffers(m_decoder.get());
    }
}

AudioSegmentReader::~AudioSegmentReader() = default;

void AudioSegmentReader::openInput()
{
    // Runs from the constructor and again from feed() when a seek landed too late, so it must
    // leave a fresh decoder and input each time.
    m_decoder.reset();
    m_input = openMediaInput(m_segment.file);
    m_stream = audioStreamAt(m_input.get(), m_segment.stream);
    if (m_stream < 0)
        throw unreadable(m_segment.file, QStringLiteral("no audio stream %1").arg(m_segment.stream));
    // Packets of the other streams are of no use here; discarding them lets the demuxer skip them.
    for (unsigned i = 0; i < m_input->nb_streams; ++i)
        m_input->streams[i]->discard = int(i) == m_stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    const AVStream* stream = m_input->streams[m_stream];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        throw unreadable(m_segment.file, QString::fromLatin1(avcodec_get_name(stream->codecpar->codec_id)));
    m_decoder.reset(avcodec_alloc_context3(codec));
    if (!m_decoder)
        throw std::bad_alloc();
    int result = avcodec_parameters_to_context(m_decoder.get(), stream->codecpar);
    if (result >= 0) {
        // Tells the decoder the unit of the packets' timestamps, which it cannot learn from the
        // codec parameters.
        m_decoder->pkt_timebase = stream->time_base;
        result = avcodec_open2(m_decoder.get(), codec, nullptr);
    }
    if (result < 0)
        throw unreadable(m_segment.file, ffmpegErrorText(result));
    // A reopened decoder has not been told of any end yet.
    m_draining = false;
}

// The stages multiply up to the factor. Factors of 2 or 0.5 are split off until the rest lies
// within one stage's range: 5 gives 2, 2 and 1.25, and 0.2 gives 0.5, 0.5 and 0.8.
QString AudioSegmentReader::tempoChain(double factor)
{
    // Written as a negated comparison so that NaN is caught too. Infinity has to be stopped here,
    // as halving it would never end the loop below.
    if (!(factor > 0) || !std::isfinite(factor) || std::abs(factor - 1) < 1e-9)
        return {};
    QStringList stages;
    while (factor > 2) {
        stages << QStringLiteral("atempo=2");
        factor /= 2;
    }
    while (factor < 0.5) {
        stages << QStringLiteral("atempo=0.5");
        factor /= 0.5;
    }
    // A factor a hair above 2 leaves a rest of practically 1, which needs no stage.
    if (std::abs(factor - 1) >= 1e-9)
        stages << QStringLiteral("atempo=%1").arg(factor, 0, 'g', 12);
    return stages.join(QLatin1Char(','));
}

// Sets up the filters from the first decoded frame. On false m_graph is null, which read() takes
// as a segment without sound.
bool AudioSegmentReader::buildGraph(const AVFrame& first)
{
    m_inputRate = first.sample_rate;
    if (m_inputRate <= 0 || first.ch_layout.nb_channels <= 0)
        return false;
    // Ticks become input samples, so a start of 2 s at 44100 Hz is 88200. Without a source length
    // m_endInput keeps its maximum and the sound runs to the end of the file.
    m_startInput = av_rescale(m_segment.sourceStart, m_inputRate, kTicksPerSecond);
    if (m_segment.sourceLength)
        m_endInput = m_startInput + av_rescale(*m_segment.sourceLength, m_inputRate, kTicksPerSecond);

    AVChannelLayout layout {};
    // A layout of unspecified order knows only its channel count; the default layout for that
    // count gives the filter something it can name.
    if (first.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&layout, first.ch_layout.nb_channels);
    else if (av_channel_layout_copy(&layout, &first.ch_layout) < 0)
        return false;
    char layoutName[128] = {};
    av_channel_layout_describe(&layout, layoutName, sizeof layoutName);
    av_channel_layout_uninit(&layout);
    // A time base of one sample makes a frame's pts a sample count, the unit that feed() writes
    // and atrim compares with.
    const QByteArray sourceArguments
        = QStringLiteral("time_base=1/%1:sample_rate=%1:sample_fmt=%2:channel_layout=%3")
              .arg(m_inputRate)
              .arg(QString::fromLatin1(av_get_sample_fmt_name(AVSampleFormat(first.format))),
                  QString::fromLatin1(layoutName))
              .toLatin1();

    // The segment's range in the file's time, moved to 0; holes filled, resampled to 48 kHz stereo float, then
    // brought to the segment's speed. A mono source stays mono here and goes to both channels unchanged in
    // read() (the resampler's upmix would lower it by 3 dB).
    m_mono = first.ch_layout.nb_channels == 1;
    QStringList chain;
    // The order of the first three filters matters: atrim works in the file's time, asetpts then
    // moves the start to 0, and only after that does first_pts=0 mean the segment's start, padding
    // with silence when the sound begins later.
    chain << (m_segment.sourceLength ? QStringLiteral("atrim=start_pts=%1:end_pts=%2").arg(m_startInput).arg(m_endInput)
                                     : QStringLiteral("atrim=start_pts=%1").arg(m_startInput));
    chain << QStringLiteral("asetpts=PTS-%1").arg(m_startInput);
    chain << QStringLiteral("aresample=%1:async=1:first_pts=0:min_hard_comp=%2")
                 .arg(kSampleRate)
                 .arg(QLatin1String(kHardCompensationSeconds));
    const QString format = QStringLiteral("aformat=sample_fmts=fltp:sample_rates=%1:channel_layouts=%2")
                               .arg(kSampleRate)
                               .arg(m_mono ? QStringLiteral("mono") : QStringLiteral("stereo"));
    chain << format;
    // The format is fixed again after the tempo stages, since read() copies the planes as 48 kHz
    // floats without looking at the frame's format.
    if (const QString tempo = tempoChain(m_segment.speed()); !tempo.isEmpty())
        chain << tempo << format;
    const QByteArray description = chain.join(QLatin1Char(',')).toLatin1();

    m_graph.reset(avfilter_graph_alloc());
    if (!m_graph)
        throw std::bad_alloc();
    int result = avfilter_graph_create_filter(
        &m_source, avfilter_get_by_name("abuffer"), "in", sourceArguments.constData(), nullptr, m_graph.get());
    if (result >= 0)
        result = avfilter_graph_create_filter(
            &m_sink, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr, m_graph.get());
    if (result >= 0) {
        InOutList outputs { avfilter_inout_alloc() };
        InOutList inputs { avfilter_inout_alloc() };
        if (!outputs.list || !inputs.list)
            throw std::bad_alloc();
        // The names look crossed but are seen from the chain's side: the source's output feeds the
        // chain's open input "in", and the sink takes its open output "out".
        outputs.list->name = av_strdup("in");
        outputs.list->filter_ctx = m_source;
        inputs.list->name = av_strdup("out");
        inputs.list->filter_ctx = m_sink;
        result = avfilter_graph_parse_ptr(m_graph.get(), description.constData(), &inputs.list, &outputs.list, nullptr);
    }
    if (result >= 0)
        result = avfilter_graph_config(m_graph.get(), nullptr);
    if (result < 0) {
        warnOnce("setting up the sound filters for", result);
        // Source and sink belong to the graph and go with it, so neither pointer may be used once
        // m_graph is null.
        m_graph.reset();
        return false;
    }
    return true;
}

// One flag serves every caller: after the first warning of this reader, later ones of any kind
// stay silent.
void AudioSegmentReader::warnOnce(const char* what, int code)
{
    if (m_warned)
        return;
    m_warned = true;
    qCWarning(log::exporter) << what << m_segment.file << "stopped:" << ffmpegErrorText(code);
}

// Hands one decoded frame to the graph and returns true, or returns false when no more will come.
// The decoder is emptied first and a packet is read only when it asks for one.
bool AudioSegmentReader::feed()
{
    const AVRational base = m_input->streams[m_stream]->time_base;
    for (;;) {
        const int received = avcodec_receive_frame(m_decoder.get(), m_decoded.get());
        if (received >= 0) {
            AVFrame& frame = *m_decoded;
            if (!m_graph && !buildGraph(frame))
                return false;
            // The graph's source and all sample positions are tied to the first frame's rate, so a
            // change ends the sound here.
            if (frame.sample_rate != m_inputRate) {
                warnOnce("the sample rate changed in", AVERROR_PATCHWELCOME);
                return false;
            }
            const int rate = m_inputRate;
            std::int64_t pts = m_nextInputPts;
            // With a 1/1000 time base, a timestamp of 1500 and an origin of 500, the frame lies 1
            // s in, which is sample 48000 at 48 kHz.
            if (frame.best_effort_timestamp != AV_NOPTS_VALUE)
                pts = av_rescale_q_rnd(frame.best_effort_timestamp - m_originInStream, base, AVRational { 1, rate },
                    AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
            if (m_seeked && !m_restarted) {
                // A seek that landed after the start (a file without a usable index) would lose the beginning:
                // read from the top instead.
                m_restarted = true;
                // Only the first frame after a seek is tested, and the flag is set beforehand, so
                // the file is reopened at most once. The graph can stay, because no frame has been
                // added to it.
                if (pts > m_startInput) {
                    av_frame_unref(&frame);
                    openInput();
                    m_nextInputPts = 0;
                    continue;
                }
            }
            m_nextInputPts = pts + frame.nb_samples;
            // A frame that merely straddles the end is still fed; atrim cuts it at the exact
            // sample.
            if (pts >= m_endInput) {
                av_frame_unref(&frame);
                return false; // the rest lies after the segment
            }
            frame.pts = pts;
            const int added = av_buffersrc_add_frame_flags(m_source, &frame, 0);
            // On success the source has taken over the frame's data; this also releases it when
            // adding failed.
            av_frame_unref(&frame);
            if (added < 0) {
                warnOnce("filtering the sound of", added);
                return false;
            }
            return true;
        }
        if (received == AVERROR_EOF)
            return false;
        if (received != AVERROR(EAGAIN)) {
            warnOnce("decoding the sound of", received);
            return false;
        }
        // A drained decoder that still asks for input can get none, so stopping here keeps the
        // loop from running on.
        if (m_draining)
            return false;
        const int read = av_read_frame(m_input.get(), m_packet.get());
        if (read < 0) {
            if (read != AVERROR_EOF)
                warnOnce("reading the sound of", read);
            // A read error is handled like the end of the file: the null packet makes the decoder
            // give out the frames it still holds.
            m_draining = true;
            avcodec_send_packet(m_decoder.get(), nullptr);
            continue;
        }
        if (m_packet->stream_index == m_stream) {
            const int sent = avcodec_send_packet(m_decoder.get(), m_packet.get());
            if (sent < 0 && sent != AVERROR(EAGAIN))
                warnOnce("skipping damaged sound in", sent); // the decoder goes on with the next packet
        }
        av_packet_unref(m_packet.get());
    }
}

// The null frame marks the end for the filters, so they release the samples they were holding
// back. The graph itself stays for read() to empty.
void AudioSegmentReader::endFeeding()
{
    m_fedAll = true;
    if (m_graph) {
        const int closed = av_buffersrc_add_frame_flags(m_source, nullptr, 0);
        if (closed < 0)
            warnOnce("ending the sound filters of", closed);
    }
    // Nothing more is read from the file.
    m_decoder.reset();
    m_input.reset();
}

// Each round copies from the current frame, or fetches the next one from the sink, or feeds the
// graph. A 1024-sample frame read 480 at a time yields 480, 480 and 64, and the third call then
// goes on with the next frame.
int AudioSegmentReader::read(float* left, float* right, int count)
{
    int produced = 0;
    while (produced < count && !m_ended) {
        if (m_filtered->nb_samples > m_filteredOffset) {
            const int n = std::min(count - produced, m_filtered->nb_samples - m_filteredOffset);
            const auto* l = reinterpret_cast<const float*>(m_filtered->extended_data[0]) + m_filteredOffset;
            const auto* r
                = reinterpret_cast<const float*>(m_filtered->extended_data[m_mono ? 0 : 1]) + m_filteredOffset;
            std::memcpy(left + produced, l, sizeof(float) * std::size_t(n));
            std::memcpy(right + produced, r, sizeof(float) * std::size_t(n));
            produced += n;
            m_filteredOffset += n;
            continue;
        }
        // An unreferenced frame has no samples, so the copying branch stays shut until the sink
        // delivers again.
        av_frame_unref(m_filtered.get());
        m_filteredOffset = 0;
        if (!m_graph) {
            // Nothing decoded yet: the first frame sets the filters up.
            if (m_fedAll || !feed()) {
                // feed() can build the graph and still return false, for example when the first
                // frame lies past the segment. The graph is then closed and emptied the normal
                // way; without a graph there is nothing to play.
                if (!m_graph) {
                    m_ended = true;
                    endFeeding();
                    break;
                }
                endFeeding();
            }
            continue;
        }
        const int got = av_buffersink_get_frame(m_sink, m_filtered.get());
        if (got >= 0)
            continue;
        // The sink is short of input, which is an error only for a graph that was already closed.
        // Once m_fedAll is set, the same answer counts as the end.
        if (got == AVERROR(EAGAIN) && !m_fedAll) {
            if (!feed())
                endFeeding();
            continue;
        }
        if (got != AVERROR_EOF && got != AVERROR(EAGAIN))
            warnOnce("filtering the sound of", got);
        m_ended = true;
    }
    return produced;
}

} // namespace tavrin
