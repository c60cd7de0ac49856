/*
 * Builds a recording project by painting instead of capturing: one table of pointer keyframes and
 * one of clicks give the event timeline, while the dashboard scene gives the pixels for the same
 * seconds. make() clears the target folder, has the movie writer pull frames through a callback
 * that ends in drawFrame() or the caller's own drawing function, and saves the project last.
 * still() goes through drawFrame() too, so a still and a movie frame of one time look alike.
 * Nothing mutable is shared between calls.
 */
#include "Tours/DemoRecording.h"

#include "Platform/Media/SyntheticMovie.h"
#include "Project/CaptureMetadata.h"
#include "Project/EditState.h"
#include "Project/RenderSettings.h"
#include "Tours/DemoDashboardScene.h"
#include "Tours/TourError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <array>

namespace tavrin {

DemoCancelled::DemoCancelled()
    : Error(QStringLiteral("The demo recording was stopped."))
{
}

namespace DemoRecording {
namespace {

// 72 dots per inch, so that a font's point size is its size in the scene's units.
constexpr int kDotsPerMeterAt72Dpi = 2835;
const QColor kBackground = QColor::fromRgbF(0.965f, 0.969f, 0.984f);

// A scripted pointer position: t in seconds, x and y in scene points, not pixels. The click table
// uses the same type.
struct Keyframe {
    double t;
    double x;
    double y;
};
// Times must ascend, because movedTo() searches them by bisection. Two neighbours at one position
// make the pointer rest, as from 4.5 to 6.2 s around the click at 4.60 s.
constexpr std::array<Keyframe, 10> kKeyframes { {
    { 0.0, 640, 560 },
    { 1.2, 1005, 46 },
    { 2.0, 1005, 46 },
    { 2.3, 1005, 150 },
    { 3.2, 788, 318 },
    { 3.9, 900, 300 },
    { 4.5, 1178, 46 },
    { 6.2, 1178, 46 },
    { 6.9, 460, 46 },
    { 9.0, 460, 46 },
} };

// Where a click presses: the range button, a menu item, the chart, the export button, the search field.
constexpr std::array<Keyframe, 5> kClicks { {
    { 1.40, 1005, 46 },
    { 2.10, 1005, 118 },
    { 3.30, 788, 318 },
    { 4.60, 1178, 46 },
    { 6.95, 460, 46 },
} };
constexpr double kClickLength = 0.09;
// The last key falls at 7 + 8 × 0.13 = 8.04 s, inside the nine seconds.
constexpr int kTypedKeys = 9; // "Northwind"
constexpr double kFirstKey = 7;
constexpr double kKeyInterval = 0.13;

CursorEvent movedTo(double t)
{
    // Finds the first keyframe strictly later than t, so its predecessor starts the current
    // segment.
    const auto later = std::upper_bound(
        kKeyframes.begin(), kKeyframes.end(), t, [](double time, const Keyframe& key) { return time < key.t; });
    const int reached = int(later - kKeyframes.begin());
    // The clamped indices make both ends the first keyframe before the script and the last one
    // from 9 s on. The time difference is then zero, the division is skipped and g stays 1.
    const Keyframe& from = kKeyframes[size_t(std::max(reached, 1) - 1)];
    const Keyframe& to = kKeyframes[size_t(std::min(reached, int(kKeyframes.size()) - 1))];
    double g = 1;
    if (to.t - from.t > 1e-6)
        g = std::clamp((t - from.t) / (to.t - from.t), 0.0, 1.0);
    // Eases with zero speed at both ends: at 0.3 s, g is 0.25 and s is 0.15625, so x has gone from
    // 640 to about 697.
    const double s = g * g * (3 - 2 * g);
    return { t, from.x + (to.x - from.x) * s, from.y + (to.y - from.y) * s, CursorEventKind::move };
}

void removeWhateverIsAt(const QString& path)
{
    const QFileInfo info(path);
    // The link test comes first because exists() and isDir() look at a link's target: a link to a
    // folder would otherwise reach the recursive removal, and a dangling one would be missed.
    if (info.isSymLink() || (info.exists() && !info.isDir()))
        QFile::remove(path);
    else if (info.isDir())
        QDir(path).removeRecursively();
}

CaptureMetadata demoMetadata()
{
    CaptureMetadata metadata;
    metadata.createdAt = QDateTime::currentDateTimeUtc();
    metadata.duration = duration;
    metadata.pixelSize = QSizeF(pixelSize);
    metadata.pointSize = QSizeF(pointSize);
    metadata.scale = 2;
    metadata.frameRate = frameRate;
    metadata.target = CaptureTarget::Display { 1 };
    metadata.hasClickEvents = true;
    return metadata;
}

} // namespace

bool drawFrame(QImage& image, double seconds)
{
    if (image.size() != pixelSize)
        return false;
    image.setDotsPerMeterX(kDotsPerMeterAt72Dpi);
    image.setDotsPerMeterY(kDotsPerMeterAt72Dpi);
    QPainter painter;
    if (!painter.begin(&image))
        return false;
    // Maps scene points to pixels, 2560 / 1280 = 2 on both axes; demoMetadata() states the same
    // factor as its scale.
    painter.scale(double(pixelSize.width()) / pointSize.width(), double(pixelSize.height()) / pointSize.height());
    painter.fillRect(QRectF(QPointF(0, 0), QSizeF(pointSize)), kBackground);
    DemoDashboardScene(painter, seconds).draw();
    return painter.end();
}

QImage still(double seconds)
{
    QImage image(pixelSize, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull() || !drawFrame(image, seconds))
        return {};
    return image;
}

CursorTimeline timeline()
{
    CursorTimeline timeline;
    std::vector<CursorEvent>& events = timeline.events.edit();
    // The sum of 1/60 added 540 times lies just above 9, so this takes 540 samples, the last near 8.983 s.
    for (double t = 0; t <= duration; t += 1.0 / 60)
        events.push_back(movedTo(t));
    for (const Keyframe& click : kClicks) {
        events.push_back({ click.t, click.x, click.y, CursorEventKind::leftDown });
        events.push_back({ click.t + kClickLength, click.x, click.y, CursorEventKind::leftUp });
    }
    for (int i = 0; i < kTypedKeys; ++i)
        events.push_back({ kFirstKey + kKeyInterval * i, 460, 46, CursorEventKind::key });
    // The three groups were appended one after another but overlap in time: the first key at 7.00
    // s belongs between the last click's press at 6.95 s and its release at 7.04 s.
    std::stable_sort(events.begin(), events.end(), [](const CursorEvent& a, const CursorEvent& b) { return a.t < b.t; });
    timeline.originSamples.push_back({ 0, QRectF(QPointF(0, 0), QSizeF(pointSize)) });
    return timeline;
}

RecordingProject make(const QString& folder, const Options& options)
{
    removeWhateverIsAt(folder);
    if (!QDir().mkpath(folder))
        throw FileError(QStringLiteral("Could not create the folder “%1”.").arg(QFileInfo(folder).fileName()), folder);

    RecordingProject project;
    project.url = QFileInfo(folder).absoluteFilePath();

    // One image for every frame: the movie converts it straight from its pixels, so it is never copied.
    QImage frame(pixelSize, QImage::Format_ARGB32_Premultiplied);
    SyntheticMovie movie;
    movie.size = pixelSize;
    movie.frameRate = AVRational { frameRate, 1 };
    movie.frameCount = frameCount;
    movie.preset = options.preset;
    movie.paintFrame = [&](int index) {
        if (options.stopRequested && options.stopRequested())
            throw DemoCancelled();
        const double seconds = double(index) / frameRate;
        if (frame.isNull() || !(options.draw ? options.draw(frame, seconds) : drawFrame(frame, seconds)))
            throw TourError(QStringLiteral("could not draw frame %1 of the demo recording").arg(index));
        // The returned image shares its pixels with frame; if it were still held at the next
        // painting, Qt would detach and copy some 16 MB.
        return frame;
    };
    movie.write(project.path(RecordingProject::captureFile));

    project.metadata = demoMetadata();
    project.timeline = timeline();
    project.render = RenderSettings::defaultSettings();
    project.edits = EditState::initial(duration);
    // Reached only after the movie is written: an exception from a frame or the encoder leaves the
    // new folder in place without the project's own files.
    project.save();
    return project;
}

} // namespace DemoRecording
} // namespace tavrin
