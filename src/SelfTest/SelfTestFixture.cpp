#include "SelfTest/SelfTestFixture.h"

#include "SelfTest/SelfTest.h"
#include "Platform/Media/SyntheticMovie.h"

#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>

namespace tavrin::SelfTest {

namespace {

struct Disc {
    QPointF centre;
    QColor colour;
};

// The click targets, in the order they are painted.
const std::array<Disc, 3>& targets()
{
    static const std::array<Disc, 3> discs { {
        { { 320, 260 }, QColor::fromRgbF(0.2f, 0.4f, 0.9f) },
        { { 1240, 720 }, QColor::fromRgbF(0.4f, 0.4f, 0.7333333333333334f) },
        { { 800, 500 }, QColor::fromRgbF(0.6f, 0.4f, 0.5666666666666667f) },
    } };
    return discs;
}

constexpr double discDiameter = 68;

struct Keyframe {
    double t, x, y;
};

// The pointer's path in display points: from the lower middle to the first target, on to the second, then
// to the third, resting on each.
constexpr std::array<Keyframe, 7> pointerPath { {
    { 0, 390, 450 },
    { 0.9, 160, 130 },
    { 1.9, 160, 130 },
    { 2.5, 620, 360 },
    { 3.9, 620, 360 },
    { 4.6, 400, 250 },
    { 6, 400, 250 },
} };

QPointF pointerAt(double t)
{
    // lo = how many keyframes lie at or before t.
    const auto after = std::upper_bound(
        pointerPath.begin(), pointerPath.end(), t, [](double time, const Keyframe& k) { return time < k.t; });
    const int lo = int(after - pointerPath.begin());
    const Keyframe& prev = pointerPath[size_t(std::max(lo, 1) - 1)];
    const Keyframe& next = pointerPath[size_t(std::min(lo, 6))];
    const double span = next.t - prev.t;
    const double f = span > 0.000001 ? std::clamp((t - prev.t) / span, 0.0, 1.0) : 1.0;
    const double eased = f * f * (3 - 2 * f);
    return { prev.x + (next.x - prev.x) * eased, prev.y + (next.y - prev.y) * eased };
}

void writeMovie(SyntheticMovie& movie, const QString& path, const QString& failure, bool withDetail)
{
    try {
        movie.write(path);
    } catch (const Error& error) {
        throw TestFailure(withDetail ? failure + error.message() : failure, error.detail());
    }
}

} // namespace

double squareCentreX(double time, int width)
{
    return (0.2 + 0.6 * (0.5 + 0.5 * std::sin(1.4 * time))) * width;
}

namespace {

// Everything of the scene under the moving square: background, grid and targets.
void drawBackdrop(QPainter& painter, int width, int height)
{
    painter.fillRect(QRectF(0, 0, width, height), QColor::fromRgbF(0.96f, 0.96f, 0.97f));

    // One-pixel lines through pixel centres, stroked as one path so crossings are not painted twice.
    QPainterPath grid;
    for (int x = 0; x <= width; x += 40) {
        grid.moveTo(x + 0.5, 0);
        grid.lineTo(x + 0.5, height);
    }
    for (int y = 0; y <= height; y += 40) {
        grid.moveTo(0, y + 0.5);
        grid.lineTo(width, y + 0.5);
    }
    QPen gridPen(QColor::fromRgbF(0.82f, 0.83f, 0.86f), 1);
    gridPen.setCapStyle(Qt::FlatCap);
    painter.strokePath(grid, gridPen);

    painter.setPen(Qt::NoPen);
    for (const Disc& disc : targets()) {
        painter.setBrush(disc.colour);
        painter.drawEllipse(disc.centre, discDiameter / 2, discDiameter / 2);
    }
}

void drawSquare(QPainter& painter, double time, int width)
{
    const double centreX = squareCentreX(time, width);
    painter.fillRect(
        QRectF(centreX - squareSide / 2, squareTop, squareSide, squareSide), QColor::fromRgbF(0.95f, 0.35f, 0.2f));
}

} // namespace

void draw(QPainter& painter, double time, int width, int height)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    drawBackdrop(painter, width, height);
    drawSquare(painter, time, width);
    painter.restore();
}

void makeSyntheticCapture(const QString& path)
{
    SyntheticMovie movie;
    movie.size = QSize(sceneWidth, sceneHeight);
    movie.frameRate = { 60, 1 };
    movie.frameCount = 360;
    movie.keyFrameInterval = 30;
    // Only the square moves: the rest is painted once, and each frame paints the square over a copy of it,
    // which gives the same pixels as draw() at a fraction of the cost.
    QImage backdrop(sceneWidth, sceneHeight, QImage::Format_RGB32);
    {
        QPainter painter(&backdrop);
        painter.setRenderHint(QPainter::Antialiasing);
        drawBackdrop(painter, sceneWidth, sceneHeight);
    }
    movie.paintFrame = [backdrop](int index) {
        QImage image = backdrop.copy();
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        drawSquare(painter, index / 60.0, sceneWidth);
        return image;
    };
    writeMovie(movie, path, QStringLiteral("synthetic capture failed: "), true);
}

void makeSyntheticCamera(const QString& path)
{
    const QSize size(1280, 720);
    QImage picture(size, QImage::Format_RGB32);
    {
        QPainter painter(&picture);
        QLinearGradient gradient(QPointF(0, 0), QPointF(size.width(), 0));
        gradient.setColorAt(0, QColor::fromRgbF(0.24f, 0, 0.24f));
        gradient.setColorAt(1, QColor::fromRgbF(1, 0, 1));
        painter.fillRect(picture.rect(), gradient);
    }
    SyntheticMovie movie;
    movie.size = size;
    movie.frameRate = { 30, 1 };
    movie.frameCount = 172;
    movie.keyFrameInterval = 30;
    movie.paintFrame = [picture](int) { return picture; };
    writeMovie(movie, path, QStringLiteral("synthetic camera failed"), false);
}

CursorTimeline makeSyntheticTimeline()
{
    CursorTimeline timeline;
    std::vector<CursorEvent>& events = timeline.events.edit();

    // The time grows by the double nearest 1/60 until it passes 6: 361 samples, the last just below 6.
    const double step = 1.0 / 60;
    for (double t = 0; t <= fixtureDuration; t += step) {
        const QPointF p = pointerAt(t);
        events.push_back({ t, p.x(), p.y(), CursorEventKind::move });
    }
    const auto click = [&](double t, double x, double y) {
        events.push_back({ t, x, y, CursorEventKind::leftDown });
        events.push_back({ t + 0.08, x, y, CursorEventKind::leftUp });
    };
    click(1.0, 160, 130);
    click(1.45, 160, 130);
    click(2.8, 620, 360);
    click(3.2, 620, 360);
    for (int k = 0; 3.3 + 0.09 * k < 3.8; ++k)
        events.push_back({ 3.3 + 0.09 * k, 620, 360, CursorEventKind::key });
    click(5.0, 400, 250);
    std::stable_sort(
        events.begin(), events.end(), [](const CursorEvent& a, const CursorEvent& b) { return a.t < b.t; });

    timeline.originSamples.push_back({ 0, QRectF(0, 0, 800, 500) });
    return timeline;
}

RecordingProject makeFixture(const QString& folder)
{
    RecordingProject project;
    project.url = QDir(folder).filePath(QStringLiteral("Synthetic.tavrin"));
    // The workspace exists already; an interrupted run renames it away, and the bundle must not bring it back.
    if (!QDir().mkdir(project.url))
        throw FileError(QStringLiteral("Could not create the fixture bundle."), project.url);

    makeSyntheticCapture(project.path(RecordingProject::captureFile));
    makeSyntheticCamera(project.path(RecordingProject::cameraFile));

    CaptureMetadata& metadata = project.metadata;
    // Whole seconds, as project.json stores dates, so the bundle reads back equal.
    metadata.createdAt = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    metadata.duration = fixtureDuration;
    metadata.pixelSize = QSizeF(sceneWidth, sceneHeight);
    metadata.pointSize = QSizeF(800, 500);
    metadata.scale = 2;
    metadata.frameRate = 60;
    metadata.target = CaptureTarget::Display { 1 };
    metadata.hasSystemAudio = false;
    metadata.hasMicrophone = false;
    metadata.hasCamera = true;
    metadata.cameraOffset = 0.25;
    metadata.hasClickEvents = true;
    metadata.importedFrom = std::nullopt;

    project.timeline = makeSyntheticTimeline();
    project.render = RenderSettings::defaultSettings();
    project.edits = EditState::initial(fixtureDuration);
    project.save();
    return project;
}

} // namespace tavrin::SelfTest
