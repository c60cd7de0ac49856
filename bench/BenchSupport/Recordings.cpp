/*
 * Paints desktop pictures and sets up project folders around generated movies. The two functions
 * are independent of each other.
 */
#include "Recordings.h"

#include "BenchSupport/LongProjects.h"

#include <QDir>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace tavrin::bench {

QImage desktopFrame(int index)
{
    const QSize size(1920, 1080);
    QImage image(size, QImage::Format_RGB32);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(245, 246, 250));
    gradient.setColorAt(1, QColor(200, 210, 230));
    QPainter painter(&image);
    painter.fillRect(image.rect(), gradient);
    painter.fillRect(0, 0, 380, 1080, QColor(232, 234, 240));
    const int scroll = (index * 6) % 36;
    // The width depends on y plus the total scroll, so a line keeps its width as it moves up: 720
    // pixels at y 60 in frame 0 and at y 54 in frame 1.
    for (int y = 60 - scroll; y < 1040; y += 36)
        painter.fillRect(440, y, 300 + ((y + index * 6) * 7) % 900, 14, QColor(60 + std::abs(y) % 90, 70, 110));
    return image;
}

RecordingProject syntheticRecording(const QString& url, const SyntheticMovie& movie)
{
    const int frameRate = int(std::lround(av_q2d(movie.frameRate)));
    // The length uses the exact rate, the metadata the rounded one: 300 frames at 30000/1001 last
    // 10.01 s and are listed as 30 fps.
    RecordingProject project
        = recordingProject(url, double(movie.frameCount) / av_q2d(movie.frameRate), movie.size, frameRate);
    project.metadata.hasSystemAudio = !movie.tones.empty();
    // The folder has to exist before the movie is written into it.
    QDir().mkpath(url);
    movie.write(project.path(RecordingProject::captureFile));
    return project;
}

} // namespace tavrin::bench
