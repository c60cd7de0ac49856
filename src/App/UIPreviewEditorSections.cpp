/*
 * Draws the editor's views and rendered frames into picture files, in four groups that share one
 * State. The groups must run in the order they stand here: the first makes the timeline project
 * and its paused preview, the second the audio project from it, the third the branding, and later
 * groups read all of these. Views are built over fixed values with callbacks that do nothing, then
 * handed to the preview writer, while frames come from StillRenderer. A failure throws and ends
 * the run at that picture.
 */
#include "App/UIPreviewEditorSections.h"

#include "Annotations/AnnotationOverlay.h"
#include "Annotations/AnnotationOverlayHost.h"
#include "Annotations/AnnotationOverlayModel.h"
#include "Annotations/CaptionEditor.h"
#include "Capture/NarrationRecorder.h"
#include "Composition/CutComposition.h"
#include "Editor/EditorNarration.h"
#include "Editor/NarrationBar.h"
#include "GifSearch/GifPicker.h"
#include "Library/RecordingsSidebar.h"
#include "LookPanels/AnnotationSection.h"
#include "LookPanels/Inspector.h"
#include "LookPanels/LogoPanel.h"
#include "LookPanels/SubtitlesSection.h"
#include "LookPanels/WatermarkPanel.h"
#include "Playback/PreviewController.h"
#include "Project/OpenDocuments.h"
#include "Project/ProjectDocument.h"
#include "Project/RecentProjects.h"
#include "Project/RecordingLibrary.h"
#include "Render/RenderEngine.h"
#include "Render/StillRenderer.h"
#include "Render/SystemWallpaper.h"
#include "ScreenshotWindow/LibrarySidebar.h"
#include "Screenshots/ScreenshotLibrary.h"
#include "Screenshots/ScreenshotWorkspace.h"
#include "SelfTest/PreviewWriter.h"
#include "SelfTest/SelfTest.h"
#include "SelfTest/UIPreviewFixtures.h"
#include "SelfTest/UIPreviewHosts.h"
#include "Shell/AppPaths.h"
#include "Shell/Preferences.h"
#include "Subtitles/SubtitleGenerator.h"
#include "Timeline/TimelineModel.h"
#include "Timeline/TimelineToolbar.h"
#include "Timeline/TimelineView.h"
#include "Timeline/ToolStripModel.h"
#include "ToolStrip/ToolStrip.h"

#include <QDir>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QImageWriter>
#include <QLayout>
#include <QSaveFile>
#include <QVBoxLayout>

namespace tavrin::UIPreviewEditorSections {

using UIPreviewDump::Context;

// Defined here, where the types behind State's unique pointers are complete, as deleting them
// requires.
State::State() = default;
State::~State() = default;

std::shared_ptr<State> makeState()
{
    return std::make_shared<State>();
}

namespace {

// A view with what it is drawn over: the documents, models and recorders it keeps go after the views.
class Holder : public QWidget {
public:
    // Without margins or spacing the view fills the whole picture; form() and the subtitles
    // picture set margins of their own.
    Holder()
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
    }
    // QWidget's destructor would delete the children only after m_kept is gone, leaving views with
    // pointers to dead models. So the direct children are deleted here first, and each takes its
    // own children along.
    ~Holder() override
    {
        qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
        // The vector's own destructor promises no order. Popping from the back frees the newest
        // object first, so in timeline() the model goes before the document it was built on.
        while (!m_kept.empty())
            m_kept.pop_back();
    }

    // Takes ownership and hands back a plain pointer, good until the holder is destroyed. Keep an
    // object before the ones that use it, since the destructor works backwards.
    template <typename T> T* keep(std::unique_ptr<T> object)
    {
        T* kept = object.get();
        m_kept.emplace_back(std::move(object));
        return kept;
    }
    // The view at the top, the rest of the holder left empty below it.
    void placeOnTop(QWidget* view)
    {
        // The cast relies on the constructor having installed a QVBoxLayout; replacing the layout
        // would break it.
        auto* column = static_cast<QVBoxLayout*>(layout());
        column->addWidget(view);
        column->addStretch(1);
    }

private:
    std::vector<std::unique_ptr<QObject>> m_kept;
};

QString file(const Context& run, const char* name)
{
    return run.file(QLatin1String(name));
}

void write(QWidget* view, const QString& path, const PreviewHost& host = {})
{
    writePreview(view, path, host);
}

// Without a size the host leaves it unset, and the writer decides how large the picture becomes.
PreviewHost onWindow(std::optional<QSize> size = std::nullopt)
{
    PreviewHost host;
    host.size = size;
    host.background = PreviewHost::Background::window;
    return host;
}

// The timeline over a copy of `shown`, with the preview's playhead and zoom segments and the selection, as the
// editor shows it; with a narration take, its bar in the toolbar's place.
QWidget* timeline(const RecordingProject& shown, PreviewController& controller, const TimelineSelection& selection,
    const QString& scratch, std::unique_ptr<EditorNarration> narration = {}, double narrationStart = 0)
{
    // The document is kept before the model and the model before the narration take, which sets
    // the order they are destroyed in. The controller is only referred to, so it must outlive the
    // returned widget.
    auto* holder = new Holder;
    ProjectDocument* document = holder->keep(UIPreviewDump::constantDocument(shown, scratch));
    auto* model = holder->keep(std::make_unique<TimelineModel>(document, &controller));
    // Taken from the preview's scene instead of being planned again, so the timeline shows the
    // zooms the preview plays.
    model->setZoomSegments(controller.scene().zoomTrack.segments);
    model->setSelection(selection);
    model->setShortcutsActive(true);
    auto* view = new TimelineView(model);
    if (narration) {
        EditorNarration* take = holder->keep(std::move(narration));
        model->setNarration(take->recorder(), narrationStart);
        auto* bar = new NarrationBar(take, view->toolbarRow());
        // The bar joins the toolbar's own row and the toolbar is hidden rather than removed, so
        // the rest of the view keeps its structure.
        view->toolbarRow()->layout()->addWidget(bar);
        view->toolbar()->hide();
        bar->show();
    }
    holder->layout()->addWidget(view);
    return holder;
}

// The frame of a project at a time, or the end of the dump: the renderer's error, "could not render <file>" for a
// frame without pixels, or the injected failure of the test hook.
StillRenderer::Frame still(
    const RecordingProject& project, const Context& run, double time, int height, const QString& name)
{
    // The hook compares the whole file name before any rendering: with TAVRIN_UITEST_FAIL set to
    // arrows.png the run stops at that picture. An unset variable reads as an empty string and
    // matches no name used here.
    if (qEnvironmentVariable("TAVRIN_UITEST_FAIL") == name)
        SelfTest::fail(QStringLiteral("injected failure at %1 (TAVRIN_UITEST_FAIL)").arg(name));
    StillRenderer::Frame frame = StillRenderer::renderNow(project, run.compositor, time, height);
    // An empty frame is caught here because callers divide by its height and turn its pixels into
    // an image without testing them again.
    if (frame.width <= 0 || frame.height <= 0 || frame.pixels.empty())
        SelfTest::fail(QStringLiteral("could not render ") + name);
    return frame;
}

// A frame drawn by the writer at `size` points.
void framed(const StillRenderer::Frame& frame, const QString& path, QSize size)
{
    PreviewHost host;
    host.size = size;
    write(new UIPreviewDump::OverlayHost(frame.image()), path, host);
}

// The frame is rendered at the same height whatever the scale; only the size it is drawn at
// changes. A frame of 1280 by 720 with scale 0.5 is drawn at 640 by 360 points.
void framed(const RecordingProject& project, const Context& run, double time, const char* name, double scale = 1)
{
    const StillRenderer::Frame frame = still(project, run, time, 720, QLatin1String(name));
    framed(frame, file(run, name), QSize(qRound(frame.width * scale), qRound(frame.height * scale)));
}

// A frame saved as it is, with the writer's line.
void direct(const RecordingProject& project, const Context& run, double time, int height, const QString& name)
{
    // Goes round the preview writer, so the file holds the renderer's own pixels at their own
    // size. That is also why the pass line is printed here.
    const QImage image = still(project, run, time, height, name).image();
    QSaveFile out(run.file(name));
    // The tests run left to right and stop at the first failure. QSaveFile puts the file in place
    // only on commit, so a failed encoding leaves no partial picture under the final name.
    if (!out.open(QIODevice::WriteOnly) || !QImageWriter(&out, "png").write(image) || !out.commit())
        SelfTest::fail(QStringLiteral("could not write ") + name);
    SelfTest::pass(QStringLiteral("%1  %2x%3").arg(name).arg(image.width()).arg(image.height()));
}

// A section of the inspector on its own, in the inspector's width with the window colour behind it.
QWidget* form(QWidget* section)
{
    auto* holder = new Holder;
    holder->layout()->setContentsMargins(12, 12, 12, 12);
    holder->placeOnTop(section);
    return holder;
}

// The annotation overlay over the frame of the timeline project: its annotations, this selection and drawing tool,
// all fixed, over the preview's playhead.
QWidget* overlay(const StillRenderer::Frame& frame, const State& state, const TimelineSelection& selection,
    std::optional<AnnotationKind> tool)
{
    return new UIPreviewDump::OverlayHost(frame.image(), [&](QWidget* host) -> QWidget* {
        // The getter below returns a reference, so the list has to live as long as the callback
        // does. Copies of the callback share this one list through the pointer.
        const auto annotations = std::make_shared<const std::vector<Annotation>>(state.timeline.edits.annotations);
        AnnotationOverlayHost values;
        values.annotations = [annotations]() -> const std::vector<Annotation>& { return *annotations; };
        // The setters drop what they are given, so nothing the view does while it is drawn can
        // alter the annotations or the selection.
        values.setAnnotations = [](std::vector<Annotation>, const QString&, quint64) {};
        values.selection = [selection] { return selection; };
        values.setSelection = [](const TimelineSelection&) {};
        values.newGestureKey = [] { return quint64(1); };
        auto* model = new AnnotationOverlayModel(std::move(values), *state.controller, {});
        model->follow(state.controller.get());
        model->setDrawingTool(tool);
        auto* view = new AnnotationOverlay(model, host);
        // The view needs the model in its constructor, so the model is made first and handed to
        // the view afterwards. It is then deleted with the view, after the view's own destructor
        // has run.
        model->setParent(view);
        return view;
    });
}

// A fixed branding shown by a look panel.
template <typename Panel> QWidget* brandingPanel(const BrandingSettings& branding)
{
    // Works for a panel type that has setBranding and setChooseImage. Choosing an image does
    // nothing, as no one clicks in a picture.
    auto* panel = new Panel;
    panel->setBranding(branding);
    panel->setChooseImage([] {});
    // Controls at full opacity look the same without their fade; QWidget's render() would draw a child with an
    // effect offset from its place, so such a fade is left out.
    for (QWidget* child : panel->template findChildren<QWidget*>()) {
        // The cast gives null for a child with no effect or with another kind. A fade below full
        // opacity stays on, because it is part of how the control looks.
        auto* fade = qobject_cast<QGraphicsOpacityEffect*>(child->graphicsEffect());
        if (fade && fade->opacity() >= 1)
            fade->setEnabled(false);
    }
    return panel;
}

// A preview of the project as the editor makes one, paused at `time`. A timeline takes its length and scale from
// its preview, so each project drawn on a timeline of a length of its own needs its own.
std::unique_ptr<PreviewController> pausedPreview(const RecordingProject& project, const Context& run, double time)
{
    CutComposition composition = CutComposition::makeNow(project);
    std::optional<AudioMix> mix;
    std::optional<CutComposition> camera;
    // The preview plays without what cannot be made, as the editor's does.
    try {
        // The mix is made while the composition is still here, since the controller takes the
        // composition over below. If this throws, the mix stays empty and the preview has none.
        mix = CutComposition::audioMix(project, composition, nullptr);
    } catch (const std::exception&) {
    }
    try {
        camera = CutComposition::cameraNow(project);
    } catch (const std::exception&) {
    }
    auto controller = std::make_unique<PreviewController>(
        project, run.compositor, std::move(composition), std::move(mix), std::move(camera), false, false);
    controller->seek(time);
    // Events posted while the controller was made and sought get a chance to run before a view is
    // drawn from it.
    UIPreviewDump::turnEventLoop(0.1);
    return controller;
}

} // namespace

void timelineToolStripAndInspector(State& state, Context& run)
{
    // The project is stored before the preview is made from it, and both stay in State because the
    // later groups draw over them.
    state.timeline = UIPreviewDump::timelineProject(run.fixture);
    state.controller = pausedPreview(state.timeline, run, 2.2);

    PreviewHost wide;
    wide.width = 780;
    // The second annotation is also the one selected in the overlay picture and shown in the
    // annotation inspector, so the three pictures can be compared.
    write(timeline(state.timeline, *state.controller,
              TimelineSelection::annotation(state.timeline.edits.annotations.at(1).id), run.scratch),
        file(run, "timeline.png"), wide);

    PreviewController& controller = *state.controller;
    auto* strip = new UIPreviewDump::ToolStripHost(
        state.timeline, run.scratch, [&controller](ProjectDocument& document, QWidget* host) -> QWidget* {
            // Both models get the host as parent and are deleted with it. The controller belongs
            // to State and has to outlive them.
            auto* model = new TimelineModel(&document, &controller, host);
            auto* tools = new ToolStripModel(model, host);
            tools->setDrawingTool(AnnotationKind::rectangle);
            ToolStripActions actions;
            actions.insertImage = [](const ImportedImage&) {};
            actions.addImage = [] {};
            auto* view = new ToolStrip(
                tools, &document, AppPaths::support(), GifPicker::applicationConnection(), std::move(actions), host);
            view->setShortcutsActive(true);
            view->setSubtitlesOn(false);
            return view;
        });
    PreviewHost column;
    column.size = QSize(ToolStrip::kWidth, 560);
    write(strip, file(run, "tool-strip.png"), column);

    auto* inspector = new Holder;
    ProjectDocument* document = inspector->keep(UIPreviewDump::constantDocument(state.timeline, run.scratch));
    Inspector::Hooks hooks;
    hooks.wallpaperFolders = SystemWallpaper::defaultFolders();
    auto* panel = new Inspector(document, std::move(hooks));
    panel->setSelection(0, false);
    inspector->layout()->addWidget(panel);
    write(inspector, file(run, "inspector.png"), onWindow(QSize(Inspector::kWidth, 900)));
}

void librarySidebars(State& state, Context& run)
{
    Preferences& preferences = Preferences::shared();
    const QString settings = preferences.fileName();
    // Made before the library, which is given a reference to it; both live in State and so outlast
    // the sidebar built on them.
    state.openDocuments = std::make_unique<OpenDocuments>();
    state.recordings = std::make_unique<RecordingLibrary>(
        settings, RecentProjects(settings), [&preferences] { return preferences.recordingsFolder(); },
        *state.openDocuments);
    state.recordings->reload();
    // Loading may go on after reload() returns, so the sidebar is made only once the library
    // reports the end or the wait is over.
    UIPreviewDump::waitFor([&] { return !state.recordings->isLoading(); }, 30, 0.1);
    LibrarySidebarModel::Hooks hooks;
    hooks.addToProject = [](const QStringList&) {};
    // The sidebar looks again as it shows: the picture waits for that look to end (3 s at most), as the first.
    PreviewHost sidebar;
    sidebar.size = QSize(256, 620);
    // The raw pointer is good for as long as State keeps the library, which must cover the whole
    // time the writer may ask.
    sidebar.ready = [library = state.recordings.get()] { return !library->isLoading(); };
    write(new RecordingsSidebar(*state.recordings, run.fixture.url, settings, std::move(hooks)),
        file(run, "library-recordings.png"), sidebar);

    state.screenshots = std::make_unique<ScreenshotLibrary>(
        QDir(AppPaths::support()).filePath(QStringLiteral("Library/Screenshots")), settings);
    state.workspace = std::make_unique<ScreenshotWorkspace>(*state.screenshots, RenderEngine::shared());
    write(new LibrarySidebar(*state.workspace, settings), file(run, "library-screenshots.png"), { QSize(256, 620) });

    // Nothing in this group draws it; the next group's two timelines do.
    state.audio = UIPreviewDump::makeAudioFixture(state.timeline, run.scratch);
}

void timelineStatesAndLookPanels(State& state, Context& run)
{
    PreviewHost wide;
    wide.width = 900;
    // Drawn over the timeline project's preview, which gives the timeline its length and scale.
    // That fits only while the audio project runs as long as the project it is made from.
    write(timeline(state.audio, *state.controller, TimelineSelection::audio(QStringLiteral("microphone")), run.scratch),
        file(run, "timeline-audio.png"), wide);

    EditorNarration::Pose pose;
    pose.recorder = NarrationRecorder::posed(2.4, UIPreviewDump::narrationPeaks());
    // The microphone is written out here instead of asked of the system, so the picture does not
    // depend on the devices of the machine. The chosen device id has to match an entry in this
    // list.
    pose.microphones = { { QStringLiteral("m"), QStringLiteral("Built-in Audio Analog Stereo") } };
    pose.deviceID = QStringLiteral("m");
    pose.countdown = 3;
    pose.playsVideo = true;
    write(timeline(state.audio, *state.controller, TimelineSelection::none(), run.scratch,
              EditorNarration::posed(std::move(pose), Preferences::shared()), 1.9),
        file(run, "timeline-narrating.png"), wide);

    // Kept in State because the next group renders its branding frames with the same logo. The
    // last panel below gets default settings instead, to show how it looks with nothing chosen.
    state.branding = UIPreviewDump::brandingWithLogo(UIPreviewDump::writeSampleLogo(file(run, "sample-logo.png")));
    write(brandingPanel<LogoPanel>(state.branding), file(run, "logo-panel.png"), onWindow());
    write(brandingPanel<WatermarkPanel>(state.branding), file(run, "watermark-panel.png"), onWindow());
    write(brandingPanel<LogoPanel>(BrandingSettings()), file(run, "logo-panel-empty.png"), onWindow());
}

void renderedFramesAndAnnotations(State& state, Context& run)
{
    const RecordingProject& fixture = run.fixture;
    framed(UIPreviewDump::arrowsProject(fixture), run, 3, "arrows.png");
    framed(UIPreviewDump::titleBarProject(fixture), run, 3, "title-bar-and-shapes.png");

    auto* subtitles = new Holder;
    // The section holds on to the generator it is given, so the generator is kept by the holder,
    // which deletes the section first.
    auto* generator = subtitles->keep(std::make_unique<SubtitleGenerator>(Preferences::shared()));
    generator->pose(SubtitleGenerator::Finished { 12 });
    // The shared fixture is constant, so the microphone flag is set on a copy and the other
    // pictures are unaffected.
    RecordingProject microphone = fixture;
    microphone.metadata.hasMicrophone = true;
    auto* section = new SubtitlesSection(*generator, Preferences::shared());
    section->setProject(microphone);
    section->setSubtitleCount(12);
    section->setStyle(SubtitleStyle { { 1, 1, 1, 1 }, OrvelColor { 0, 0, 0, 0.62 }, 0.042, TextAnchor::bottom });
    section->setActions([] {}, [] {});
    subtitles->layout()->setContentsMargins(12, 12, 12, 12);
    subtitles->placeOnTop(section);
    write(subtitles, file(run, "subtitles-section.png"), onWindow(QSize(292, 560)));

    framed(UIPreviewDump::subtitlesProject(fixture), run, 3, "subtitles-frame.png");

    write(new GifPicker(GifPicker::applicationConnection(), [](const ImportedImage&) {}),
        file(run, "gif-picker-setup.png"), onWindow());

    for (const WatermarkPattern pattern :
        { WatermarkPattern::grid, WatermarkPattern::diagonal, WatermarkPattern::centre }) {
        // Held in a named variable because framed() takes a plain character pointer, which must
        // stay good for the whole call.
        const QByteArray name = QStringLiteral("branding-%1.png").arg(toString(pattern)).toLatin1();
        framed(UIPreviewDump::brandingProject(fixture, state.branding, pattern), run, 3, name.constData(), 0.5);
    }

    // The speed changes make the edit longer than the timeline project: its timeline is scaled by a preview of it.
    const RecordingProject speed = UIPreviewDump::speedProject(state.timeline);
    // Lives to the end of the function, past both timelines drawn over it.
    const std::unique_ptr<PreviewController> speedPreview = pausedPreview(speed, run, 2.2);
    PreviewHost narrow;
    narrow.width = 780;
    write(timeline(speed, *speedPreview, TimelineSelection::clip(speed.edits.cuts.segments.at(2).id), run.scratch),
        file(run, "timeline-speed.png"), narrow);
    PreviewHost wider;
    wider.width = 940;
    // The same edit and preview as the picture before, so what differs comes from the greater
    // width and the missing selection.
    write(timeline(speed, *speedPreview, TimelineSelection::none(), run.scratch), file(run, "timeline-wide.png"),
        wider);

    direct(UIPreviewDump::annotationsProject(fixture), run, 3, 720, QStringLiteral("annotations-frame.png"));
    const RecordingProject anchored = UIPreviewDump::anchoredProject(fixture);
    // One project at one height, rendered at two times, so the pair differs only by what the edit
    // does between them.
    direct(anchored, run, 0.3, 600, QStringLiteral("anchored-wide.png"));
    direct(anchored, run, 2.9, 600, QStringLiteral("anchored-zoomed.png"));

    // One frame serves both overlay pictures, so the failure hook in still() is met here only
    // under the first one's name.
    const StillRenderer::Frame frame = still(state.timeline, run, 2.2, 600, QStringLiteral("annotation-overlay.png"));
    // The width follows the frame's proportions at a height of 420: a frame of 1067 by 600 gives
    // 746.9, rounded to 747. The decimal constant keeps the division from dropping the fraction.
    const QSize size(qRound(420.0 * frame.width / frame.height), 420);
    PreviewHost overlayHost;
    overlayHost.size = size;
    write(overlay(frame, state, TimelineSelection::annotation(state.timeline.edits.annotations.at(1).id), std::nullopt),
        file(run, "annotation-overlay.png"), overlayHost);
    write(overlay(frame, state, TimelineSelection::none(), AnnotationKind::arrow),
        file(run, "annotation-overlay-drawing.png"), overlayHost);

    // Copied so that the reading callback owns its value. Writes are dropped, so the section shows
    // the same annotation however often it reads.
    const Annotation rectangle = state.timeline.edits.annotations.at(1);
    AnnotationBinding binding;
    binding.read = [rectangle] { return std::optional<Annotation>(rectangle); };
    binding.write = [](const Annotation&, const QString&, quint64) {};
    binding.newGestureKey = [] { return quint64(1); };
    write(form(new AnnotationSection(std::move(binding), true, false)), file(run, "annotation-inspector.png"),
        onWindow(QSize(292, 420)));
}

} // namespace tavrin::UIPreviewEditorSections
