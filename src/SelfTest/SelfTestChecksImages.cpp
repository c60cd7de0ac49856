// The anchoring, image and animated-image checks: annotations that follow the zoom or stay put, an imported
// picture drawn where it was dropped, and an animated GIF's timing inside an annotation.
#include "SelfTest/SelfTest.h"
#include "SelfTest/SelfTestChecks.h"

#include "Export/GifLzwEncoder.h"
#include "Render/AnimatedImage.h"
#include "Render/Compositor.h"
#include "Render/StillRenderer.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QLineF>

#include <cmath>

namespace tavrin::SelfTest {

namespace {

using Pixel = std::array<std::uint8_t, 4>; // blue, green, red, alpha

// Accepts a range, so that box pixels altered by blending or colour conversion still count. White
// is refused, because its green and blue exceed 94.
bool isBoxRed(const Pixel& p)
{
    return p[2] >= 141 && p[1] <= 94 && p[0] <= 94;
}

// The test picture is filled with about 217 green and 26 blue, well inside these limits.
bool isImageGreen(const Pixel& p)
{
    return p[1] >= 151 && p[2] <= 109 && p[0] <= 109;
}

// The samples of a frame on every second row and column that match.
struct Scan {
    // Counts samples, not pixels: a filled area of 40 by 40 pixels gives about 400.
    int count = 0;
    // Stays at the origin when nothing matches, so callers look at the count first.
    QPointF centroid;
    QRectF bounds; // from the smallest to the largest matching column and row
};

// Reading every second row and column costs a quarter of the pixel reads and can miss an edge by
// one pixel, which the callers' tolerances cover.
template <class Match> Scan scan(const StillRenderer::Frame& frame, Match matches)
{
    Scan result;
    double sumX = 0;
    double sumY = 0;
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (int y = 0; y < frame.height; y += 2) {
        for (int x = 0; x < frame.width; x += 2) {
            if (!matches(frame.pixel(x, y)))
                continue;
            // The first match sets both ends of each range. Starting from the initial zeros would
            // hold the minimum at 0 whatever matched.
            if (result.count == 0) {
                minX = maxX = x;
                minY = maxY = y;
            }
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
            sumX += x;
            sumY += y;
            ++result.count;
        }
    }
    if (result.count > 0) {
        result.centroid = QPointF(sumX / result.count, sumY / result.count);
        // The size is the distance between the outermost samples: matches in columns 10 to 20 give
        // a width of 10.
        result.bounds = QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
    }
    return result;
}

StillRenderer::Frame renderWith(RecordingProject project, const Annotation& annotation,
    const std::shared_ptr<Compositor>& compositor, double time, int height = 1080)
{
    // Replaces the whole list in this function's own copy, so the fixture's annotations cannot add
    // matching pixels and the caller's project stays as it was.
    project.edits.annotations = { annotation };
    return StillRenderer::renderNow(project, compositor, time, height);
}

// Encodes in memory, because importImage takes the bytes of a file and not a path.
QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        fail(QStringLiteral("could not encode the test image"));
    return bytes;
}

// Writes the low byte first, as GIF requires: 300 becomes 2c 01.
void appendLittleEndian16(QByteArray& out, int value)
{
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

// A looping GIF of solid frames, each with its delay in hundredths of a second written as given (0 included:
// the reader decides what a zero delay means).
QByteArray solidGif(QSize size, const std::vector<std::pair<QColor, int>>& frames)
{
    QByteArray out("GIF89a");
    appendLittleEndian16(out, size.width());
    appendLittleEndian16(out, size.height());
    out.append(char(0xf7)); // a global table of 256 colours, 8 bits a channel
    out.append(char(0)); // background colour index
    out.append(char(0)); // no aspect ratio
    // The table: one entry per frame (its colour), black for the rest.
    for (int i = 0; i < 256; ++i) {
        // Frame i has its colour at index i, which is why the pixels of that frame can simply be
        // filled with i below. The scheme holds for up to 256 frames.
        const QColor colour = i < int(frames.size()) ? frames[size_t(i)].first : QColor(Qt::black);
        out.append(char(colour.red()));
        out.append(char(colour.green()));
        out.append(char(colour.blue()));
    }
    // The 16 bytes are 3 of introducer, 11 of name and 2 that open the data block; the loop count
    // and the terminator follow separately.
    out.append("\x21\xff\x0bNETSCAPE2.0\x03\x01", 16); // loop extension
    appendLittleEndian16(out, 0); // loop forever
    out.append(char(0));

    GifLzwEncoder encoder;
    // One buffer, sized for a whole picture, is refilled for each frame.
    std::vector<quint8> indices(size_t(size.width()) * size_t(size.height()));
    for (size_t i = 0; i < frames.size(); ++i) {
        out.append("\x21\xf9\x04\x04", 4); // graphic control: keep the frame, no transparency
        appendLittleEndian16(out, frames[i].second);
        // The transparent colour index, unused here, and then the end of the control block.
        out.append(char(0));
        out.append(char(0));
        out.append(char(0x2c)); // image descriptor: the whole picture, no local table
        appendLittleEndian16(out, 0);
        appendLittleEndian16(out, 0);
        appendLittleEndian16(out, size.width());
        appendLittleEndian16(out, size.height());
        out.append(char(0));
        std::fill(indices.begin(), indices.end(), quint8(i));
        // One begin, add and finish per frame, in this order, puts the frame's pixel data directly
        // behind its descriptor.
        encoder.begin(&out);
        encoder.add(indices);
        encoder.finish();
    }
    // The trailer byte that ends a GIF file.
    out.append(char(0x3b));
    return out;
}

} // namespace

// Renders the same box twice with only the anchoring flag changed, then compares each box with the
// place its own rule gives: through the zoom for the anchored one, a plain fraction of the output
// for the other.
void checkContentAnchoring(RecordingProject project, const std::shared_ptr<Compositor>& compositor)
{
    constexpr double time = 2.9;
    Annotation anchored = Annotation::placed(AnnotationKind::rectangle, time, project.outputDuration());
    // The corners put the centre at (0.75, 0.7), the fractions used for both expected positions
    // below.
    anchored.from = QPointF(0.67, 0.62);
    anchored.to = QPointF(0.83, 0.78);
    anchored.anchoredToContent = true;
    Annotation floating = anchored;
    floating.anchoredToContent = false;
    const StillRenderer::Frame a = renderWith(project, anchored, compositor, time);
    const StillRenderer::Frame f = renderWith(project, floating, compositor, time);

    const ZoomSample zoom = a.scene.zoomTrack.sample(time);
    // Without a clear zoom the two boxes would nearly coincide and the comparison would show
    // nothing.
    if (zoom.scale <= 1.3)
        fail(QStringLiteral("the test needs a punch-in at ") + number(time) + QStringLiteral("s; scale was ")
            + number(zoom.scale));
    const Scan anchoredBox = scan(a, isBoxRed);
    // Asks for more than 50 samples, about 200 pixels, so that a few reddish pixels in the video
    // do not pass for a box.
    if (anchoredBox.count <= 50)
        fail(QStringLiteral("anchored box did not render"));
    const Scan floatingBox = scan(f, isBoxRed);
    if (floatingBox.count <= 50)
        fail(QStringLiteral("floating box did not render"));

    const CompositionLayout& layout = a.scene.layout;
    const QSizeF capture = a.scene.captureSize;
    // The fractions are taken of the capture here and then carried through the zoom into output
    // pixels.
    const QPointF expected = layout.outputPoint(QPointF(0.75 * capture.width(), 0.7 * capture.height()), capture, zoom);
    if (const double off = QLineF(anchoredBox.centroid, expected).length(); off >= 14)
        fail(QStringLiteral("anchored box is %1px from where the zoom puts it").arg(qint64(off)));
    // The floating box takes its fractions of the output size and ignores the zoom: in a 1920x1080
    // frame its centre belongs at (1440, 756).
    const QPointF unzoomed(0.75 * layout.outputSize.width(), 0.7 * layout.outputSize.height());
    if (const double off = QLineF(floatingBox.centroid, unzoomed).length(); off >= 14)
        fail(QStringLiteral("floating box moved with the camera (%1px off)").arg(qint64(off)));
    // Each box may be almost 14 pixels off, so two boxes in one spot could pass both tests if the
    // expected points were, say, 20 pixels apart. A direct distance of more than 40 rules that
    // out.
    const double apart = QLineF(anchoredBox.centroid, floatingBox.centroid).length();
    if (apart <= 40)
        fail(QStringLiteral("anchored and floating boxes landed in the same place — the toggle does nothing"));

    // Maps an arbitrary point to the output and back under the same zoom, which tests the two
    // layout functions as inverses of each other.
    const QPointF point(0.61 * capture.width(), 0.37 * capture.height());
    const QPointF back = layout.capturePoint(layout.outputPoint(point, capture, zoom), capture, zoom);
    if (const double error = QLineF(point, back).length(); error >= 0.5)
        fail(QStringLiteral("the zoom transform does not round-trip (") + number(error) + QStringLiteral("px)"));

    pass(QStringLiteral("anchoring: box tracks the %1x punch-in, floating box stays put, %2px apart")
             .arg(zoom.scale, 0, 'f', 2)
             .arg(qint64(apart)));
}

void checkImageAnnotation(RecordingProject project, const std::shared_ptr<Compositor>& compositor)
{
    // Twice as wide as high, to agree with the imageAspect of 2 set on the annotation.
    QImage picture(240, 120, QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull())
        fail(QStringLiteral("could not build a test image"));
    picture.fill(QColor::fromRgbF(0, 0.85f, 0.1f));
    const QString asset = project.importImage(png(picture), QStringLiteral("png"));
    // The name that importImage returns is resolved against the project's assets folder, so the
    // file has to exist there under exactly that name.
    if (!QFileInfo(QDir(project.path(RecordingProject::assetsFolder)).filePath(asset)).isFile())
        fail(QStringLiteral("imported image was not copied into the bundle"));

    Annotation image = Annotation::placed(AnnotationKind::image, 3, project.outputDuration());
    // The centre is (0.35, 0.3), used below as the drop point. In a 1920x1080 frame the box is
    // about 653 by 294, or 2.22:1, so a picture stretched to fill it would miss the 2:1 test.
    image.from = QPointF(0.18, 0.164);
    image.to = QPointF(0.52, 0.436);
    image.anchoredToContent = false;
    image.imageAsset = asset;
    image.imageAspect = 2;
    const StillRenderer::Frame frame = renderWith(project, image, compositor, 3);
    const Scan green = scan(frame, isImageGreen);
    if (green.count == 0)
        fail(QStringLiteral("the image did not render at all"));

    // Uses the middle of the bounds, which does not shift if something covers part of the
    // picture's inside, as the centroid would.
    const QPointF centre = green.bounds.center();
    const QPointF dropped(0.35 * frame.scene.layout.outputSize.width(), 0.3 * frame.scene.layout.outputSize.height());
    if (const double off = QLineF(centre, dropped).length(); off >= 14)
        fail(QStringLiteral("image is %1px from where it was dropped").arg(qint64(off)));
    // The lower limit of 1 avoids a division by zero when the matches lie in a single row.
    const double ratio = green.bounds.width() / std::max(green.bounds.height(), 1.0);
    if (std::fabs(ratio - 2) >= 0.12)
        fail(QStringLiteral("image drew at %1:1, expected 2:1").arg(ratio, 0, 'f', 2));

    // Looks at the same spot well before the picture's start at 3 s, where no green may show yet.
    const StillRenderer::Frame early = renderWith(project, image, compositor, 0.1);
    if (isImageGreen(early.pixel(int(centre.x()), int(centre.y()))))
        fail(QStringLiteral("image is showing before its start time"));

    Annotation moved = image;
    // Both corners shift by the same amount, so only the position changes and the picture has no
    // reason to be loaded again.
    moved.from.rx() += 0.1;
    moved.to.rx() += 0.1;
    const RenderScene updated = frame.scene.updatingAnnotations({ moved }, compositor->sharedDevice());
    // The emptiness and null tests come first: front() needs an element, and two missing textures
    // would compare as equal. An equal texture then means that the loaded one was kept.
    if (frame.scene.annotations.empty() || !frame.scene.annotations.front().texture || updated.annotations.empty()
        || updated.annotations.front().texture != frame.scene.annotations.front().texture)
        fail(QStringLiteral("moving an image reloaded its texture"));
    // An update that was ignored would keep the texture as well, so the new position is checked
    // too.
    if (std::fabs(updated.annotations.front().from.x() - moved.from.x()) >= 0.0001)
        fail(QStringLiteral("moving an image did not move its layer"));

    pass(QStringLiteral("image: imported to the bundle, centred where dropped, %1:1 proportions kept, moves without "
                        "reloading")
             .arg(ratio, 0, 'f', 2));
}

void checkAnimatedGIF(RecordingProject project, const std::shared_ptr<Compositor>& compositor)
{
    const QColor red(255, 0, 0);
    const QColor blue(0, 0, 255);
    // Delays of 50, 50 and 0 hundredths. With the zero read as 0.1 s, the frames end at 0.5, 1.0
    // and 1.1 s.
    const QByteArray gif = solidGif(QSize(120, 60), { { red, 50 }, { blue, 50 }, { red, 0 } });
    const QString asset = project.importImage(gif, QStringLiteral("gif"));

    const std::optional<AnimatedImage> animation
        = AnimatedImage::load(QDir(project.path(RecordingProject::assetsFolder)).filePath(asset));
    if (!animation)
        fail(QStringLiteral("a three-frame GIF did not load as animated"));
    if (animation->frames.size() != 3)
        fail(QStringLiteral("GIF loaded %1 frames").arg(animation->frames.size()));
    // The end of the last frame is the loop's length. An empty list counts as 0, which fails the
    // test below instead of reading a missing element.
    const double loop = animation->frameEnds.empty() ? 0 : animation->frameEnds.back();
    if (std::fabs(loop - 1.1) >= 0.02)
        fail(QStringLiteral("GIF loop is ") + number(loop)
            + QStringLiteral("s, expected 1.1s (0.5 + 0.5 + 0.1 for a zero delay)"));

    Annotation sticker = Annotation::placed(AnnotationKind::image, 3, project.outputDuration());
    // The animation's clock is expected to run from this start, so output time 1.25 is 0.25 s into
    // the GIF.
    sticker.start = 1;
    sticker.end = 5;
    // These corners centre the picture on the frame, where colourAt reads its one pixel.
    sticker.from = QPointF(0.33, 0.364);
    sticker.to = QPointF(0.67, 0.636);
    sticker.anchoredToContent = false;
    sticker.imageAsset = asset;
    sticker.imageAspect = 2;
    project.render.cursor.enabled = false; // nothing may cover the frame's centre

    // Every render first, then the verdicts, so that a render error is reported whatever the colours.
    struct Colour {
        bool red = false;
        bool blue = false;
    };
    const auto colourAt = [&](double time) {
        const StillRenderer::Frame frame = renderWith(project, sticker, compositor, time, 540);
        const Pixel p = frame.pixel(frame.width / 2, frame.height / 2);
        // A mixed or unrelated colour sets neither flag, so it cannot pass for either frame.
        return Colour { p[2] > 180 && p[0]<90, p[0]> 180 && p[2] < 90 };
    };
    // Less the start of 1 s, the three times are 0.25 in the red frame, 0.75 in the blue one and
    // 1.35, which after one loop of 1.1 s is 0.25 again.
    const Colour first = colourAt(1.25);
    const Colour second = colourAt(1.75);
    const Colour looped = colourAt(2.35);
    if (!first.red)
        fail(QStringLiteral("GIF did not start on its first frame"));
    if (!second.blue)
        fail(QStringLiteral("GIF did not advance to its second frame"));
    if (!looped.red)
        fail(QStringLiteral("GIF did not loop"));
    pass(QStringLiteral("animated GIF: frames on time, zero delay read as 100ms, loops from its start"));
}

} // namespace tavrin::SelfTest
