/*
 * Runs FFmpeg's command-line tools on a movie and turns their text output into values a test can
 * compare. One path decodes the tracks and hands back what ffmpeg printed; the other parses
 * ffprobe's comma-separated lines into a duration and longest packet per track. Each call blocks
 * until its process ends, for at most a minute.
 */
#include "MovieTimestamps.h"

#include <QProcess>

#include <algorithm>
#include <limits>

namespace tavrin::test {

QString ffmpegComplaints(const QString& path, FrameTiming timing)
{
    QStringList arguments { "-nostdin", "-v", "error", "-i", path, "-map", "0" };
    if (timing == FrameTiming::asStamped)
        arguments << "-fps_mode" << "passthrough" << "-enc_time_base" << "-1";
    arguments << "-f" << "null" << "-";
    QProcess ffmpeg;
    // ffmpeg writes its errors to stderr; merging the channels lets readAll() return them.
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
    // Also true when ffmpeg could not be started, so a missing tool never passes for an empty,
    // clean result.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("ffmpeg did not finish");
    const QString output = QString::fromUtf8(ffmpeg.readAll()).trimmed();
    return ffmpeg.exitCode() == 0 ? output : QStringLiteral("ffmpeg failed: %1").arg(output);
}

namespace {

// ffprobe's entries of one kind, a line each, their fields split at commas; empty when it failed.
std::vector<QStringList> probed(const QString& path, const QString& entries)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"), { "-v", "error", "-show_entries", entries, "-of", "csv=p=0", path });
    if (!ffprobe.waitForFinished(60000) || ffprobe.exitStatus() != QProcess::NormalExit || ffprobe.exitCode() != 0)
        return {};
    std::vector<QStringList> lines;
    for (const QString& line : QString::fromUtf8(ffprobe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        lines.push_back(line.trimmed().split(','));
    return lines;
}

} // namespace

std::vector<TrackLength> trackLengths(const QString& path)
{
    std::vector<TrackLength> tracks;
    for (const QStringList& stream : probed(path, QStringLiteral("stream=index,duration")))
        if (stream.size() >= 2)
            tracks.push_back({ stream[1].toDouble(), 0 });
    // The first field picks the track: "1,0.021" raises tracks[1].longestPacket to 0.021 if it was
    // less. A duration that is not a number reads as 0 and changes nothing.
    for (const QStringList& packet : probed(path, QStringLiteral("packet=stream_index,duration_time"))) {
        const qsizetype index = packet.value(0).toInt();
        if (packet.size() >= 2 && index < qsizetype(tracks.size()))
            tracks[size_t(index)].longestPacket = std::max(tracks[size_t(index)].longestPacket, packet[1].toDouble());
    }
    return tracks;
}

// Times 0, 0.04, 0.03 give -0.01: a step backwards shows as a negative result.
double smallestStep(const std::vector<double>& times)
{
    double smallest = std::numeric_limits<double>::infinity();
    for (size_t i = 1; i < times.size(); ++i)
        smallest = std::min(smallest, times[i] - times[i - 1]);
    return smallest;
}

} // namespace tavrin::test
