/*
 * Writes encoded packets into an MP4 under a temporary name and moves the file to its destination
 * only once it is complete. The constructor claims the temporary file and opens it; then
 * addStream() is called per encoder, start() writes the header, write() takes packets from several
 * threads, and finish() writes the trailer, closes and renames. A mutex serialises writing and
 * closing, and the first write error is remembered, so later calls fail with it too. Unless
 * finish() succeeds, the temporary file is removed.
 */
#include "Export/ExportMuxer.h"

#include "Composition/ExportFailure.h"
#include "Export/PartialFile.h"
#include "Platform/Media/MediaLog.h"
#include "Support/Log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tavrin {

ExportMuxer::ExportMuxer(ExportDestination destination)
    : m_target(std::move(destination))
    , m_destination(QFileInfo(m_target.path()).absoluteFilePath())
{
    prepareFfmpeg();
    // Checked before the temporary file exists, so this failure has nothing to clean up.
    if (QFileInfo(m_destination).isDir())
        throw ExportFailure::writerSetup(QStringLiteral("“%1” is a folder.").arg(QFileInfo(m_destination).fileName()));
    QString reason;
    m_temporary = PartialFile::create(m_destination, &reason);
    if (m_temporary.isEmpty())
        throw ExportFailure::unwritableFolder(m_destination, reason);

    AVFormatContext* raw = nullptr;
    const int allocated = avformat_alloc_output_context2(&raw, nullptr, "mp4", nullptr);
    m_context.reset(raw);
    if (allocated < 0 || !m_context) {
        // A constructor that throws never gets its destructor run, so each failure from here on
        // has to discard the temporary file itself.
        discard();
        throw ExportFailure::writerSetup(QStringLiteral("no MP4 writer"), ffmpegErrorText(allocated));
    }
    // The file protocol is named explicitly, so nothing in the path can pick another protocol.
    const QByteArray url = QByteArrayLiteral("file:") + QFile::encodeName(m_temporary);
    MediaOptions options;
    options.set("protocol_whitelist", "file");
    // The muxer reopens the file by this name to move its index to the front.
    m_context->url = av_strdup(url.constData());
    if (!m_context->url) {
        discard();
        throw std::bad_alloc();
    }
    const int opened = avio_open2(&m_context->pb, url.constData(), AVIO_FLAG_WRITE, nullptr, options.address());
    if (opened < 0) {
        const QString text = ffmpegErrorText(opened);
        discard();
        throw ExportFailure::writerSetup(text, m_temporary);
    }
}

ExportMuxer::~ExportMuxer()
{
    if (!m_finished)
        discard();
}

int ExportMuxer::addStream(const AVCodecContext& encoder)
{
    AVStream* stream = avformat_new_stream(m_context.get(), nullptr);
    if (!stream)
        throw std::bad_alloc();
    const int copied = avcodec_parameters_from_context(stream->codecpar, &encoder);
    if (copied < 0)
        throw ExportFailure::writerSetup(QStringLiteral("unsupported settings"), ffmpegErrorText(copied));
    // Only a proposal: avformat_write_header() may choose another time base, which is why write()
    // converts every packet.
    stream->time_base = encoder.time_base;
    // Without this the MP4 muxer labels HEVC as hev1, which some players refuse.
    if (encoder.codec_id == AV_CODEC_ID_HEVC)
        stream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
    if (encoder.codec_type == AVMEDIA_TYPE_VIDEO)
        stream->avg_frame_rate = encoder.framerate;
    return stream->index;
}

void ExportMuxer::start()
{
    MediaOptions options;
    // Moves the index in front of the media data when the trailer is written, so playback can
    // begin before the whole file has been loaded.
    options.set("movflags", "+faststart");
    const int written = avformat_write_header(m_context.get(), options.address());
    if (written < 0)
        throw ExportFailure::writerSetup(ffmpegErrorText(written), QStringLiteral("writing the header"));
}

void ExportMuxer::write(AVPacket& packet, int stream, AVRational encoderTimeBase)
{
    const std::lock_guard lock(m_mutex);
    if (m_failure == 0) {
        packet.stream_index = stream;
        // Converts from encoder ticks to stream ticks: timestamp 30 at 1/60 becomes 7680 in a
        // stream of 1/15360, both half a second.
        av_packet_rescale_ts(&packet, encoderTimeBase, m_context->streams[stream]->time_base);
        // Takes the packet's data whether it succeeds or not.
        const int written = av_interleaved_write_frame(m_context.get(), &packet);
        if (written < 0)
            m_failure = written;
    }
    // Packets skipped after a failure are emptied as well, so the caller can reuse the same packet
    // in each case.
    av_packet_unref(&packet);
    if (m_failure != 0)
        throw ExportFailure::writeFailed(ffmpegErrorText(m_failure), QStringLiteral("writing %1").arg(m_temporary));
}

// Call this once all writers are done: it frees the context that write() uses.
void ExportMuxer::finish()
{
    const std::lock_guard lock(m_mutex);
    int result = m_failure;
    if (result == 0)
        result = av_write_trailer(m_context.get());
    // Closing flushes buffered data and can itself fail, for instance on a full disk, so its
    // result counts like a write error.
    if (result >= 0)
        result = avio_closep(&m_context->pb);
    if (result < 0) {
        m_failure = result;
        const QString text = ffmpegErrorText(result);
        m_context.reset();
        QFile::remove(m_temporary);
        PartialFile::release(m_temporary);
        throw ExportFailure::writeFailed(text, QStringLiteral("finishing %1").arg(m_temporary));
    }
    // The file is closed and complete before it is moved, so the destination never shows a
    // half-written export.
    m_context.reset();
    QString text;
    const QString placed = PartialFile::moveIntoPlace(m_temporary, m_destination, m_target.replaces(), &text);
    if (placed.isEmpty()) {
        QFile::remove(m_temporary);
        PartialFile::release(m_temporary);
        throw ExportFailure::writeFailed(text, QStringLiteral("renaming %1 to %2").arg(m_temporary, m_destination));
    }
    PartialFile::release(m_temporary);
    m_target.setPlaced(placed);
    // Set last, so after any failure above the destructor still runs discard().
    m_finished = true;
}

void ExportMuxer::discard()
{
    const std::lock_guard lock(m_mutex);
    if (m_finished)
        return;
    m_context.reset();
    if (!m_temporary.isEmpty() && QFile::exists(m_temporary) && !QFile::remove(m_temporary))
        qCWarning(log::exporter) << "could not delete" << m_temporary;
    PartialFile::release(m_temporary);
    // With the name cleared, a second call finds no file to delete.
    m_temporary.clear();
}

} // namespace tavrin
