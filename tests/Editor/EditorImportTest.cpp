#include "Editor/EditorImport.h"
#include "EditorTestKit.h"

#include "Playback/PreviewController.h"
#include "Shell/Prompter.h"
#include "TestSupport/ContainerMovies.h"
#include "TestSupport/IndexedMovies.h"
#include "TestSupport/StillFiles.h"
#include "TestSupport/TestFiles.h"
#include "TestSupport/Tones.h"
#include "TestSupport/Waiting.h"
#include "Timeline/TimelineModel.h"

#include <QDir>
#include <QThreadPool>
#include <QTimer>
#include <QUndoStack>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Keeps each file panel's request and its answer for the test to give when it likes.
class PanelPrompter : public Prompter {
public:
    PanelPrompter() { Prompter::install(this); }
    ~PanelPrompter() override { Prompter::install(nullptr); }

    void alert(QWidget*, const Alert&, std::function<void(int)> answer) override { answer(-1); }
    void chooseFiles(QWidget*, const FilePanel& panel, std::function<void(std::optional<QStringList>)> answer) override
    {
        panels.push_back(panel);
        pending = std::move(answer);
    }
    void askText(QWidget*, const TextPrompt&, std::function<void(std::optional<QString>)> answer) override
    {
        answer(std::nullopt);
    }
    void answer(const std::optional<QStringList>& files) { std::exchange(pending, {})(files); }

    std::vector<FilePanel> panels;
    std::function<void(std::optional<QStringList>)> pending;
};

// Where each inserted clip (one with a movie of its own) starts in output time, in cut-list order.
std::vector<double> insertedStarts(const EditState& edits)
{
    const std::vector<double> starts = edits.cuts.outputStarts();
    std::vector<double> inserted;
    for (size_t i = 0; i < starts.size(); ++i)
        if (edits.cuts.segments[i].source)
            inserted.push_back(starts[i]);
    return inserted;
}

QString movieIn(const QTemporaryDir& folder, const QString& name, int frames, std::vector<double> tones = {})
{
    const QString path = folder.filePath(name);
    writeMovie(path, { .frameCount = frames, .fps = 10, .tones = std::move(tones) });
    return path;
}

QString pictureIn(const QTemporaryDir& folder, const QString& name, QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString path = folder.filePath(name);
    writeFile(path, encodedPicture(picture, "png"));
    return path;
}

bool seekTo(EditorWorld& world, double time)
{
    world.model->controller()->seek(time);
    return waitTurningEvents([&] { return world.model->controller()->currentTime() == time; });
}

} // namespace

// Three videos chosen at the playhead 10 s go end to end from there, each its own step, the last one selected and
// shown once the preview has reloaded; the time is the one read when the panel opened.
TEST(EditorImport, ChosenVideosGoEndToEndFromThePlayheadOfThePanel)
{
    PanelPrompter prompter;
    EditorWorld world;
    world.model->prepare();
    ASSERT_TRUE(world.prepared());
    EditorImport import(world.model.get(), nullptr);
    ASSERT_TRUE(seekTo(world, 10));
    const QStringList files { movieIn(world.folder, QStringLiteral("two.mov"), 20),
        movieIn(world.folder, QStringLiteral("three.mov"), 30), movieIn(world.folder, QStringLiteral("four.mov"), 40) };

    import.importFiles();
    ASSERT_EQ(prompter.panels.size(), 1u);
    EXPECT_TRUE(prompter.panels[0].multiple);
    EXPECT_EQ(prompter.panels[0].title, QStringLiteral("Add Media"));
    EXPECT_EQ(prompter.panels[0].message, QStringLiteral("Choose videos or images to add at the playhead."));
    for (const QString glob : { "*.mov", "*.mp4", "*.m4v", "*.png", "*.jpg", "*.gif", "*.heic" })
        EXPECT_TRUE(prompter.panels[0].filters.join(' ').contains(glob)) << glob.toStdString();
    ASSERT_TRUE(seekTo(world, 0)) << "the playhead moves on while the panel is up";
    QSignalSpy settled(&import, &EditorImport::clipsSettled);
    prompter.answer(files);
    ASSERT_TRUE(world.model->notices().notice());
    EXPECT_EQ(world.model->notices().notice()->title, QStringLiteral("Adding 3 files…"));
    ASSERT_TRUE(waitTurningEvents([&] { return settled.size() == 1; }, 120));

    const EditState& edits = world.edits();
    ASSERT_EQ(edits.cuts.segments.size(), 5u) << "the recording split at 10 s around three clips";
    const std::vector<double> added = insertedStarts(edits);
    ASSERT_EQ(added.size(), 3u);
    // Each starts where the one before ends; a converted movie keeps its source's length to the frame.
    std::vector<double> lengths;
    for (const ClipSegment& segment : edits.cuts.segments)
        if (segment.source)
            lengths.push_back(segment.outputLength());
    EXPECT_NEAR(added[0], 10, 1e-6);
    EXPECT_NEAR(added[1], added[0] + lengths[0], 1e-6);
    EXPECT_NEAR(added[2], added[1] + lengths[1], 1e-6);
    EXPECT_NEAR(added[1], 12, 1e-6);
    EXPECT_NEAR(added[2], 15, 1e-6);
    QUndoStack& steps = *world.document->undoStack();
    ASSERT_EQ(steps.count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(steps.text(i), QStringLiteral("Add Clip"));
    EXPECT_EQ(world.model->selection(), TimelineSelection::clip(edits.cuts.segments[3].id));
    EXPECT_FALSE(world.model->notices().notice()) << "the progress notice goes when the job ends";
    ASSERT_TRUE(waitTurningEvents([&] { return !world.model->pendingSeek(); }, 30));
    EXPECT_NEAR(world.model->controller()->currentTime(), added[2], 1e-6);
}

// A picture becomes a 3-s clip; a file that fails is skipped and named once at the end; the end removes only
// the job's own progress notice, not one another job showed meanwhile.
TEST(EditorImport, AFailingFileIsSkippedAndNamedAfterTheOthers)
{
    EditorWorld world;
    world.model->prepare();
    ASSERT_TRUE(world.prepared());
    EditorImport import(world.model.get(), nullptr);
    const QString bad = world.folder.filePath(QStringLiteral("bad.mp4"));
    writeFile(bad, "this is text, not a movie\n");
    const QList<QUrl> files { QUrl::fromLocalFile(pictureIn(world.folder, QStringLiteral("shot.png"), { 40, 30 })),
        QUrl::fromLocalFile(bad), QUrl::fromLocalFile(movieIn(world.folder, QStringLiteral("one.mov"), 10)) };
    QSignalSpy settled(&import, &EditorImport::clipsSettled);
    import.addClips(files, 0);
    import.addClips({ files[2] }, 12);
    EditorNotice other;
    other.title = QStringLiteral("Copying…");
    other.key = QStringLiteral("clipboard");
    other.lifetime = 600;
    world.model->notices().show(other);
    ASSERT_TRUE(waitTurningEvents([&] { return settled.size() == 2; }, 120));

    std::vector<double> lengths;
    for (const ClipSegment& segment : world.edits().cuts.segments)
        if (segment.source)
            lengths.push_back(segment.outputLength());
    ASSERT_EQ(lengths.size(), 3u);
    EXPECT_NEAR(lengths[0], 3, 1e-6) << "a still picture plays 3 s";
    ASSERT_TRUE(world.model->notices().notice());
    const EditorNotice failure = *world.model->notices().notice();
    EXPECT_EQ(failure.style, EditorNotice::Style::error);
    EXPECT_EQ(failure.title, QStringLiteral("Couldn't import “bad.mp4”"));
    EXPECT_EQ(failure.detail, QStringLiteral("The file is damaged or uses a codec we can't read."));

    // Only another job's notice shown while converting: it stays.
    import.addClips({ files[2] }, 0);
    world.model->notices().show(other);
    ASSERT_TRUE(waitTurningEvents([&] { return settled.size() == 3; }, 120));
    ASSERT_TRUE(world.model->notices().notice());
    EXPECT_EQ(world.model->notices().notice()->title, QStringLiteral("Copying…"));
}

// Sound files all start at the time given, one step each; a file without sound is told by its name; the audio
// group opens anyway, with no step of its own. The library's files split into clips and tracks at one playhead.
TEST(EditorImport, SoundFilesStartTogetherAndFailuresAreToldEach)
{
    PanelPrompter prompter;
    EditorWorld world([](RecordingProject& p) { p.edits.audio.isCollapsed = true; });
    world.model->prepare();
    ASSERT_TRUE(world.prepared());
    EditorImport import(world.model.get(), nullptr);
    ASSERT_TRUE(seekTo(world, 5));
    const QString first = world.folder.filePath(QStringLiteral("first.wav"));
    const QString second = world.folder.filePath(QStringLiteral("second.wav"));
    writeMonoWav(first, { { 440, 2 } }, 0.3, 48000);
    writeMonoWav(second, { { 660, 1 } }, 0.3, 48000);
    const QString silent = movieIn(world.folder, QStringLiteral("x.mp4"), 10);

    QSignalSpy settled(&import, &EditorImport::audioSettled);
    import.importAudio();
    ASSERT_EQ(prompter.panels.size(), 1u);
    EXPECT_EQ(prompter.panels[0].title, QStringLiteral("Add Audio"));
    EXPECT_EQ(prompter.panels[0].message, QStringLiteral("Choose audio to add at the playhead."));
    EXPECT_TRUE(prompter.panels[0].filters.join(' ').contains(QStringLiteral("*.mp3")));
    prompter.answer(QStringList { first, silent, second });
    EXPECT_FALSE(world.edits().audio.isCollapsed) << "the group opens at once";
    ASSERT_TRUE(waitTurningEvents([&] { return settled.size() == 1; }, 60));
    const std::vector<AudioTrack>& added = world.edits().audio.added;
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0].start, 5);
    EXPECT_EQ(added[1].start, 5);
    ASSERT_TRUE(world.model->notices().notice());
    EXPECT_EQ(world.model->notices().notice()->title, QStringLiteral("Could not add x.mp4"));
    EXPECT_EQ(world.model->notices().notice()->detail, QStringLiteral("That file has no sound we can read."));
    EXPECT_EQ(world.document->undoStack()->count(), 2);
    world.document->undoStack()->undo();
    ASSERT_EQ(world.edits().audio.added.size(), 1u);
    EXPECT_EQ(world.edits().audio.added[0].label, QStringLiteral("first"));
    EXPECT_FALSE(world.edits().audio.isCollapsed);

    // A movie and a sound file from the library: a clip and a track, both at the playhead of the moment.
    QSignalSpy clips(&import, &EditorImport::clipsSettled);
    ASSERT_TRUE(seekTo(world, 2));
    import.addToProject({ movieIn(world.folder, QStringLiteral("talk.mov"), 10), second });
    ASSERT_TRUE(seekTo(world, 7));
    ASSERT_TRUE(waitTurningEvents([&] { return clips.size() == 1 && settled.size() == 2; }, 60));
    EXPECT_EQ(insertedStarts(world.edits()), std::vector<double> { 2 });
    // Both were made for 2 s; a track added before the clip went in was moved on by the clip, as what follows an
    // insertion is.
    const QUndoStack& steps = *world.document->undoStack();
    const bool trackFirst = steps.text(steps.count() - 1) == QStringLiteral("Add Clip");
    const ClipSegment& talk = world.edits().cuts.segments[1];
    EXPECT_NEAR(world.edits().audio.added.back().start, 2 + (trackFirst ? talk.outputLength() : 0), 1e-9);
}

// File ▸ Import offers and takes the movies the opener reads (an MPEG program stream of odd height among them), and
// a sound file chosen there goes to the audio, as from Audio ▸ Import Audio…, instead of failing as a clip.
TEST(EditorImport, TheImportPanelTakesCommonMoviesAndSendsSoundToTheAudio)
{
    PanelPrompter prompter;
    EditorWorld world;
    world.model->prepare();
    ASSERT_TRUE(world.prepared());
    EditorImport import(world.model.get(), nullptr);
    const QString movie = world.folder.filePath(QStringLiteral("movie.mpg"));
    ASSERT_TRUE(writeContainerMovie(movie, containerMovies().front(), QSize(720, 405)));
    const QString voice = world.folder.filePath(QStringLiteral("voice.wav"));
    writeMonoWav(voice, { { 440, 1 } }, 0.3, 48000);

    import.importFiles();
    ASSERT_EQ(prompter.panels.size(), 1u);
    const QString filters = prompter.panels[0].filters.join(' ');
    for (const char* glob :
        { "*.mov", "*.mpg", "*.mpeg", "*.ts", "*.mts", "*.m2ts", "*.avi", "*.ogv", "*.flv", "*.png" })
        EXPECT_TRUE(filters.contains(QLatin1String(glob))) << glob;
    EXPECT_FALSE(filters.contains(QLatin1String("*.mpls"))) << "a disc's playlist is no movie";
    QSignalSpy clips(&import, &EditorImport::clipsSettled);
    QSignalSpy sounds(&import, &EditorImport::audioSettled);
    prompter.answer(QStringList { movie, voice });
    ASSERT_TRUE(waitTurningEvents([&] { return clips.size() == 1; }, 120));
    ASSERT_TRUE(waitTurningEvents([&] { return sounds.size() == 1; }, 30));
    const auto& notice = world.model->notices().notice();
    EXPECT_FALSE(notice && notice->style == EditorNotice::Style::error) << notice->title.toStdString();
    EXPECT_EQ(insertedStarts(world.edits()).size(), 1u);
    ASSERT_EQ(world.edits().audio.added.size(), 1u);
    EXPECT_EQ(world.edits().audio.added[0].label, QStringLiteral("voice"));
}

namespace {

ImportedImage gif(int frames, int delayCentiseconds)
{
    std::vector<QColor> colours;
    for (int i = 0; i < frames; ++i)
        colours.push_back(i % 2 ? Qt::red : Qt::blue);
    return { animatedGif(QSize(20, 20), colours, delayCentiseconds), QStringLiteral("gif"), 1 };
}

ImportedImage still(QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    return { encodedPicture(picture, "png"), QStringLiteral("png"), double(size.width()) / size.height() };
}

// Adds the picture and waits until the call has ended (the picture is decoded on the pool).
bool addImageAndWait(EditorImport& import, const ImportedImage& image, QPointF centre)
{
    QSignalSpy settled(&import, &EditorImport::imageSettled);
    import.addImage(image, centre);
    return waitTurningEvents([&] { return settled.count() == 1; }, 60);
}

void wide(RecordingProject& project)
{
    project.render.aspect = AspectPreset::wide;
}

} // namespace

// Where and how long a picture shows: one second before the playhead for 3 s, within the edit; an animation for
// one loop, 3 to 10 s; 0.34 of the frame wide keeping its shape, at most 0.9 high; one step "Add Image", selected.
TEST(EditorImport, APictureShowsAroundThePlayheadForItsLength)
{
    EditorWorld world(wide);
    world.model->prepare();
    ASSERT_TRUE(world.prepared());
    EditorImport import(world.model.get(), nullptr);
    struct Case {
        const char* name;
        double playhead;
        ImportedImage image;
        double start, end;
        QSizeF span;
    };
    const double square = 0.34 * 16 / 9;
    const std::vector<Case> cases {
        { "still at 0.5 s", 0.5, still({ 30, 30 }), 0, 3, { 0.34, square } },
        { "still at 10 s", 10, still({ 30, 30 }), 9, 12, { 0.34, square } },
        { "a tall picture", 0, still({ 10, 40 }), 0, 3, { 0.34, 0.9 } },
        { "a 1.2-s loop", 0, gif(12, 10), 0, 3, { 0.34, square } },
        { "a 25-s loop", 0, gif(10, 250), 0, 10, { 0.34, square } },
        { "a 6-s loop", 0, gif(3, 200), 0, 6, { 0.34, square } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(seekTo(world, c.playhead));
        const int steps = world.document->undoStack()->count();
        const size_t before = world.edits().annotations.size();
        ASSERT_TRUE(addImageAndWait(import, c.image, QPointF(0.5, 0.5)));
        ASSERT_EQ(world.edits().annotations.size(), before + 1);
        EXPECT_EQ(world.document->undoStack()->count(), steps + 1);
        EXPECT_EQ(world.document->undoStack()->undoText(), QStringLiteral("Add Image"));
        const QSet<QUuid> selected = world.model->selection().annotationIds();
        ASSERT_EQ(selected.size(), 1);
        const auto added = std::find_if(world.edits().annotations.begin(), world.edits().annotations.end(),
            [&](const Annotation& a) { return a.id == *selected.begin(); });
        ASSERT_NE(added, world.edits().annotations.end());
        EXPECT_EQ(added->kind, AnnotationKind::image);
        EXPECT_NEAR(added->start, c.start, 1e-6);
        EXPECT_NEAR(added->end, c.end, 1e-6);
        EXPECT_NEAR(added->to.x() - added->from.x(), c.span.width(), 1e-6);
        EXPECT_NEAR(added->to.y() - added->from.y(), c.span.height(), 1e-6);
        ASSERT_TRUE(added->imageAsset);
        EXPECT_TRUE(QFile::exists(world.document->project().url + QStringLiteral("/assets/") + *added->imageAsset));
    }
    EXPECT_TRUE(std::is_sorted(world.edits().annotations.begin(), world.edits().annotations.end(),
        [](const Annotation& a, const Annotation& b) { return a.start < b.start; }));
    const size_t count = world.edits().annotations.size();
    world.document->undoStack()->undo();
    EXPECT_EQ(world.edits().annotations.size(), count - 1) << "Undo takes the last picture away";

    // An edit of 2 s: the picture fits inside it.
    EditorWorld shortEdit([](RecordingProject& p) { p.edits.cuts.segments = { clip(0, 2) }; });
    shortEdit.model->prepare();
    ASSERT_TRUE(shortEdit.prepared());
    EditorImport shortImport(shortEdit.model.get(), nullptr);
    ASSERT_TRUE(seekTo(shortEdit, 1.5));
    ASSERT_TRUE(addImageAndWait(shortImport, still({ 30, 30 }), QPointF(0.5, 0.5)));
    ASSERT_EQ(shortEdit.edits().annotations.size(), 1u);
    EXPECT_EQ(shortEdit.edits().annotations[0].start, 0);
    EXPECT_EQ(shortEdit.edits().annotations[0].end, 2);
}

// A picture over the decoding limits (a huge still, or a tiny GIF whose frames are each composed at a huge size)
// is refused at once with the limits' sentence, and one whose header reads but whose pixels do not decode is
// refused as damaged: no annotation, no step, nothing left in the bundle. A picture whose editor goes away while
// it is decoded adds nothing.
TEST(EditorImport, APictureThatCannotBeDecodedIsRefusedWithItsReason)
{
    EditorWorld world;
    world.model->prepare();
    ASSERT_TRUE(world.prepared());
    EditorImport import(world.model.get(), nullptr);
    const QString limits = QStringLiteral("Pictures can have at most 64 megapixels; animations at most 2560 \u00d7 "
                                          "1600 pixels a frame, and 300 frames of 1280 \u00d7 720 or as many pixels "
                                          "in fewer frames.");
    QByteArray damaged = still({ 30, 30 }).data;
    const qsizetype pixels = damaged.indexOf("IDAT") + 4;
    ASSERT_GT(pixels, 4);
    damaged.replace(pixels, 8, QByteArray(8, 'x')); // the header reads, the compressed pixels do not
    const struct {
        const char* name;
        ImportedImage image;
        QString reason;
    } rows[] = {
        { "a still of 10000 x 10000", { gifBomb({ 10000, 10000 }, 1), QStringLiteral("gif"), 1 }, limits },
        { "959 bytes: 40 frames of 5600 x 5600", { gifBomb({ 5600, 5600 }, 40), QStringLiteral("gif"), 1 }, limits },
        { "6.9 KB: 300 frames of 5600 x 5600", { gifBomb({ 5600, 5600 }, 300), QStringLiteral("gif"), 1 }, limits },
        { "damaged pixels", { damaged, QStringLiteral("png"), 1 },
            QStringLiteral("The file is damaged or uses a codec we can't read.") },
    };
    const QString assets = world.document->project().url + QStringLiteral("/assets");
    const int steps = world.document->undoStack()->count();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(addImageAndWait(import, row.image, QPointF(0.5, 0.5)));
        EXPECT_TRUE(world.edits().annotations.empty());
        EXPECT_EQ(world.document->undoStack()->count(), steps);
        EXPECT_TRUE(QDir(assets).entryList(QDir::Files).isEmpty());
        const std::optional<EditorNotice>& notice = world.model->notices().notice();
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->style, EditorNotice::Style::error);
        EXPECT_EQ(notice->title, QStringLiteral("Couldn't add the picture"));
        EXPECT_EQ(notice->detail, row.reason);
        world.model->notices().dismiss();
    }

    auto closing = std::make_unique<EditorImport>(world.model.get(), nullptr);
    closing->addImage({ gifBomb({ 1280, 720 }, 150), QStringLiteral("gif"), 1280.0 / 720 }, QPointF(0.5, 0.5));
    closing.reset();
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(120'000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(world.edits().annotations.empty()) << "an editor gone adds nothing";
    EXPECT_EQ(world.document->undoStack()->count(), steps);

    ASSERT_TRUE(addImageAndWait(import, gif(4, 10), QPointF(0.5, 0.5)));
    EXPECT_EQ(world.edits().annotations.size(), 1u) << "a small animation still goes in";
}

// While the preview is zoomed in, a still picture lands on the recorded content under the point; an animated one
// on the same point of the frame, not following the zoom.
TEST(EditorImport, AStillPictureSitsOnTheContentUnderTheZoom)
{
    EditorWorld world(clickedTwice);
    world.model->prepare();
    ASSERT_TRUE(world.prepared());
    ASSERT_FALSE(world.model->segments().empty());
    EditorImport import(world.model.get(), nullptr);
    ASSERT_TRUE(seekTo(world, 1.5));
    const QPointF point(0.3, 0.4);
    const QPointF content = world.model->controller()->contentUnit(point, 1.5);
    ASSERT_GT(std::hypot(content.x() - point.x(), content.y() - point.y()), 0.01) << "the preview is not zoomed";

    ASSERT_TRUE(addImageAndWait(import, still({ 30, 30 }), point));
    ASSERT_TRUE(addImageAndWait(import, gif(4, 10), point));
    ASSERT_EQ(world.edits().annotations.size(), 2u);
    for (const Annotation& a : world.edits().annotations) {
        const bool animated = a.imageAsset->endsWith(QStringLiteral(".gif"));
        SCOPED_TRACE(animated ? "animated" : "still");
        const QPointF centre = (a.from + a.to) / 2;
        const QPointF expected = animated ? point : content;
        EXPECT_NEAR(centre.x(), expected.x(), 1e-9);
        EXPECT_NEAR(centre.y(), expected.y(), 1e-9);
        EXPECT_EQ(a.anchoredToContent, !animated);
    }
}

// An animation within the limits (150 frames, each composed at 1280 x 720) takes a while to decode, and it is
// decoded away from the main thread: a timer of the main thread fires after the picture was handed over and
// before its annotation arrives. It arrives as one step "Add Image", and the preview draws it with all its frames.
TEST(EditorImport, AnAnimationIsDecodedWhileTheMainThreadAnswers)
{
    EditorWorld world(wide);
    world.model->prepare();
    ASSERT_TRUE(world.prepared());
    EditorImport import(world.model.get(), nullptr);
    int ticks = 0;
    std::optional<int> ticksWhenAdded;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    QObject::connect(world.document.get(), &ProjectDocument::projectChanged, [&] {
        if (!ticksWhenAdded && !world.edits().annotations.empty())
            ticksWhenAdded = ticks;
    });
    timer.start(0);
    const int steps = world.document->undoStack()->count();
    import.addImage({ gifBomb({ 1280, 720 }, 150), QStringLiteral("gif"), 1280.0 / 720 }, QPointF(0.5, 0.5));
    EXPECT_TRUE(world.edits().annotations.empty()) << "the picture was decoded before the call returned";
    ASSERT_TRUE(waitTurningEvents([&] { return ticksWhenAdded.has_value(); }, 120));
    EXPECT_GT(*ticksWhenAdded, 0) << "the main thread did not turn while the picture was decoded";

    ASSERT_EQ(world.edits().annotations.size(), 1u);
    EXPECT_EQ(world.document->undoStack()->count(), steps + 1);
    EXPECT_EQ(world.document->undoStack()->undoText(), QStringLiteral("Add Image"));
    const Annotation& added = world.edits().annotations[0];
    EXPECT_FALSE(added.anchoredToContent) << "an animation stays on the frame";
    EXPECT_NEAR(added.end - added.start, 10, 1e-6) << "150 frames of 0.1 s: one loop, at most 10 s";
    const std::vector<AnnotationLayer>& layers = world.model->controller()->scene().annotations;
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].id, added.id);
    EXPECT_EQ(layers[0].frames.size(), 150u);
}
