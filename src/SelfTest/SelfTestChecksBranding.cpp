// The branding check: the logo's place, size and shape, the watermark patterns staying on the recording, and
// settings stored without branding.
#include "SelfTest/SelfTest.h"
#include "SelfTest/SelfTestChecks.h"

#include "Render/StillRenderer.h"

#include <QDir>
#include <QImageWriter>
#include <QSaveFile>

#include <cmath>

namespace tavrin::SelfTest {

namespace {

using Pixel = std::array<std::uint8_t, 4>; // blue, green, red, alpha

// Pixels come as blue, green, red, alpha, so index 1 is green. The test logo's fill of red 0,
// green 0.85 and blue 0.1 is about 0, 217 and 26 in bytes, well within these limits, while white
// or grey fails on red and blue.
bool isGreen(const Pixel& p)
{
    return p[1] > 150 && p[2] <= 109 && p[0] <= 109;
}

// The smallest rectangle in pixel units holding every green pixel.
std::optional<QRect> greenBounds(const StillRenderer::Frame& frame)
{
    // The minimums start past the frame and the maximums before it, so the first green pixel sets
    // all four. With no green pixel maxX stays at -1, which is how an empty result is told apart.
    int minX = frame.width, minY = frame.height, maxX = -1, maxY = -1;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            if (!isGreen(frame.pixel(x, y)))
                continue;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    if (maxX < 0)
        return std::nullopt;
    // A QRect built from two points includes both: columns 10 to 19 give a width of 10. So x() +
    // width() is one past the last green column, which the margin test in checkBranding counts on.
    return QRect(QPoint(minX, minY), QPoint(maxX, maxY));
}

QString rectText(const QRect& r)
{
    return QStringLiteral("(%1, %2, %3, %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// How much a pixel's green and red moved against the same pixel of another frame.
int change(const StillRenderer::Frame& frame, const StillRenderer::Frame& base, int x, int y)
{
    // The bytes widen to int before the subtraction, so a darker pixel gives a negative difference
    // for abs rather than wrapping. Blue is not compared.
    const Pixel a = frame.pixel(x, y);
    const Pixel b = base.pixel(x, y);
    return std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

// The limit applies to green and red together: 12 + 12 is still unchanged, 13 + 12 is changed.
// scanWatermark uses the same limit, and the two must stay equal for the checks to agree.
bool changed(const StillRenderer::Frame& frame, const StillRenderer::Frame& base, int x, int y)
{
    return change(frame, base, x, y) > 24;
}

// An empty list divides by 1 and gives 0, which then fails the lower cover limit in checkBranding
// instead of dividing by zero.
double coverage(const std::vector<bool>& flags)
{
    const auto marked = std::count(flags.begin(), flags.end(), true);
    return double(marked) / double(std::max<size_t>(flags.size(), 1));
}

// Every pixel against the base frame: whether each pixel well inside the plate changed, and how many pixels
// well outside it (the padding) did. The 4-pixel band along the plate's edge is left out.
struct WatermarkScan {
    // One entry per inner pixel, row by row, so scans made with the same frame size and plate can
    // be compared index by index.
    std::vector<bool> flags;
    int paddingMarks = 0;
};

WatermarkScan scanWatermark(const StillRenderer::Frame& frame, const StillRenderer::Frame& base, const QRectF& plate)
{
    WatermarkScan result;
    // With the plate's left edge at 100, inner starts at 102 and outer at 98. Both include their
    // edges, so columns 98 to 101 count neither as recording nor as padding.
    const QRectF inner = plate.adjusted(2, 2, -2, -2);
    const QRectF outer = plate.adjusted(-2, -2, 2, 2);
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const int moved = change(frame, base, x, y);
            if (inner.contains(QPointF(x, y)))
                result.flags.push_back(moved > 24);
            else if (!outer.contains(QPointF(x, y)) && moved > 24)
                ++result.paddingMarks;
        }
    }
    return result;
}

QString writeLogo(const QString& root)
{
    // Twice as wide as tall; checkBranding expects the drawn logo to keep this 2:1 shape.
    QImage logo(200, 100, QImage::Format_ARGB32_Premultiplied);
    if (logo.isNull())
        fail(QStringLiteral("could not build a test logo"));
    logo.fill(QColor::fromRgbF(0, 0.85f, 0.1f, 1));
    const QString path = QDir(root).filePath(QStringLiteral("logo.png"));
    QSaveFile file(path);
    QImageWriter writer(&file, "png");
    // The order matters: the writer needs the open file, and the picture appears under its final
    // name only once commit succeeds. A failure at any step ends the check.
    if (!file.open(QIODevice::WriteOnly) || !writer.write(logo) || !file.commit())
        fail(QStringLiteral("could not write the test logo"));
    return path;
}

} // namespace

void checkBranding(RecordingProject project, const std::shared_ptr<Compositor>& compositor, const QString& root)
{
    const QString logoPath = writeLogo(root);
    project.render.camera.enabled = false;
    project.render.cursor.enabled = false;

    RecordingProject logo = project;
    logo.render.branding.logoPath = logoPath;
    logo.render.branding.logo.enabled = true;
    logo.render.branding.logo.anchor = TextAnchor::bottomTrailing;
    logo.render.branding.logo.opacity = 1.0;
    const StillRenderer::Frame frame = StillRenderer::renderNow(logo, compositor, 3, 1080);
    const int w = frame.width;
    const int h = frame.height;
    const std::optional<QRect> bounds = greenBounds(frame);
    if (!bounds)
        fail(QStringLiteral("the logo did not render"));
    // Both the left and the top edge must lie past the middle, so the whole logo is in the bottom
    // right quarter, not just part of it.
    if (!(bounds->x() > w / 2 && bounds->y() > h / 2))
        fail(QStringLiteral("a bottom-right logo drew at ") + rectText(*bounds));
    // The size setting is a fraction of the frame's height: 0.1 of 1080 would be 108 pixels, and
    // heights from 105 to 111 would pass.
    const double expectedHeight = logo.render.branding.logo.size * h;
    if (std::fabs(bounds->height() - expectedHeight) >= 4)
        fail(QStringLiteral("logo is %1px tall, expected %2").arg(bounds->height()).arg(qint64(expectedHeight)));
    const double ratio = double(bounds->width()) / double(bounds->height());
    if (std::fabs(ratio - 2) >= 0.1)
        fail(QStringLiteral("logo drew at ") + number(ratio) + QStringLiteral(":1, expected 2:1"));
    // The right edge sits 3.5 % of the shorter side inside the frame.
    if (std::fabs(w - (bounds->x() + bounds->width()) - 0.035 * std::min(w, h)) >= 3)
        fail(QStringLiteral("logo is not inset by the frame margin"));

    logo.render.branding.logo.anchor = TextAnchor::topLeading;
    const std::optional<QRect> topLeft = greenBounds(StillRenderer::renderNow(logo, compositor, 3, 1080));
    if (!topLeft || !(topLeft->x() + topLeft->width() < w / 2 && topLeft->y() + topLeft->height() < h / 2))
        fail(QStringLiteral("the logo did not follow its anchor to the top left"));

    // Same time and size as the watermarked frames below, and project itself gets no branding
    // here, so the watermark is the only setting that differs between them.
    const StillRenderer::Frame base = StillRenderer::renderNow(project, compositor, 3, 720);
    const QRectF plate = base.scene.layout.plateRect;
    struct Pattern {
        WatermarkPattern pattern;
        const char* name;
    };
    // The order is relied on below: scans[0] is the grid, scans[1] the diagonal and frames[2] the
    // centred pattern.
    const Pattern patterns[] = { { WatermarkPattern::grid, "grid" }, { WatermarkPattern::diagonal, "diagonal" },
        { WatermarkPattern::centre, "centre" } };
    std::vector<WatermarkScan> scans;
    std::vector<StillRenderer::Frame> frames;
    for (const Pattern& pattern : patterns) {
        // A fresh copy for each pattern keeps one pattern's settings out of the next.
        RecordingProject marked = project;
        marked.render.branding.logoPath = logoPath;
        marked.render.branding.watermark.enabled = true;
        marked.render.branding.watermark.pattern = pattern.pattern;
        marked.render.branding.watermark.opacity = 0.5;
        frames.push_back(StillRenderer::renderNow(marked, compositor, 3, 720));
        scans.push_back(scanWatermark(frames.back(), base, plate));
    }
    for (size_t i = 0; i < scans.size(); ++i) {
        if (scans[i].paddingMarks != 0)
            fail(QStringLiteral("%1 watermark marked %2 pixels of the padding")
                     .arg(QLatin1String(patterns[i].name))
                     .arg(scans[i].paddingMarks));
    }
    // At least 5 % must change, or the pattern barely drew; more than 60 % would be a blanket over
    // the recording rather than a pattern.
    const double gridCover = coverage(scans[0].flags);
    if (gridCover < 0.05 || gridCover > 0.6)
        fail(QStringLiteral("grid watermark covers ") + number(gridCover) + QStringLiteral(" of the recording"));
    const double diagonalCover = coverage(scans[1].flags);
    if (diagonalCover < 0.05 || diagonalCover > 0.6)
        fail(
            QStringLiteral("diagonal watermark covers ") + number(diagonalCover) + QStringLiteral(" of the recording"));
    // The shorter length bounds the loop, so neither list is read past its end.
    const size_t paired = std::min(scans[0].flags.size(), scans[1].flags.size());
    size_t differing = 0;
    for (size_t i = 0; i < paired; ++i)
        differing += scans[0].flags[i] != scans[1].flags[i];
    // More than a twentieth must differ: of 400,000 inner pixels, over 20,000. Empty scans fail
    // too, as 0 is not greater than 0.
    if (!(differing > scans[0].flags.size() / 20))
        fail(QStringLiteral("grid and diagonal watermarks look the same"));

    const StillRenderer::Frame& centred = frames[2];
    if (!changed(centred, base, int(plate.left() + 0.5 * plate.width()), int(plate.top() + 0.5 * plate.height())))
        fail(QStringLiteral("centred watermark missed the centre"));
    // Samples one point near the top left and one near the bottom right. On a plate 1000 wide
    // starting at 100, these are columns 150 and 1050.
    if (changed(centred, base, int(plate.left() + 0.05 * plate.width()), int(plate.top() + 0.05 * plate.height()))
        || changed(centred, base, int(plate.left() + 0.95 * plate.width()), int(plate.top() + 0.95 * plate.height())))
        fail(QStringLiteral("centred watermark reached the corners"));

    // Settings written before branding existed read with the default branding and keep everything else.
    RenderSettings settings;
    // A padding set by hand shows after decoding whether the other settings survive the loss of
    // the branding key.
    settings.padding = 0.11;
    QJsonObject stored = settings.toJson().toObject();
    stored.remove(QStringLiteral("branding"));
    const RenderSettings decoded = json::decode<RenderSettings>(json::toCompactBytes(stored));
    if (std::fabs(decoded.padding - 0.11) >= 0.0001 || decoded.branding.logo.enabled)
        fail(QStringLiteral("settings without branding did not decode intact"));

    pass(QStringLiteral("branding: logo placed and proportioned, grid/diagonal/centre watermarks stay on the "
                        "recording (%1% diagonal cover)")
             .arg(qint64(diagonalCover * 100)));
}

} // namespace tavrin::SelfTest
