/*
 * Makes the small movies and sound files that checks use as input, and reads pictures and pixels
 * back from results. The two mux functions open one stream per file and hand the list to a shared
 * writer, which copies packets unchanged apart from their timing and stream data. That writer
 * builds the movie under a temporary name and renames it at the end, so a run that fails midway
 * leaves an existing destination alone. Failures surface as exceptions, so callers get no status
 * to test.
 */
#include "SelfTest/SelfTestMedia.h"

#include "SelfTest/SelfTest.h"
#include "Platform/Media/MediaInput.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/Media/MovieConverter.h"
#include "Platform/Media/SyntheticMovie.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QUuid>

#include <cmath>
#include <limits>
#include <vector>

namespace tavrin::SelfTest {

void writeSplitVideo(const QString& path, QSizeF size, double rotation)
{
    const QSize whole(int(size.width()), int(size.height()));
    SyntheticMovie movie;
    movie.size = whole;
    movie.frameCount = 15;
    movie.frameRate = AVRational { 30, 1 };
    movie.rotation = rotation;
    movie.paintFrame = [whole](int) {
        QImage frame(whole, QImage::Format_RGB32);
        frame.fill(Qt::blue);
        // The temporary painter is destroyed at the end of this statement, so painting has
        // finished before the frame is returned.
        QPainter(&frame).fillRect(QRect(0, 0, whole.width() / 2, whole.height()), Qt::red);
        return frame;
    };
    movie.write(path);
}

QString speak(const QString& text, const QString& path)
{
    // The file's type follows its name: RIFF WAVE for ".wav", AIFF otherwise.
    const bool wave = QFileInfo(path).suffix().compare(QLatin1String("wav"), Qt::CaseInsensitive) == 0;
    QProcess festival;
    festival.start(QStringLiteral("text2wave"),
        { QStringLiteral("-eval"), QStringLiteral("(voice_cmu_us_slt_arctic_hts)"), QStringLiteral("-otype"),
            wave ? QStringLiteral("riff") : QStringLiteral("aiff"), QStringLiteral("-o"), path });
    if (!festival.waitForStarted())
        throw Error(QStringLiteral("Could not run text2wave."), festival.errorString());
    // The text goes in through standard input. Closing the channel gives text2wave its end of
    // file; without that, the unlimited wait below could last forever.
    festival.write(text.toUtf8() + '\n');
    festival.closeWriteChannel();
    festival.waitForFinished(-1);
    // A clean exit is not enough: the output file must exist too.
    if (festival.exitStatus() != QProcess::NormalExit || festival.exitCode() != 0 || !QFileInfo(path).isFile())
        fail(QStringLiteral("say failed for ") + QFileInfo(path).fileName());
    return path;
}

namespace {

// One input of the mux: its opened file and the stream taken from it.
struct MuxInput {
    DemuxerContext file;
    // Points into the context held by file, so it is valid only as long as that is. The copy below
    // belongs to the output movie instead and is set by writeMux.
    const AVStream* stream = nullptr;
    AVStream* copy = nullptr;
    double offset = 0; // seconds its packets move later in the movie
};

MuxInput openStream(const QString& path, AVMediaType kind, const char* missing)
{
    MuxInput input { openMediaInput(path), nullptr, nullptr, 0 };
    for (unsigned i = 0; i < input.file->nb_streams && !input.stream; ++i) {
        const AVStream* stream = input.file->streams[i];
        // Cover art shows up in libavformat as a video stream, so attached pictures are passed
        // over to find the real one.
        if (stream->codecpar->codec_type == kind && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            input.stream = stream;
    }
    if (!input.stream)
        fail(QLatin1String(missing));
    return input;
}

void checkMux(int result, const char* what)
{
    // FFmpeg calls report errors as negative values; zero and above count as success.
    if (result < 0)
        fail(QStringLiteral("mux: %1 failed").arg(QLatin1String(what)));
}

} // namespace

namespace {

// Writes the inputs' streams, in order, into one QuickTime movie without re-encoding: each packet moved later
// by its input's offset, sound at or past `soundLimit` seconds into its file left out. The movie is written
// as "mux-<UUID>.mov" in root and renamed over destination.
void writeMux(std::vector<MuxInput>& inputs, double soundLimit, const QString& destination, const QString& root)
{
    const QString intermediate = QDir(root).filePath(
        QStringLiteral("mux-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".mov"));
    const QByteArray name = QFile::encodeName(intermediate);
    AVFormatContext* raw = nullptr;
    checkMux(avformat_alloc_output_context2(&raw, nullptr, "mov", name.constData()), "creating the movie");
    // Takes ownership at once, so an exception in a later step still frees the context.
    const MuxerContext output(raw);
    for (MuxInput& input : inputs) {
        input.copy = avformat_new_stream(output.get(), nullptr);
        if (!input.copy)
            throw std::bad_alloc();
        checkMux(avcodec_parameters_copy(input.copy->codecpar, input.stream->codecpar), "describing a stream");
        // The tag belongs to the source container and may not suit QuickTime; zero lets the muxer
        // choose its own.
        input.copy->codecpar->codec_tag = 0;
        // Only a request: writing the header may change the time base, which is why the shift and
        // the packet times are worked out after that call.
        input.copy->time_base = input.stream->time_base;
    }
    checkMux(avio_open(&output->pb, name.constData(), AVIO_FLAG_WRITE), "creating the file");
    checkMux(avformat_write_header(output.get(), nullptr), "writing the header");
    const PacketHandle packet = makePacket();
    for (MuxInput& input : inputs) {
        const bool isSound = input.stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
        const std::int64_t first = input.stream->start_time == AV_NOPTS_VALUE ? 0 : input.stream->start_time;
        // The offset goes through whole microseconds into output units: 1.5 s becomes 1500000,
        // then 72000 in a 1/48000 time base.
        const std::int64_t shift = av_rescale_q(
            std::llround(input.offset * AV_TIME_BASE), AV_TIME_BASE_Q, input.copy->time_base);
        while (av_read_frame(input.file.get(), packet.get()) >= 0) {
            const bool ours = packet->stream_index == input.stream->index;
            // Measured from the stream's own start, in source units and before the offset is
            // added. With a limit of 0.5 s at 48 kHz, a packet 24000 ticks in is dropped, while
            // one at 23000 is kept whole. Packets without a timestamp are kept.
            const bool late = isSound && packet->pts != AV_NOPTS_VALUE
                && double(packet->pts - first) * av_q2d(input.stream->time_base) >= soundLimit;
            if (ours && !late) {
                // Rescaling comes first because the shift is already in the output's time base.
                av_packet_rescale_ts(packet.get(), input.stream->time_base, input.copy->time_base);
                // A missing timestamp is a special marker value and must not be shifted. Both
                // times move by the same amount, which keeps decoding and display order.
                if (packet->pts != AV_NOPTS_VALUE)
                    packet->pts += shift;
                if (packet->dts != AV_NOPTS_VALUE)
                    packet->dts += shift;
                packet->stream_index = input.copy->index;
                // The byte position refers to the source file, so it is marked unknown for the new
                // one.
                packet->pos = -1;
                checkMux(av_interleaved_write_frame(output.get(), packet.get()), "writing");
            }
            // Releases packets that were skipped; after a write the packet is already blank and
            // this does nothing.
            av_packet_unref(packet.get());
        }
    }
    // A QuickTime file cannot be read without its index, so this must succeed before the rename.
    checkMux(av_write_trailer(output.get()), "writing the index");
    // QFile::rename does not overwrite. The result is ignored because the destination may not
    // exist yet; a file that could not be removed makes the rename fail.
    QFile::remove(destination);
    if (!QFile::rename(intermediate, destination))
        fail(QStringLiteral("mux: could not move the movie to ") + QFileInfo(destination).fileName());
}

} // namespace

void mux(const QString& video, const QStringList& audio, const QString& destination, const QString& root)
{
    const double videoLength = MediaProbe::of(video).duration;
    std::vector<MuxInput> inputs;
    inputs.push_back(openStream(video, AVMEDIA_TYPE_VIDEO, "no video to mux"));
    for (const QString& sound : audio)
        inputs.push_back(openStream(sound, AVMEDIA_TYPE_AUDIO, "no audio to mux"));
    // Sound that would start after the picture has ended is left out.
    writeMux(inputs, videoLength, destination, root);
}

void muxSounds(const std::vector<PlacedSound>& sounds, const QString& destination, const QString& root)
{
    std::vector<MuxInput> inputs;
    for (const PlacedSound& sound : sounds) {
        inputs.push_back(openStream(sound.file, AVMEDIA_TYPE_AUDIO, "no audio to mux"));
        inputs.back().offset = sound.offset;
    }
    // An infinite limit means no sound counts as late, since there is no picture to end first.
    writeMux(inputs, std::numeric_limits<double>::infinity(), destination, root);
}

QImage compositionFrame(const CutComposition& composition, double time)
{
    const MediaTicks at = ticksFromSeconds(time);
    for (const CompositionSegment& segment : composition.video) {
        // The end is exclusive, so at a cut the clip that starts there supplies the picture.
        if (at < segment.outputStart || at >= segment.outputEnd())
            continue;
        const MediaTicks offset = at - segment.outputStart;
        // For a clip placed at 2 s that starts 5 s into its file and plays at speed 2, output time
        // 3 s reads the file at 5 + 1 × 2 = 7 s.
        const double sourceTime = secondsFromTicks(segment.sourceStart) + secondsFromTicks(offset) * segment.speed();
        return MovieConverter::pictureAt(segment.file, sourceTime, false);
    }
    return {};
}

QString Rgb::text() const
{
    return QStringLiteral("(%1, %2, %3)").arg(r).arg(g).arg(b);
}

Rgb pixel(const QImage& image, int x, int y)
{
    // A null image has no valid position, so a missing picture reads as black here; a check for
    // black cannot tell the two apart.
    if (!image.valid(x, y))
        return {};
    const QColor colour = image.pixelColor(x, y).toRgb();
    return { colour.red(), colour.green(), colour.blue() };
}

} // namespace tavrin::SelfTest
