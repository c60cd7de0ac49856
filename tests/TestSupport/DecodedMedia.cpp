/*
 * Turns movie and sound files into images, times and samples that tests can compare. The video and
 * sound decoders go through decodeStream, which passes frames one by one to a callback; the frame
 * is reused afterwards, so the callback must copy what it keeps. soundOfFile uses the ffmpeg
 * command-line tool instead, to get one fixed sample layout. The box functions read the file's
 * bytes directly, without FFmpeg.
 */
#include "DecodedMedia.h"

#include "Platform/Media/MediaInput.h"
#include "Platform/Media/MediaOwners.h"
#include "TestSupport/Tones.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>
#include <functional>
#include <optional>
#include <stdexcept>

namespace tavrin::test {
namespace {

// FFmpeg reports failure as a negative number; this turns it into an exception that names the
// failed step.
void require(int result, const char* what)
{
    if (result < 0)
        throw std::runtime_error(what);
}

// Decodes every frame of the position-th stream of a kind, handing each to `take` with its time in seconds
// (-1 when it has none).
void decodeStream(const QString& path, AVMediaType type, int position,
    const std::function<void(const AVStream&, const AVFrame&, double)>& take)
{
    DemuxerContext input = openMediaInput(path);
    int streamIndex = -1;
    // Counts streams of the wanted kind alone: in a file with video, audio, audio, position 1 of
    // the audio kind gives stream index 2.
    for (unsigned i = 0, seen = 0; i < input->nb_streams; ++i) {
        if (input->streams[i]->codecpar->codec_type == type && seen++ == unsigned(position)) {
            streamIndex = int(i);
            break;
        }
    }
    if (streamIndex < 0)
        throw std::runtime_error("no such stream");
    const AVStream& stream = *input->streams[streamIndex];
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (!codec)
        throw std::runtime_error("no decoder");
    DecoderContext decoder(avcodec_alloc_context3(codec));
    require(avcodec_parameters_to_context(decoder.get(), stream.codecpar), "decoder parameters");
    // Gives the decoder the unit of the packet times, which it needs when it shifts a time itself,
    // as after dropping start-up samples.
    decoder->pkt_timebase = stream.time_base;
    require(avcodec_open2(decoder.get(), codec, nullptr), "opening the decoder");
    PacketHandle packet = makePacket();
    FrameHandle frame = makeFrame();
    // One packet may yield no frame, one or several, so this reads until the decoder has nothing
    // more to give. Running it after each accepted packet keeps the decoder ready for the next.
    auto drain = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
            const int64_t pts = frame->best_effort_timestamp;
            // Stream times count units of the time base: 9000 at 1/90000 is 0.1 s.
            take(stream, *frame, pts == AV_NOPTS_VALUE ? -1 : double(pts) * av_q2d(stream.time_base));
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        // A damaged packet (the cut-off end of a file) is skipped, as a player would.
        if (packet->stream_index == streamIndex && avcodec_send_packet(decoder.get(), packet.get()) >= 0)
            drain();
        av_packet_unref(packet.get());
    }
    // A null packet marks the end of input; without it the frames the decoder still holds back for
    // reordering would be lost.
    avcodec_send_packet(decoder.get(), nullptr);
    drain();
}

QImage toImage(const AVFrame& frame)
{
    // Source and target have the same size, so just the pixel format changes and no picture detail
    // is resampled to another scale.
    ScalerContext scaler(sws_getContext(frame.width, frame.height, AVPixelFormat(frame.format), frame.width,
        frame.height, AV_PIX_FMT_RGB32, SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
    if (!scaler)
        throw std::runtime_error("no converter");
    // The colour matrix must match the one the movie was encoded with, or the colours shift; a
    // frame not marked BT.709 gets the library's default.
    const int* matrix = sws_getCoefficients(frame.colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT);
    // The source counts as full range just when marked so, and the target is full range. The last
    // three values leave brightness, contrast and saturation unchanged.
    sws_setColorspaceDetails(
        scaler.get(), matrix, frame.color_range == AVCOL_RANGE_JPEG, matrix, 1, 0, 1 << 16, 1 << 16);
    QImage image(frame.width, frame.height, QImage::Format_RGB32);
    uint8_t* target[1] = { image.bits() };
    const int stride[1] = { int(image.bytesPerLine()) };
    sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, target, stride);
    return image;
}

// The sample range [first, last) of a track between two times.
std::pair<size_t, size_t> sampleRange(const MovieSound& sound, double from, double to)
{
    // Times are on the movie's clock, so the track's start is taken off first: with a start of 0.5
    // s at 48000 Hz, 1.0 s is sample 24000. Times before the start count as sample 0.
    const auto first = size_t(std::max(0.0, (from - sound.start) * sound.sampleRate));
    const auto last = std::min(sound.left.size(), size_t(std::max(0.0, (to - sound.start) * sound.sampleRate)));
    // Keeps last from falling below first, so callers can subtract the two unsigned values without
    // wrapping around.
    return { first, std::max(first, last) };
}

// The top-level boxes of a file; nothing when it cannot be read.
std::optional<QStringList> boxTypes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringList types;
    qint64 at = 0;
    while (at + 8 <= file.size()) {
        file.seek(at);
        const QByteArray header = file.read(16);
        quint64 size = qFromBigEndian<quint32>(header.constData());
        // A size of 1 says that the real size follows the type as a 64-bit number, as in boxes
        // over 4 GB.
        if (size == 1 && header.size() == 16)
            size = qFromBigEndian<quint64>(header.constData() + 8);
        types << QString::fromLatin1(header.mid(4, 4));
        // Size 0 means that the box runs to the end of the file, and other sizes below 8 cannot
        // cover the header; either way there is no next box to find. The type has been listed
        // already.
        if (size < 8)
            break;
        at += qint64(size);
    }
    return types;
}

} // namespace

DecodedVideo decodeVideo(const QString& path)
{
    DecodedVideo result;
    decodeStream(path, AVMEDIA_TYPE_VIDEO, 0, [&](const AVStream&, const AVFrame& frame, double) {
        if (frame.key_frame)
            ++result.keyFrameCount;
        // Picture and colour tags come from the first frame, while last is overwritten frame by
        // frame and so ends as the final one.
        if (result.frameCount++ == 0) {
            result.first = toImage(frame);
            result.colorSpace = frame.colorspace;
            result.colorPrimaries = frame.color_primaries;
            result.colorTransfer = frame.color_trc;
        }
        result.last = toImage(frame);
    });
    return result;
}

MovieVideo decodeMovieVideo(const QString& path, bool keepImages)
{
    MovieVideo video;
    decodeStream(path, AVMEDIA_TYPE_VIDEO, 0, [&](const AVStream&, const AVFrame& frame, double time) {
        // An empty list of times marks the first frame, so this must run before the time is added.
        if (video.times.empty()) {
            video.size = QSize(frame.width, frame.height);
            video.colorSpace = frame.colorspace;
            video.colorPrimaries = frame.color_primaries;
            video.colorTransfer = frame.color_trc;
            video.colorRange = frame.color_range;
        }
        video.times.push_back(time);
        video.keyFrames.push_back(frame.key_frame);
        // Images are optional because a whole movie of them takes much memory; times and key frame
        // flags are kept either way and share their indexes.
        if (keepImages)
            video.images.push_back(toImage(frame));
    });
    return video;
}

void visitMovieFrames(const QString& path, const std::function<void(double time, const QImage& image)>& visit)
{
    // Holds one converted image at a time, which suits movies too long for decodeMovieVideo with
    // its images kept.
    decodeStream(path, AVMEDIA_TYPE_VIDEO, 0,
        [&](const AVStream&, const AVFrame& frame, double time) { visit(time, toImage(frame)); });
}

MovieSound decodeMovieSound(const QString& path, int audioTrack)
{
    MovieSound sound;
    decodeStream(path, AVMEDIA_TYPE_AUDIO, audioTrack, [&](const AVStream& stream, const AVFrame& frame, double time) {
        // The track's start is the time of its first frame; the methods of MovieSound use it to
        // turn times into sample indexes and back.
        if (sound.left.empty()) {
            sound.sampleRate = frame.sample_rate;
            sound.channelCount = frame.ch_layout.nb_channels;
            sound.codecName = QString::fromLatin1(avcodec_get_name(stream.codecpar->codec_id));
            sound.start = time;
        }
        const auto format = AVSampleFormat(frame.format);
        // Other sample formats would be misread as floats below, so they are refused.
        if (format != AV_SAMPLE_FMT_FLTP && format != AV_SAMPLE_FMT_FLT)
            throw std::runtime_error("unexpected sample format");
        // Packed samples interleave the channels, so in stereo the left sample 5 is at index 10;
        // planar data keeps the first channel alone in data[0], read one by one.
        const int step = format == AV_SAMPLE_FMT_FLT ? frame.ch_layout.nb_channels : 1;
        const auto* data = reinterpret_cast<const float*>(frame.data[0]);
        for (int i = 0; i < frame.nb_samples; ++i)
            sound.left.push_back(data[i * step]);
    });
    return sound;
}

double MovieSound::toneAmplitude(double from, double to, double frequency) const
{
    const auto [first, last] = sampleRange(*this, from, to);
    return sineAmplitude(std::span(left).subspan(first, last - first), frequency, sampleRate);
}

double MovieSound::peak(double from, double to) const
{
    const auto [first, last] = sampleRange(*this, from, to);
    // Stays 0 for an empty range, so silence and a range without samples look the same.
    double result = 0;
    for (size_t i = first; i < last; ++i)
        result = std::max(result, double(std::abs(left[i])));
    return result;
}

double MovieSound::onset(float threshold, double from) const
{
    // Searches from the given time to the end of the track and returns a time on the movie's
    // clock; -1 means that no sample rose above the threshold.
    for (size_t i = size_t(std::max(0.0, (from - start) * sampleRate)); i < left.size(); ++i)
        if (std::abs(left[i]) > threshold)
            return start + double(i) / sampleRate;
    return -1;
}

std::vector<MovieSound::Silence> MovieSound::silences(float threshold, double minSeconds, double from, double to) const
{
    std::vector<Silence> result;
    const auto [first, last] = sampleRange(*this, from, to);
    size_t quietFrom = first;
    // Runs one step past the range, so that a silence lasting to its end is closed and reported
    // too. With loud samples at 0 and 5 and quiet ones between, step 0 sets quietFrom to 1 and
    // step 5 measures 4 samples.
    for (size_t i = first; i <= last; ++i) {
        if (i < last && std::abs(left[i]) <= threshold)
            continue;
        const double seconds = double(i - quietFrom) / sampleRate;
        if (seconds >= minSeconds)
            result.push_back({ start + double(quietFrom) / sampleRate, seconds });
        quietFrom = i + 1;
    }
    return result;
}

DecodedTone decodeTone(const QString& path, int audioTrack)
{
    const MovieSound sound = decodeMovieSound(path, audioTrack);
    const std::vector<float>& samples = sound.left;
    DecodedTone tone;
    tone.sampleRate = sound.sampleRate;
    tone.channelCount = sound.channelCount;
    tone.sampleCount = qint64(samples.size());
    // Level and pitch from the middle half, away from the encoder's start-up and its padding at the end.
    const size_t from = samples.size() / 4;
    const size_t to = samples.size() * 3 / 4;
    size_t crossings = 0;
    size_t firstCrossing = 0;
    size_t lastCrossing = 0;
    for (size_t i = from; i < to; ++i) {
        tone.peak = std::max(tone.peak, double(std::abs(samples[i])));
        // Counts rises through zero, one per period of a plain tone. The first index is left out
        // because its predecessor lies outside the measured half.
        if (i > from && samples[i - 1] < 0 && samples[i] >= 0) {
            if (crossings++ == 0)
                firstCrossing = i;
            lastCrossing = i;
        }
    }
    // Crossings enclose one period fewer than their number: at 100, 200 and 300 with 48000 Hz, 2 *
    // 48000 / 200 gives 480 Hz. With fewer than two there is no distance to divide by.
    if (crossings > 1 && tone.sampleRate > 0)
        tone.frequency = double(crossings - 1) * tone.sampleRate / double(lastCrossing - firstCrossing);
    return tone;
}

Sound soundOfFile(const QString& path)
{
    QTemporaryDir folder;
    const QString raw = folder.filePath(QStringLiteral("sound.f32"));
    // Whatever the source holds, its first audio track comes out as 48000 Hz stereo in 32-bit
    // floats, which the reading below relies on.
    const int status = runFfmpeg({ QStringLiteral("-i"), path, QStringLiteral("-map"), QStringLiteral("0:a:0"),
                                     QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-ar"),
                                     QStringLiteral("48000"), QStringLiteral("-f"), QStringLiteral("f32le") },
        raw);
    if (status != 0)
        throw std::runtime_error("ffmpeg could not decode the sound");
    QFile file(raw);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("no decoded sound");
    const QByteArray bytes = file.readAll();
    const auto* values = reinterpret_cast<const float*>(bytes.constData());
    // A frame is two floats, 8 bytes, so 384000 bytes make 48000 frames, one second; an incomplete
    // frame at the end is dropped.
    const size_t frames = size_t(bytes.size()) / (2 * sizeof(float));
    Sound sound;
    sound.left.resize(frames);
    sound.right.resize(frames);
    for (size_t i = 0; i < frames; ++i) {
        sound.left[i] = values[2 * i];
        sound.right[i] = values[2 * i + 1];
    }
    return sound;
}

QStringList streamList(const QString& path)
{
    DemuxerContext input = openMediaInput(path);
    QStringList list;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVCodecParameters* p = input->streams[i]->codecpar;
        list << QStringLiteral("%1:%2").arg(QString::fromLatin1(av_get_media_type_string(p->codec_type)),
            QString::fromLatin1(avcodec_get_name(p->codec_id)));
    }
    return list;
}

QStringList topLevelBoxes(const QString& path)
{
    // An unreadable file gives an empty list here, like an empty file; fragmentCount tells them
    // apart by returning -1.
    return boxTypes(path).value_or(QStringList());
}

int fragmentCount(const QString& path)
{
    const std::optional<QStringList> types = boxTypes(path);
    // In a fragmented MP4 each fragment has its own "moof" box at the top level, so an ordinary
    // MP4 gives 0.
    return types ? int(types->count(QStringLiteral("moof"))) : -1;
}

int runFfmpeg(const QStringList& arguments, const QString& output)
{
    // ffmpeg must neither wait for a key nor ask before replacing the output, since nobody answers
    // during a test run.
    QStringList all { QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
        QStringLiteral("-nostdin"), QStringLiteral("-y") };
    all << arguments << output;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral("ffmpeg"), all);
    // Also false when ffmpeg could not start; -1 thus stands for no start, a run over a minute or
    // a crash.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QImage splitFrame(QSize size, QColor left, QColor right)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, size.width() / 2, size.height()), left);
    // The right part takes the odd column: a width of 5 gives 2 columns on the left and 3 on the
    // right, with no gap.
    painter.fillRect(QRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height()), right);
    return image;
}

bool colourNear(QRgb actual, QColor expected, int tolerance)
{
    // Compares channel by channel, the tolerance included: with 10, a red of 110 passes for 100
    // and 111 does not. Alpha is ignored.
    return std::abs(qRed(actual) - expected.red()) <= tolerance
        && std::abs(qGreen(actual) - expected.green()) <= tolerance
        && std::abs(qBlue(actual) - expected.blue()) <= tolerance;
}

} // namespace tavrin::test
