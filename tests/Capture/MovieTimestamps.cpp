#include "MovieTimestamps.h"

#include <QProcess>

#include <limits>

namespace tavrin::test {

QString ffmpegComplaints(const QString& path)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"), { "-nostdin", "-v", "error", "-i", path, "-f", "null", "-" });
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("ffmpeg did not finish");
    const QString output = QString::fromUtf8(ffmpeg.readAll()).trimmed();
    return ffmpeg.exitCode() == 0 ? output : QStringLiteral("ffmpeg failed: %1").arg(output);
}

double smallestStep(const std::vector<double>& times)
{
    double smallest = std::numeric_limits<double>::infinity();
    for (size_t i = 1; i < times.size(); ++i)
        smallest = std::min(smallest, times[i] - times[i - 1]);
    return smallest;
}

} // namespace tavrin::test
