/*
 * Builds the projects and pictures that the dump's editor sections show. Each project maker copies
 * the value it gets and changes the copy's edits or render settings, with small helpers for the
 * shared text look, placed shapes, PNG writing and fonts. Annotation times are seconds of output,
 * and points are fractions with y growing downwards. The copies keep the source's bundle path,
 * except in makeAudioFixture, which makes its own bundle in scratch; so the badge that
 * annotationsProject imports lands in the bundle of the fixture it was given. speedProject expects
 * the clips that timelineProject cut.
 */
#include "SelfTest/UIPreviewFixtures.h"

#include "Audio/WaveformStore.h"
#include "Export/AudioImport.h"
#include "Platform/Speech/SpokenWord.h"
#include "Project/AudioRow.h"
#include "SelfTest/SelfTest.h"
#include "SelfTest/SelfTestMedia.h"
#include "SelfTest/UIPreviewDump.h"
#include "Subtitles/SubtitleBuilder.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tavrin::UIPreviewDump {

namespace {

const OrvelColor red { 1, 59 / 255.0, 48 / 255.0, 1 };
const OrvelColor yellow { 1, 213 / 255.0, 74 / 255.0, 1 };
const OrvelColor white { 1, 1, 1, 1 };
const OrvelColor shade { 0, 0, 0, 0.62 };

double outputLength(const RecordingProject& project)
{
    return std::max(0.0, project.outputDuration());
}

// A text annotation with the look every text of the pictures shares.
Annotation text(const QString& words, double start, double end, OrvelColor color)
{
    // Fields not set here keep their defaults. Callers adjust single ones afterwards:
    // timelineProject drops a backdrop, annotationsProject turns a text into the badge image.
    Annotation annotation;
    annotation.kind = AnnotationKind::text;
    annotation.text = words;
    annotation.start = start;
    annotation.end = end;
    annotation.color = color;
    annotation.backdrop = shade;
    annotation.size = 0.055;
    annotation.from = QPointF(0.3, 0.34);
    annotation.to = QPointF(0.62, 0.6);
    return annotation;
}

// A shape as the tools place it at the playhead, then moved to the given corners.
Annotation placed(AnnotationKind kind, double playhead, const RecordingProject& project, QPointF from, QPointF to)
{
    Annotation annotation = Annotation::placed(kind, playhead, outputLength(project));
    annotation.from = from;
    annotation.to = to;
    return annotation;
}

// The fixture with its pointer hidden and its annotations replaced.
RecordingProject withAnnotations(const RecordingProject& fixture, std::vector<Annotation> annotations, bool pointer)
{
    RecordingProject project = fixture;
    project.render.cursor.enabled = pointer;
    project.edits.annotations = std::move(annotations);
    return project;
}

// Writes a picture as PNG in one piece, or throws "could not write <file name>".
void writePng(const QImage& image, const QString& path)
{
    QSaveFile file(path);
    // The null check comes first, so no file is opened for an empty picture. Only commit()
    // replaces an older picture of the same name.
    if (image.isNull() || !file.open(QIODevice::WriteOnly) || !QImageWriter(&file, "png").write(image)
        || !file.commit())
        SelfTest::fail(QStringLiteral("could not write ") + QFileInfo(path).fileName());
}

// A face asked for by its name, so that the pictures do not depend on the machine's default font.
QFont face(const QString& family, QFont::Weight weight, int pixels)
{
    QFont font(family);
    font.setWeight(weight);
    // Pixels rather than points, so that the screen's resolution does not change the text size.
    font.setPixelSize(pixels);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

} // namespace

RecordingProject timelineProject(const RecordingProject& fixture)
{
    RecordingProject project = fixture;
    ClipSegment whole;
    whole.end = std::max(0.0, fixture.metadata.duration);
    // The fixture's own cuts are dropped before the splits. A 6 s recording at normal speed ends
    // up as clips of 0-1.6, 1.6-3.4 and 3.4-6 s. The shapes below are placed against this project,
    // so their windows follow its new cuts and not the fixture's.
    project.edits.cuts.segments = { whole };
    project.edits.cuts.split(1.6);
    project.edits.cuts.split(3.4);
    Annotation later = text(QStringLiteral("Then pick a preset"), 3.0, 5.2, yellow);
    later.backdrop = std::nullopt;
    project.edits.annotations = {
        text(QStringLiteral("Open the settings"), 0.4, 2.4, white),
        placed(AnnotationKind::rectangle, 2.4, project, QPointF(0.56, 0.18), QPointF(0.9, 0.52)),
        later,
        placed(AnnotationKind::arrow, 4.4, project, QPointF(0.18, 0.78), QPointF(0.44, 0.44)),
    };
    return project;
}

RecordingProject speedProject(const RecordingProject& timeline)
{
    RecordingProject project = timeline;
    std::vector<ClipSegment>& clips = project.edits.cuts.segments;
    // A recording too short for both splits may have fewer clips, and a missing one is passed
    // over. From clips of 1.6, 1.8 and 2.6 s the output becomes 3.2 + 1.8 + 1.3 = 6.3 s. The
    // annotations keep the times they had.
    if (clips.size() > 0)
        clips[0].speed = 0.5;
    if (clips.size() > 2)
        clips[2].speed = 2;
    return project;
}

Annotation arrow(const RecordingProject& project, QPointF from, QPointF to)
{
    const double length = outputLength(project);
    const double start = std::min(2.0, length - 1);
    Annotation annotation;
    annotation.kind = AnnotationKind::arrow;
    // True only for a length of 5 s or more, where start is 2: with start at length - 1 the end
    // would lie 2 s past the output. A 4 s output takes the other branch and gets max(0, min(2,
    // 1)) = 1 to 4 s; a 2 s one gets max(0, min(1, -1)) = 0 to 2 s.
    if (start + 3 <= length) {
        annotation.start = start;
        annotation.end = start + 3;
    } else {
        annotation.start = std::max(0.0, std::min(start, length - 3));
        annotation.end = length;
    }
    annotation.color = red;
    annotation.backdrop = shade;
    annotation.size = 0.03;
    annotation.from = from;
    annotation.to = to;
    annotation.anchoredToContent = false;
    return annotation;
}

RecordingProject makeAudioFixture(const RecordingProject& from, const QString& scratch)
{
    const QDir folder(scratch);
    const QString bundle = folder.filePath(QStringLiteral("Audio.tavrin"));
    SelfTest::removeEntry(bundle);
    if (!SelfTest::copyFolder(from.url, bundle))
        SelfTest::fail(QStringLiteral("could not copy ") + QFileInfo(from.url).fileName());
    RecordingProject fixture = from;
    // From here on path() leads into the copy while `from` still names the source, so mux below
    // reads the picture from one and writes to the other.
    fixture.url = bundle;

    const QString system = SelfTest::speak(QStringLiteral("Bananas are yellow and grow in bunches, mostly."),
        folder.filePath(QStringLiteral("ui-system.wav")));
    const QString microphone = SelfTest::speak(
        QStringLiteral("First, open the settings. Then press export."), folder.filePath(QStringLiteral("ui-mic.wav")));
    SelfTest::mux(from.path(RecordingProject::captureFile), { system, microphone },
        fixture.path(RecordingProject::captureFile), scratch);
    fixture.metadata.hasSystemAudio = true;
    fixture.metadata.hasMicrophone = true;

    QFuture<AudioTrack> adding = AudioImport::add(microphone, fixture, 1.4);
    // Polled through the event loop instead of blocked on, so that work queued for the main thread
    // can still arrive during the import.
    while (!adding.isFinished())
        turnEventLoop(0.02);
    AudioTrack narration = adding.result(); // the import's failure passes through
    narration.label = QStringLiteral("Narration 1");
    narration.origin = AudioOrigin::narration;
    fixture.edits.audio.added = { narration };
    fixture.edits.audio.microphone.isMuted = true;

    // Asking starts every waveform; the timeline pictures then find them in the shared store.
    const std::vector<AudioRow> rows = fixture.edits.audioRows(fixture);
    const auto allDrawn = [&rows] {
        // The store is asked before `drawn` is tested, so each pass reaches every row. The other
        // way round, the first row without peaks would keep the later ones from being asked for.
        bool drawn = true;
        for (const AudioRow& row : rows)
            drawn = !WaveformStore::shared().waveform(row.file, row.fileTrack).peaks.empty() && drawn;
        return drawn;
    };
    for (int pass = 0; pass < 60 && !allDrawn(); ++pass)
        turnEventLoop(0.1);
    return fixture;
}

QList<float> narrationPeaks()
{
    QList<float> peaks;
    // Levels stay between 0.1 and 0.9. A hump of |sin| is 3.1 x pi, about 9.7 steps long, so 80
    // levels show roughly eight of them.
    for (int i = 0; i < 80; ++i)
        peaks.append(float(std::abs(std::sin(i / 3.1)) * 0.8 + 0.1));
    return peaks;
}

BrandingSettings brandingWithLogo(const QString& logoPath)
{
    BrandingSettings branding;
    branding.logoPath = logoPath;
    branding.logo.enabled = true;
    branding.watermark.enabled = true;
    return branding;
}

QString writeSampleLogo(const QString& path)
{
    // Drawn in the picture's own pixels, top row first.
    QImage image(420, 120, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; without this the ground would not be transparent.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is written.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0.36f, 0.28f, 0.95f));
        painter.drawRoundedRect(QRectF(6, 6, 108, 108), 28, 28);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(36, 36, 48, 48));
        painter.setPen(QColor::fromRgbF(0.1f, 0.1f, 0.16f));
        painter.setFont(face(QStringLiteral("Liberation Sans"), QFont::Bold, 74));
        // The y value is the baseline: 120 - 32 = 88 pixels from the top.
        painter.drawText(QPointF(136, 120 - 32), QStringLiteral("Acme"));
    }
    writePng(image, path);
    return path;
}

QByteArray makeBadgePNG()
{
    // 480 / 200 = 2.4 is the aspect that annotationsProject sets for the badge, so the two change
    // together.
    const int width = 480;
    const int height = 200;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(6, 6, 468, 188), 42, 42);
        // The fill below covers the whole image; this clip is what leaves the corners and the
        // 6-pixel rim transparent.
        painter.setClipPath(clip);
        // From the bottom-left corner to the top-right one.
        QLinearGradient gradient(QPointF(0, height), QPointF(width, 0));
        gradient.setColorAt(0, QColor::fromRgbF(0.16f, 0.12f, 0.45f));
        gradient.setColorAt(1, QColor::fromRgbF(0.85f, 0.22f, 0.48f));
        gradient.setSpread(QGradient::PadSpread);
        painter.fillRect(image.rect(), gradient);

        const QFont font = face(QStringLiteral("Inter"), QFont::ExtraBold, 64);
        const QString word = QStringLiteral("ORVEL");
        const QRectF bounds = QFontMetricsF(font).tightBoundingRect(word);
        painter.setFont(font);
        painter.setPen(Qt::white);
        // Centred on its drawn bounds, lifted 6 pixels.
        const double left = (width - bounds.width()) * 0.5 - bounds.left();
        // The bounds are measured from the baseline, so their top is negative. For letters 46
        // pixels high standing on the baseline, this gives (200 - 46) / 2 - 6 = 71, and the
        // baseline lands at 71 + 46 = 117.
        const double top = (height - bounds.height()) * 0.5 - 6;
        painter.drawText(QPointF(left, top - bounds.top()), word);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

RecordingProject arrowsProject(const RecordingProject& fixture)
{
    return withAnnotations(fixture,
        {
            arrow(fixture, QPointF(0.12, 0.8), QPointF(0.4, 0.42)),
            arrow(fixture, QPointF(0.55, 0.3), QPointF(0.85, 0.3)),
            arrow(fixture, QPointF(0.7, 0.62), QPointF(0.64, 0.72)),
        },
        false);
}

RecordingProject titleBarProject(const RecordingProject& fixture)
{
    Annotation caption = text(QStringLiteral("Two lines now\nwork in captions"), 0, 6, white);
    Annotation ellipse = placed(AnnotationKind::ellipse, 3, fixture, QPointF(0.58, 0.3), QPointF(0.8, 0.58));
    ellipse.anchoredToContent = false;
    Annotation wave = Annotation::placed(AnnotationKind::freehand, 3, outputLength(fixture));
    wave.anchoredToContent = false;
    std::vector<QPointF> stroke;
    // 41 points, both ends included: x runs from 0.18 to 0.48, and y swings 0.06 around 0.62 over
    // one and a half periods, starting and ending on the middle line.
    for (int i = 0; i <= 40; ++i)
        stroke.emplace_back(0.18 + 0.3 * i / 40.0, 0.62 + 0.06 * std::sin(3 * std::numbers::pi * i / 40.0));
    wave.setStroke(stroke);
    RecordingProject project = withAnnotations(fixture, { caption, ellipse, wave }, false);
    project.render.titleBar = TitleBarStyle::light;
    return project;
}

RecordingProject subtitlesProject(const RecordingProject& fixture)
{
    std::vector<SpokenWord> words;
    const QStringList sentence
        = QStringLiteral("So this is the settings window where you choose how every export looks")
              .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < sentence.size(); ++i) {
        // A word starts every 0.28 s and lasts 0.24 s, which leaves 0.04 s of silence between two.
        // The first is spoken at 2.00-2.24 s, the thirteenth at 5.36-5.60 s.
        const double start = 2 + 0.28 * double(i);
        words.push_back({ sentence.at(i), start, start + 0.24, std::nullopt });
    }
    return withAnnotations(fixture, SubtitleBuilder::captions(words, fixture.edits.cuts, {}), false);
}

RecordingProject brandingProject(
    const RecordingProject& fixture, const BrandingSettings& branding, WatermarkPattern pattern)
{
    RecordingProject project = fixture;
    project.render.branding = branding;
    // Set after the whole branding is copied in, which would otherwise overwrite the pattern.
    project.render.branding.watermark.pattern = pattern;
    return project;
}

RecordingProject annotationsProject(const RecordingProject& fixture)
{
    RecordingProject project = fixture;
    // Every kind shows where it was placed: the recording's own zoom, in at 3 s, would carry the shapes drawn on
    // the content off the frame and the caption under the badge.
    project.render.zoom.enabled = false;
    Annotation yellowArrow = placed(AnnotationKind::arrow, 3, fixture, QPointF(0.2, 0.82), QPointF(0.54, 0.46));
    yellowArrow.color = yellow;
    project.edits.annotations = {
        text(QStringLiteral("Click Settings to begin"), 2, 4, white),
        placed(AnnotationKind::rectangle, 3, fixture, QPointF(0.56, 0.16), QPointF(0.9, 0.46)),
        yellowArrow,
    };
    // The badge goes into the bundle's assets; an import that fails ends the dump (the bundle's own error). It sits
    // over the frame's bottom-right corner, where nothing else is at 3 s: over the top-left one it would cover the
    // start of the caption, which stands at the top of the content.
    Annotation badge = text(QStringLiteral("Text"), 0, outputLength(fixture), white);
    badge.kind = AnnotationKind::image;
    // The box is 0.34 wide and 0.2266667 high, a ratio of 1.5 in fractions of the frame. In a
    // 16:10 frame that is 1.5 x 1.6 = 2.4 in pixels, the badge's own aspect, so a change of one
    // corner has to keep this ratio.
    badge.from = QPointF(0.61, 0.7566667);
    badge.to = QPointF(0.95, 0.9833333);
    badge.imageAsset = project.importImage(makeBadgePNG(), QStringLiteral("png"));
    badge.imageAspect = 2.4;
    badge.anchoredToContent = false;
    project.edits.annotations.push_back(badge);
    return project;
}

RecordingProject anchoredProject(const RecordingProject& fixture)
{
    Annotation mark = placed(AnnotationKind::rectangle, 3, fixture, QPointF(0.742, 0.682), QPointF(0.808, 0.758));
    // The window that placed() chose around 3 s is widened to the whole output. The anchoring is
    // left as placed() set it, and the fixture's zoom stays on if it was.
    mark.start = 0;
    mark.end = outputLength(fixture);
    RecordingProject project = fixture;
    project.edits.annotations = { mark };
    return project;
}

} // namespace tavrin::UIPreviewDump
