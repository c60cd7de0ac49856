// Writes the seed corpora of the fuzz targets with the program's own encoders: project manifests, pointer
// timelines, settings records and small movies. Run by fuzz/make-seeds; the files it writes are committed under
// fuzz/corpus/<target>/, so this runs only when the formats change.
//
// Usage: fuzz_seed_writer <corpus folder>

#include "Project/ExportSettings.h"
#include "Platform/Media/SyntheticMovie.h"
#include "Project/CaptureOptions.h"
#include "Project/RecordingProject.h"
#include "Screenshots/ScreenshotCanvas.h"
#include "Screenshots/ScreenshotItem.h"
#include "Support/AtomicFile.h"

#include <QColor>
#include <QDir>

#include <cstdio>

using namespace tavrin;

namespace {

// Set once in main() before the writers run; write() and writeMovies() build their paths from it.
QString g_corpus;

// The target is a folder under the corpus and the name a file in it: "cursor" with "empty.json"
// gives cursor/empty.json. The folder is created first, so the run can start from an empty corpus.
void write(const char* target, const char* name, const QByteArray& bytes)
{
    const QDir folder(g_corpus + QLatin1Char('/') + QLatin1String(target));
    QDir().mkpath(folder.path());
    AtomicFile::write(folder.filePath(QLatin1String(name)), bytes);
}

void writeJson(const char* target, const char* name, const QJsonValue& value)
{
    write(target, name, json::toBytes(value));
}

// Fixed ids keep the seeds the same from run to run. The number becomes the last two decimal
// digits, padded with a zero (1 ends in 6E01, 40 in 6E40), so it must stay within 0 to 99: a third
// digit does not fit the last group of a UUID. In use are 1 to 3 for clips, 10 to 16 for
// annotations, 20 and 21 for added audio, 30 to 33 for canvases and their pictures, and 40 to 42
// for library records.
QUuid fixedId(int n)
{
    return QUuid(QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E%1").arg(n, 2, 10, QLatin1Char('0')));
}

// A 12.5 s recording of a 1440 x 900 point area at scale 2 with both audio tracks.
CaptureMetadata metadata(CaptureTarget target)
{
    // The pixel size is the point size times the scale (1440 x 2 = 2880, 900 x 2 = 1800), so
    // change the three together. The UTC date keeps the output independent of the machine's time
    // zone. Fields not named here keep their defaults until a caller sets them, as writeProjects()
    // does for the camera.
    return { .createdAt = QDateTime(QDate(2025, 3, 1), QTime(14, 5, 9), Qt::UTC),
        .duration = 12.5,
        .pixelSize = QSizeF(2880, 1800),
        .pointSize = QSizeF(1440, 900),
        .scale = 2,
        .frameRate = 60,
        .target = std::move(target),
        .hasSystemAudio = true,
        .hasMicrophone = true };
}

// Sets only the id, kind and time range. All else stays at the type's defaults, so what fullEdit()
// assigns afterwards is exactly what makes each annotation special.
Annotation annotation(int id, AnnotationKind kind, double start, double end)
{
    Annotation a;
    a.id = fixedId(id);
    a.kind = kind;
    a.start = start;
    a.end = end;
    return a;
}

// One of every kind of annotation, clip, audio track and removed zoom.
EditState fullEdit()
{
    // The length matches the duration in metadata(), and the slow clip below ends there too. The
    // first clip is cut to end at 6 and the slow one starts at 8, so seconds 6 to 8 of the
    // recording are in neither.
    EditState edit = EditState::initial(12.5);
    edit.cuts.segments.front().id = fixedId(1);
    edit.cuts.segments.front().end = 6;
    ClipSegment slow;
    slow.id = fixedId(2);
    slow.start = 8;
    slow.end = 12.5;
    slow.speed = 0.5;
    ClipSegment inserted;
    inserted.id = fixedId(3);
    inserted.end = 2;
    // Naming a movie file is what sets this clip apart from the slow one above, which leaves its
    // source at the default.
    inserted.source = QStringLiteral("intro.mov");
    inserted.label = QStringLiteral("Intro");
    edit.cuts.segments.push_back(slow);
    edit.cuts.segments.push_back(inserted);

    Annotation text = annotation(10, AnnotationKind::text, 0.5, 3);
    // The curly quotes put text outside ASCII into the seed.
    text.text = QStringLiteral("Open the \u201csettings\u201d");
    text.anchor = TextAnchor::bottomTrailing;
    Annotation caption = annotation(11, AnnotationKind::text, 3, 4.5);
    caption.isSubtitle = true;
    // Emptied so that the caption is written without a backdrop; writeProjects() does the same for
    // the subtitles of the edited look.
    caption.backdrop.reset();
    caption.placedFreely = true;
    // writeScreenshotFiles() refers to this box and the ellipse below by their ids, 12 and 13, so
    // renumbering them here means changing them there.
    Annotation box = annotation(12, AnnotationKind::rectangle, 1, 2);
    box.filled = true;
    box.color = OrvelColor { 1, 0.2, 0.1, 0.8 };
    Annotation ellipse = annotation(13, AnnotationKind::ellipse, 2, 5);
    ellipse.anchoredToContent = false;
    Annotation arrow = annotation(14, AnnotationKind::arrow, 4, 6);
    Annotation stroke = annotation(15, AnnotationKind::freehand, 5, 7);
    stroke.setStroke({ { 0.1, 0.1 }, { 0.2, 0.25 }, { 0.4, 0.2 } });
    Annotation image = annotation(16, AnnotationKind::image, 6, 9);
    // The file name repeats this annotation's own id, written out by hand in the form fixedId(16)
    // has, so the two change together.
    image.imageAsset = QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E16.png");
    image.imageAspect = 1.5;
    edit.annotations = { text, caption, box, ellipse, arrow, stroke, image };

    edit.removedZooms = { { 2.5, 4 } };
    AudioTrack narration;
    narration.id = fixedId(20);
    narration.source = QStringLiteral("take.m4a");
    narration.label = QStringLiteral("Narration 1");
    narration.origin = AudioOrigin::narration;
    narration.start = 1;
    narration.duration = 3;
    narration.gain = 0.8;
    AudioTrack song;
    song.id = fixedId(21);
    song.source = QStringLiteral("song.mp3");
    song.label = QStringLiteral("Song");
    song.sourceStart = 10;
    song.duration = 8;
    song.isMuted = true;
    edit.audio.added = { narration, song };
    // The recorded tracks are edited in place rather than listed with the added ones: one is
    // removed and the other set to half gain.
    edit.audio.microphone.isRemoved = true;
    edit.audio.systemAudio.gain = 0.5;
    return edit;
}

QJsonValue manifest(
    const CaptureMetadata& metadata, const RenderSettings& render, const std::optional<EditState>& edits)
{
    QJsonObject object { { "version", RecordingProject::manifestVersion }, { "metadata", metadata.toJson() },
        { "render", render.toJson() } };
    // Without edits the key is left out altogether, not written as null, so no-edits.json shows a
    // reader the case of a missing key.
    if (edits)
        object.insert(QLatin1String("edits"), edits->toJson());
    return object;
}

// Each manifest uses a different kind of capture target: a display with an untouched edit, a
// window with a changed look and the full edit, and a region with no edits at all.
void writeProjects()
{
    EditState initial = EditState::initial(12.5);
    initial.cuts.segments.front().id = fixedId(1); // the same file on every run
    writeJson("project", "initial.json", manifest(metadata(CaptureTarget::Display { 1 }), RenderSettings(), initial));

    CaptureMetadata window
        = metadata(CaptureTarget::Window { 77, QStringLiteral("Terminal"), QStringLiteral("xterm") });
    window.hasCamera = true;
    window.cameraOffset = 0.25;
    window.hasClickEvents = true;
    RenderSettings look;
    look.background = BackgroundStyle::Solid { OrvelColor { 0.1, 0.2, 0.3, 1 } };
    look.aspect = AspectPreset::vertical;
    look.titleBar = TitleBarStyle::dark;
    look.subtitles.backdrop.reset();
    look.branding.logoPath = QStringLiteral("/home/user/logo.png");
    look.branding.logo.enabled = true;
    look.branding.watermark.enabled = true;
    writeJson("project", "edited.json", manifest(window, look, fullEdit()));

    CaptureMetadata region = metadata(CaptureTarget::Region { 2, QRectF(100, 50, 640, 480) });
    region.importedFrom = QStringLiteral("/home/user/Videos/talk.mp4");
    RenderSettings plain = RenderSettings::plain();
    plain.background = BackgroundStyle::Image { QStringLiteral("/home/user/Pictures/sky.jpg") };
    writeJson("project", "no-edits.json", manifest(region, plain, std::nullopt));
}

// The main timeline has one event of each kind listed, 1/120 s apart, so the eighth falls at 7/120
// s (about 0.058) with x at about 102.8 and y at about 199.7. The same timeline is then written in
// two forms, the compact file form and the strict coder's, next to one with no events.
void writeTimelines()
{
    CursorTimeline timeline;
    const CursorEventKind kinds[]
        = { CursorEventKind::move, CursorEventKind::drag, CursorEventKind::leftDown, CursorEventKind::leftUp,
              CursorEventKind::rightDown, CursorEventKind::rightUp, CursorEventKind::scroll, CursorEventKind::key };
    double t = 0;
    for (const CursorEventKind kind : kinds) {
        timeline.events.push_back({ t, 100.5 + t * 40, 200.25 - t * 10, kind });
        t += 1.0 / 120;
    }
    // An outlier on purpose: its time is negative and earlier than the events before it, x is
    // negative too, and y is tiny but not zero.
    timeline.events.push_back({ -0.02, -40, 1e-7, CursorEventKind::move });
    timeline.originSamples = { { 0, QRectF(100, 50, 1280, 800) }, { 3.5, QRectF(140, 60, 1200, 700) } };
    write("cursor", "timeline.json", timeline.toFileBytes());
    write("cursor", "empty.json", CursorTimeline().toFileBytes());
    // The strict coder's form (pretty-printed, spaces) that the fast reader hands back to it in part.
    write("cursor", "pretty.json", json::toBytes(timeline.toJson()));
}

void writeSettings()
{
    writeJson("settings", "look-default.json", RenderSettings().toJson());
    writeJson("settings", "look-plain.json", RenderSettings::plain().toJson());
    CaptureOptions options;
    options.microphoneDeviceID = QStringLiteral("alsa_input.usb-mic");
    options.cameraDeviceID = QStringLiteral("/dev/video0");
    writeJson("settings", "capture-options.json", options.toJson());
    // Format and codec are separate fields, so this record can ask for GIF and still name a video
    // codec.
    ExportSettings gif = ExportSettings::defaultSettings();
    gif.format = ExportFormat::gif;
    gif.videoCodec = VideoCodec::hevc;
    writeJson("settings", "export-default.json", ExportSettings::defaultSettings().toJson());
    writeJson("settings", "export-gif.json", gif.toJson());
    BrandingSettings branding;
    branding.logoPath = QStringLiteral("/home/user/logo.png");
    branding.watermark.pattern = WatermarkPattern::grid;
    writeJson("settings", "branding.json", branding.toJson());
    ZoomSettings zoom;
    zoom.style = ZoomStyle::dramatic;
    writeJson("settings", "zoom.json", zoom.toJson());
}

// A canvas of two pictures (one cropped, one hidden), each kind of annotation with a blur region and a numbered
// step, and an export note; an empty canvas; and a library index of three records.
void writeScreenshotFiles()
{
    ScreenshotCanvas canvas;
    canvas.id = fixedId(30);
    canvas.title = QStringLiteral("Release notes");
    canvas.created = { 765432109.5 };
    canvas.modified = { 765432200.25 };
    CanvasImage first;
    first.id = fixedId(31);
    first.name = QStringLiteral("Image 1");
    first.asset = QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E31.png");
    first.pixelSize = QSizeF(2880, 1800);
    first.libraryItem = fixedId(40);
    canvas.add(first);
    // Cropped through the canvas's own element, after adding it. The local picture stays
    // uncropped, so the copy made from it below starts without a crop.
    canvas.images.back().setCrop({ 0.1, 0.2, 0.7, 0.6 });
    // Copying also carries over the library item, so both pictures point to record 40, the first
    // one in the index written below.
    CanvasImage second = first;
    second.id = fixedId(32);
    second.name = QStringLiteral("Image 2");
    second.asset = QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E32.jpeg");
    second.pixelSize = QSizeF(640, 400);
    second.source = ImageSource::pasted;
    second.isHidden = true;
    canvas.add(second);
    canvas.arrangement = CanvasArrangement::grid;
    canvas.annotations = fullEdit().annotations;
    // These ids must belong to annotations of fullEdit(): 12 is the filled rectangle, which
    // becomes the blur region, and 13 the ellipse, which becomes step number 2.
    canvas.blurRegions = { fixedId(12) };
    canvas.steps = { { fixedId(13), 2 } };
    canvas.isEdited = true;
    canvas.exportInfo = CanvasExportInfo { QStringLiteral("PNG"), true, QStringLiteral("/home/user/shot.png"),
        ReferenceDate { 765432300 } };
    writeJson("screenshot_canvas", "canvas.json", canvas.toJson());
    ScreenshotCanvas empty;
    empty.id = fixedId(33);
    empty.created = { 765432109 };
    empty.modified = empty.created;
    writeJson("screenshot_canvas", "empty.json", empty.toJson());

    // Joined by hand and left without its closing bracket, so that both files can grow from the
    // same three records: raw.json closes it at once, while same-file.json adds a fourth record
    // first.
    QByteArray index("[");
    QByteArray firstRecord;
    for (int i = 0; i < 3; ++i) {
        ScreenshotItem item;
        item.id = fixedId(40 + i);
        // QUuid writes lower-case digits; upper case gives the form used in the other asset names.
        item.file = item.id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".png");
        item.name = QStringLiteral("Screenshot");
        item.source = ImageSource(i);
        item.created = ReferenceDate { 765432000.0 + i };
        item.fileType = QStringLiteral("PNG");
        item.pixelSize = QSizeF(1440 + i, 900);
        item.byteSize = 1000 * (i + 1);
        index += (i ? "," : "") + item.toJsonBytes();
        // Kept for the fourth record, whose id is changed by a text replacement. The pattern
        // includes the closing quote and comma, so it matches the id but not the file name, where
        // .png follows the same digits. It relies on the id being written in upper case with
        // another field after it; otherwise nothing would be replaced.
        if (i == 0)
            firstRecord = item.toJsonBytes();
    }
    write("screenshot_library", "raw.json", index + ']');
    // A second record, of another id, naming the first record's file.
    write("screenshot_library", "same-file.json",
        index + ',' + QByteArray(firstRecord).replace("E621E1F8-C36C-495A-93FC-0C247A3E6E40\",", "E621E1F8-C36C-495A-93FC-0C247A3E6E49\",") + ']');
}

void writeMovies()
{
    // The movie writer takes a path rather than bytes, so these files bypass write() and need
    // their folder made here.
    const QDir folder(g_corpus + QStringLiteral("/media"));
    QDir().mkpath(folder.path());
    SyntheticMovie movie;
    movie.size = QSize(32, 32);
    movie.keyFrameInterval = 2;
    movie.paintFrame = [](int i) {
        QImage image(32, 32, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 60, 200, 200));
        return image;
    };
    // Like capture.mov: fragmented, one PCM track (kept to two frames at 120 Hz: PCM takes 384 kB a second).
    movie.frameRate = { 120, 1 };
    // Two frames at 120 Hz last 1/60 s, which keeps the sound to about 6.4 kB.
    movie.frameCount = 2;
    movie.tones = { { 440, 0.5, SyntheticMovie::AudioCodec::PcmFloat } };
    movie.fragmented = true;
    movie.write(folder.filePath(QStringLiteral("capture.mov")));
    // An inserted clip: turned, starting late, with AAC.
    movie.fragmented = false;
    // The same object is used again, so size, key-frame interval and painter carry over, and
    // whatever differs must be set anew. Three frames at 30 Hz last 0.1 s. Rotation and start time
    // are set only after capture.mov is written, so that file has neither.
    movie.frameRate = { 30, 1 };
    movie.frameCount = 3;
    movie.tones = { { 660, 0.3, SyntheticMovie::AudioCodec::Aac } };
    movie.rotation = 90;
    movie.startTime = 10;
    movie.write(folder.filePath(QStringLiteral("rotated.mp4")));
}

} // namespace

// Exits with 2 when the folder argument is missing or there are extra ones, and with 1 when a
// writer throws an Error. The writers do not read each other's files, so their order is free, but
// the corpus path must be set before the first.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    g_corpus = QString::fromLocal8Bit(argv[1]);
    try {
        writeProjects();
        writeTimelines();
        writeSettings();
        writeScreenshotFiles();
        writeMovies();
    } catch (const Error& error) {
        std::fprintf(stderr, "%s (%s)\n", qPrintable(error.message()), qPrintable(error.detail()));
        return 1;
    }
    return 0;
}
