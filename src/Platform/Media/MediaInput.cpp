#include "Platform/Media/MediaInput.h"

#include "Platform/Media/MediaLog.h"
#include "Support/InputFile.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
}

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace tavrin {
namespace {

// Demuxers that read a file without opening other files or URLs: QuickTime/MP4, Matroska/WebM, MPEG program
// streams (.mpg, .mpeg, .vob), MPEG transport streams (.ts, .mts, .m2ts), AVI, FLV, WAV, AIFF, MP3, ADTS AAC,
// FLAC, Ogg (sound and video), and the animated images (GIF, APNG) that are read with FFmpeg.
constexpr const char* kAllowedDemuxers[] = {
    "mov,mp4,m4a,3gp,3g2,mj2",
    "matroska,webm",
    "mpeg",
    "mpegts",
    "avi",
    "flv",
    "wav",
    "aiff",
    "mp3",
    "aac",
    "flac",
    "ogg",
    "gif",
    "apng",
};

bool isAllowed(const char* demuxerName)
{
    for (const char* name : kAllowedDemuxers) {
        if (std::strcmp(name, demuxerName) == 0)
            return true;
    }
    return false;
}

QByteArray allowListOption()
{
    return allowedContainers().join(QLatin1Char(',')).toUtf8();
}

// The name the probe weighs the file's extension by (its bytes decide; see probeContainer).
QByteArray fileUrl(const QString& path)
{
    return QByteArrayLiteral("file:") + QFile::encodeName(path);
}

MediaOptions fileOnlyOptions()
{
    MediaOptions options;
    options.set("protocol_whitelist", "file");
    return options;
}

[[noreturn]] void refuse(MediaInputError::Reason reason, const QString& path, const QString& why)
{
    throw MediaInputError(reason, QStringLiteral("%1: %2").arg(path, why));
}

// Opens what is at the path before FFmpeg touches it: a missing file, or a folder, device or pipe (which
// would block a reader), each get their own answer. FFmpeg then opens the file through the descriptor held
// here (/proc/self/fd), so it reads exactly the file checked, whatever happens to the path meanwhile.
std::unique_ptr<QFile> openLocalFile(const QString& path)
{
    if (path.isEmpty())
        refuse(MediaInputError::Reason::NotFound, path, QStringLiteral("empty path"));
    if (!QFileInfo::exists(path))
        refuse(MediaInputError::Reason::NotFound, path, QStringLiteral("no such file"));
    try {
        return InputFile::open(path, InputFile::kMediaBytes);
    } catch (const FileError& error) {
        refuse(MediaInputError::Reason::CannotOpen, path, error.message() + QLatin1Char(' ') + error.detail());
    }
}

// Probes the container from the file's first bytes and returns its demuxer, without letting any demuxer
// read the file yet.
const AVInputFormat* probeContainer(const QString& path, const QByteArray& url, const QByteArray& name)
{
    AVIOContext* io = nullptr;
    MediaOptions options = fileOnlyOptions();
    int result = avio_open2(&io, url.constData(), AVIO_FLAG_READ, nullptr, options.address());
    if (result < 0) {
        const auto reason
            = result == AVERROR(ENOENT) ? MediaInputError::Reason::NotFound : MediaInputError::Reason::CannotOpen;
        refuse(reason, path, ffmpegErrorText(result));
    }
    const AVInputFormat* format = nullptr;
    result = av_probe_input_buffer2(io, &format, name.constData(), nullptr, 0, 0);
    avio_closep(&io);
    if (result < 0 && result != AVERROR_INVALIDDATA && result != AVERROR_EOF)
        refuse(MediaInputError::Reason::Unreadable, path, ffmpegErrorText(result));
    // The bytes must name the container: at FFmpeg's lowest scores the guess rests on the file's name
    // (a text file called .mp4), or on nothing at all (an empty file).
    if (result <= AVPROBE_SCORE_RETRY || !format)
        refuse(MediaInputError::Reason::UnsupportedFormat, path, QStringLiteral("no known container"));
    return format;
}

// Whether every chunk of a PNG file lies within the file. FFmpeg 5.1's APNG reader trusts a chunk's stated
// length and can allocate up to 2 GB for a file of a few hundred bytes that claims a huge chunk.
bool pngChunksFitTheFile(QFile& file)
{
    const qint64 size = file.size();
    qint64 offset = 8; // the signature
    while (offset < size) {
        if (!file.seek(offset))
            return false;
        const QByteArray header = file.read(8);
        if (header.size() < 8)
            return false;
        const auto* bytes = reinterpret_cast<const unsigned char*>(header.constData());
        const quint32 length = quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | bytes[3];
        if (length > 0x7fffffffu || offset + 12 + qint64(length) > size)
            return false;
        offset += 12 + qint64(length);
        if (header.mid(4, 4) == "IEND")
            break;
    }
    return file.seek(0);
}

} // namespace

MediaInputError::MediaInputError(Reason reason, QString detail)
    : Error(sentence(reason), std::move(detail))
    , m_reason(reason)
{
}

QString MediaInputError::sentence(Reason reason)
{
    switch (reason) {
    case Reason::NotFound:
        return QStringLiteral("That file could not be found.");
    case Reason::CannotOpen:
        return QStringLiteral("That file could not be opened.");
    case Reason::UnsupportedFormat:
        return QStringLiteral("That file is not a supported movie or audio file.");
    case Reason::Unreadable:
        break;
    }
    return QStringLiteral("That file is damaged or could not be read.");
}

const QStringList& allowedContainers()
{
    static const QStringList names = [] {
        QStringList list;
        for (const char* name : kAllowedDemuxers)
            list << QString::fromLatin1(name);
        return list;
    }();
    return names;
}

DemuxerContext openMediaInput(const QString& path)
{
    prepareFfmpeg();
    const std::unique_ptr<QFile> file = openLocalFile(path);
    const QByteArray url = QByteArrayLiteral("file:/proc/self/fd/") + QByteArray::number(file->handle());
    const AVInputFormat* format = probeContainer(path, url, fileUrl(path));
    if (!isAllowed(format->name))
        refuse(MediaInputError::Reason::UnsupportedFormat, path,
            QStringLiteral("container \"%1\" is not allowed").arg(QString::fromUtf8(format->name)));
    if (qstrcmp(format->name, "apng") == 0 && !pngChunksFitTheFile(*file))
        refuse(MediaInputError::Reason::Unreadable, path, QStringLiteral("a PNG chunk runs past the end of the file"));

    // The probed demuxer is forced, so the file is not probed a second time; the format allow-list is
    // FFmpeg's own second check of the same rule.
    MediaOptions options = fileOnlyOptions();
    const QByteArray allowList = allowListOption();
    options.set("format_whitelist", allowList.constData());
    AVFormatContext* raw = nullptr;
    int result = avformat_open_input(&raw, url.constData(), format, options.address());
    if (result < 0) {
        const auto reason
            = result == AVERROR(ENOENT) ? MediaInputError::Reason::NotFound : MediaInputError::Reason::Unreadable;
        refuse(reason, path, ffmpegErrorText(result));
    }
    DemuxerContext input(raw);
    result = avformat_find_stream_info(input.get(), nullptr);
    if (result < 0)
        refuse(MediaInputError::Reason::Unreadable, path, ffmpegErrorText(result));
    return input;
}

} // namespace tavrin
