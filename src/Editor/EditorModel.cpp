#include "Editor/EditorModel.h"

#include "Editor/EditorSnapshot.h"
#include "Editor/RecordingLossNotice.h"

#include "Composition/CutComposition.h"
#include "Composition/FrameSource.h"
#include "Composition/VideoDecoderAhead.h"
#include "Platform/Gpu/RenderTarget.h"
#include "Platform/Gpu/Texture.h"
#include "Playback/PreviewController.h"
#include "Project/ProjectDocument.h"
#include "Render/Compositor.h"
#include "Shell/Preferences.h"
#include "Support/Continuation.h"
#include "Support/Error.h"
#include "Support/Log.h"
#include "Timeline/TimelineModel.h"

#include <QUndoStack>
#include <QUnhandledException>
#include <QtConcurrent/QtConcurrent>

#include <algorithm>

namespace tavrin {

namespace {

// How long the look waits before it becomes the preferences' default, so a slider's drag writes once.
constexpr int kRenderWriteDelayMs = 300;

// The compositions the preview plays and the scene it draws, built together on the pool from one copy of the
// project: reading the pictures and drawing the annotations of a large project takes a while, during which the
// window and the instance socket keep answering.
struct PreparedMedia {
    CutComposition composition;
    std::optional<AudioMix> mix;
    PreviewController::Sources sources;
    RenderScene scene;
};

// llvmpipe turns a pipeline into machine code the first time it draws with a given state, most of the first
// frame's drawing: a small frame of the scene drawn now, while the window shows and the first picture is converted
// and uploaded, leaves the preview's first frame only its drawing. Nothing is reported when it cannot be drawn.
void warmUpPipelines(const Compositor& compositor, const RenderScene& scene)
{
    try {
        const QSize size(64, 36);
        const std::shared_ptr<RenderTarget> target = RenderTarget::create(compositor.device(), size);
        const unsigned char black[16] = {};
        const std::shared_ptr<Texture> video
            = Texture::makeTexture(TextureFormat::BGRA8, QSize(2, 2), black, 8, compositor.device(), false);
        if (target && video)
            compositor.render(scene.relaidOut(QSizeF(size)).frame(0, video, nullptr), *target);
    } catch (const std::exception& error) {
        qCDebug(log::editor) << "the preview's pipelines were not drawn ahead:" << error.what();
    }
}

PreparedMedia prepareMedia(const RecordingProject& project, const std::shared_ptr<Compositor>& compositor)
{
    PreparedMedia media { CutComposition::makeNow(project), std::nullopt, {}, {} };
    // A mix or a camera that cannot be made leaves the preview without it; nothing is reported.
    try {
        media.mix = CutComposition::audioMix(project, media.composition, nullptr);
    } catch (const std::exception& error) {
        qCWarning(log::editor) << "the preview plays without its audio mix:" << error.what();
    }
    std::optional<CutComposition> camera;
    try {
        camera = CutComposition::cameraNow(project);
    } catch (const std::exception& error) {
        qCWarning(log::editor) << "the preview plays without the camera:" << error.what();
    }
    // Opening the recording's picture (its index read, a decoder made) is the longest part of a long one.
    media.sources = PreviewController::openSources(media.composition, std::move(camera), compositor);
    // The first picture is decoded, converted and queued for upload now, while the pipelines are still being
    // built, rather than by the preview's reader once it starts: the reader then finds the frame at 0 ready.
    try {
        media.sources.screen->seek(0);
    } catch (const std::exception& error) {
        qCDebug(log::editor) << "the preview's first picture was not read ahead:" << error.what();
    }
    media.scene = PreviewController::sceneFor(project, compositor);
    warmUpPipelines(*compositor, media.scene);
    return media;
}

// The project as the preview plays it: a project without clips is played over its whole recording, which the
// empty-project view covers until clips come back (as after the recording was deleted).
RecordingProject playedProject(RecordingProject project)
{
    if (project.edits.cuts.segments.empty())
        project.edits.cuts = EditState::initial(project.metadata.duration).cuts;
    return project;
}

} // namespace

std::unique_ptr<PreviewController> EditorSnapshot::controllerFor(
    const RecordingProject& project, const std::shared_ptr<Compositor>& compositor)
{
    PreparedMedia media = prepareMedia(project, compositor);
    return std::make_unique<PreviewController>(project, compositor, std::move(media.scene),
        std::move(media.composition), std::move(media.sources), std::move(media.mix), false, false);
}

EditorModel::EditorModel(ProjectDocument* document, std::shared_ptr<Compositor> compositor, Preferences& preferences,
    std::unique_ptr<NoticeClock> clock, QObject* parent)
    : QObject(parent)
    , m_document(document)
    , m_compositor(std::move(compositor))
    , m_preferences(preferences)
    , m_notices(document->undoStack(), std::move(clock))
    , m_seen(document->project())
{
    connect(document, &ProjectDocument::projectChanged, this, &EditorModel::documentChanged);
    // The File menu's Export… opens the export sheet, only for a project with clips.
    connect(document, &ProjectDocument::exportRequested, this, [this] {
        if (hasClips())
            setShowingExport(true);
    });
    m_renderWrite.setSingleShot(true);
    m_renderWrite.setInterval(kRenderWriteDelayMs);
    connect(&m_renderWrite, &QTimer::timeout, this, &EditorModel::writeRenderPreference);
    // A recording that has just been made says first what it lost.
    if (std::optional<EditorNotice> lost = RecordingLossNotice::forRecording(document->project()))
        m_notices.show(std::move(*lost));
}

EditorModel::EditorModel(ProjectDocument* document, std::shared_ptr<Compositor> compositor, Preferences& preferences,
    EditorSnapshot snapshot, QObject* parent)
    : EditorModel(document, std::move(compositor), preferences, nullptr, parent)
{
    m_snapshotFrame = std::move(snapshot.frame);
    m_selection = snapshot.selection;
    m_drawingTool = snapshot.tool;
    if (snapshot.controller)
        installController(std::move(snapshot.controller), project());
}

EditorModel::~EditorModel()
{
    writeRenderPreference();
    // The timeline reads the controller; it goes first.
    m_timeline.reset();
}

namespace {

// What describe gives of an Error, or of what the exception says; QtConcurrent wraps what is not a QException, and
// the wrapped error is described.
QString describe(const std::exception& error, QString (*ofError)(const Error&))
{
    if (const auto* own = dynamic_cast<const Error*>(&error))
        return ofError(*own);
    if (const auto* unhandled = dynamic_cast<const QUnhandledException*>(&error); unhandled && unhandled->exception()) {
        try {
            std::rethrow_exception(unhandled->exception());
        } catch (const std::exception& inner) {
            return describe(inner, ofError);
        } catch (...) {
        }
    }
    return QString::fromUtf8(error.what());
}

} // namespace

QString EditorModel::sentence(const std::exception& error)
{
    return describe(error, [](const Error& own) { return own.message(); });
}

QString EditorModel::logText(const std::exception& error)
{
    return describe(error, [](const Error& own) {
        return own.detail().isEmpty() ? own.message() : own.message() + QStringLiteral(" (") + own.detail() + u')';
    });
}

const RecordingProject& EditorModel::project() const
{
    return m_document->project();
}

bool EditorModel::hasClips() const
{
    return !project().edits.cuts.segments.empty();
}

void EditorModel::prepare()
{
    if (m_controller || m_prepareStarted)
        return;
    m_prepareStarted = true;
    // Started from the event loop, as the window shows: the first layout always shows the preview preparing.
    QTimer::singleShot(0, this, &EditorModel::startPreparing);
}

EditorModel::ProjectAhead EditorModel::readAhead(const QString& bundle)
{
    return QtConcurrent::run([bundle]() -> std::optional<RecordingProject> {
        try {
            return playedProject(RecordingProject::load(bundle));
        } catch (const std::exception& error) {
            // The editor's own open reports what is wrong with the bundle.
            qCDebug(log::editor) << "the project was not read ahead:" << bundle << ":" << error.what();
            return std::nullopt;
        }
    });
}

void EditorModel::openMovieAhead(ProjectAhead project)
{
    VideoDecoderAhead::open([project]() mutable {
        // Waiting on the pool for a job of the pool's: a job not started yet runs here.
        const std::optional<RecordingProject> played = project.result();
        if (!played)
            return QString();
        const CutComposition composition = CutComposition::makeNow(*played);
        return composition.video.empty() ? QString() : composition.video.front().file;
    });
}

void EditorModel::drawPipelinesAhead(ProjectAhead project, const std::shared_ptr<Compositor>& compositor)
{
    if (!compositor)
        return;
    try {
        if (const std::optional<RecordingProject> played = project.result())
            warmUpPipelines(*compositor, PreviewController::sceneFor(*played, compositor));
    } catch (const std::exception& error) {
        qCDebug(log::editor) << "no pipelines drawn ahead:" << error.what();
    }
}

void EditorModel::startPreparing()
{
    const RecordingProject copy = project();
    // The player needs a picture.
    const RecordingProject played = playedProject(copy);
    continueWith(QtConcurrent::run([played, compositor = m_compositor] { return prepareMedia(played, compositor); }),
        this,
        [this, copy, played](PreparedMedia media) {
            try {
                installController(
                    std::make_unique<PreviewController>(played, m_compositor, std::move(media.scene),
                        std::move(media.composition), std::move(media.sources), std::move(media.mix), false, false),
                    copy);
            } catch (const std::exception& error) {
                m_loadError = sentence(error);
                qCWarning(log::editor).noquote() << "the preview could not be prepared:" << *m_loadError;
                emit loadErrorChanged();
            }
        })
        .onFailed(this, [this](const std::exception& error) {
            // A movie opened ahead for this preview is not taken now.
            VideoDecoderAhead::release();
            m_loadError = sentence(error);
            qCWarning(log::editor).noquote() << "the preview could not be prepared:" << *m_loadError;
            emit loadErrorChanged();
        });
}

void EditorModel::installController(std::unique_ptr<PreviewController> controller, const RecordingProject& preparedFrom)
{
    m_controller = std::move(controller);
    m_timeline = std::make_unique<TimelineModel>(m_document, m_controller.get());
    m_timeline->setSelection(m_selection);
    m_timeline->setShortcutsActive(shortcutsActive());
    m_timeline->onDeleteRecording = [this](const QUuid& clip) { askToDelete(clip); };
    m_timeline->onDropFeedback = [this](const DropFeedback& feedback) { setTimelineFeedback(feedback); };
    connect(
        m_timeline.get(), &TimelineModel::selectionChanged, this, [this] { setSelection(m_timeline->selection()); });
    segmentsFromScene();
    emit controllerChanged();
    // What changed while the preview was prepared reaches it now.
    if (!(preparedFrom.render == project().render && preparedFrom.edits == project().edits))
        follow(preparedFrom);
    m_preparedLayers.clear();
}

void EditorModel::documentChanged()
{
    const RecordingProject old = std::exchange(m_seen, project());
    follow(old);
    emit projectChanged();
}

void EditorModel::follow(const RecordingProject& old)
{
    const RecordingProject& now = project();
    if (!(old.render == now.render))
        renderChanged(now.render);
    const bool layoutChanged = old.edits.audio.layout() != now.edits.audio.layout();
    const bool cutsChanged = !(old.edits.cuts == now.edits.cuts);
    // One reload serves a change of the layout and of the cuts together.
    if (layoutChanged || cutsChanged)
        reload(cutsChanged);
    if (!(old.edits.audio == now.edits.audio))
        applyAudioMix();
    if (old.edits.removedZooms != now.edits.removedZooms)
        removedZoomsChanged();
    if (old.edits.annotations != now.edits.annotations)
        refreshAnnotations();
    releaseVanished();
}

void EditorModel::renderChanged(const RenderSettings& settings)
{
    if (m_controller)
        m_controller->apply(settings, project());
    segmentsFromScene();
    m_pendingRender = settings;
    m_renderWrite.start();
}

void EditorModel::writeRenderPreference()
{
    m_renderWrite.stop();
    if (m_pendingRender)
        m_preferences.setRender(*std::exchange(m_pendingRender, std::nullopt));
}

void EditorModel::reload(bool cutsChanged)
{
    const quint64 generation = ++m_reloadGeneration;
    m_cutsReloadPending = m_cutsReloadPending || cutsChanged;
    const auto ended = [this, generation] {
        ++m_reloadsEnded;
        // A reload overtaken by a newer one leaves the segments and the pending seek to that one, which plays
        // the latest cut list.
        if (generation == m_reloadGeneration && std::exchange(m_cutsReloadPending, false)) {
            segmentsFromScene();
            if (const std::optional<double> seek = std::exchange(m_pendingSeek, std::nullopt); seek && m_controller)
                m_controller->seek(*seek);
        }
        emit reloadEnded();
    };
    if (!m_controller) {
        ended();
        return;
    }
    // The reload ends from the event loop, never inside the edit that started it, also when its job was done
    // before it was waited for (a busy machine): what the edit's caller sets next, such as the seek an import
    // asks for, is in place when it ends.
    continueLater(m_controller->reloadEdits(project()), this, ended);
}

void EditorModel::applyAudioMix()
{
    if (m_controller)
        m_controller->applyAudioMix(project());
}

void EditorModel::removedZoomsChanged()
{
    if (!m_controller) {
        segmentsFromScene();
        return;
    }
    // Planned on the pool; the zoom lane and the preview keep the last plan until the new one lands.
    continueWith(m_controller->replanZoom(project()), this, [this] { segmentsFromScene(); });
}

void EditorModel::refreshAnnotations()
{
    if (m_controller)
        m_controller->setScene(m_controller->scene().updatingAnnotations(
            renderedAnnotations(), nullptr, std::exchange(m_preparedLayers, {})));
}

std::vector<Annotation> EditorModel::renderedAnnotations() const
{
    std::vector<Annotation> annotations = project().edits.annotations;
    if (m_editingCaption)
        std::erase_if(annotations, [&](const Annotation& a) { return a.id == *m_editingCaption; });
    return annotations;
}

void EditorModel::segmentsFromScene()
{
    // Without clips the preview keeps playing the whole recording under the empty-project view; its zoom plan is
    // not the project's, which has none.
    setSegments(m_controller && hasClips() ? m_controller->scene().zoomTrack.segments : std::vector<ZoomSegment> {});
}

void EditorModel::setSegments(std::vector<ZoomSegment> segments)
{
    if (segments == m_segments)
        return;
    m_segments = std::move(segments);
    if (m_timeline)
        m_timeline->setZoomSegments(m_segments);
    emit segmentsChanged();
    releaseVanished();
}

void EditorModel::releaseVanished()
{
    // An undo or a redo takes items away whatever is selected; a selection left on them would give the inspector
    // and Delete nothing to act on (and Delete an empty step that drops the redo).
    const EditState& edits = project().edits;
    TimelineSelection kept = m_selection;
    for (const QUuid& id : m_selection.annotationIds()) {
        if (std::none_of(
                edits.annotations.begin(), edits.annotations.end(), [&](const Annotation& a) { return a.id == id; }))
            kept = kept.removing(id);
    }
    const auto gone = [&] {
        if (const std::optional<QUuid> clip = m_selection.clipId())
            return std::none_of(edits.cuts.segments.begin(), edits.cuts.segments.end(),
                [&](const ClipSegment& segment) { return segment.id == *clip; });
        if (const std::optional<QUuid> zoom = m_selection.zoomId())
            return std::none_of(
                m_segments.begin(), m_segments.end(), [&](const ZoomSegment& segment) { return segment.id == *zoom; });
        if (const std::optional<QString> row = m_selection.audioRowId()) {
            const std::vector<AudioRow> rows = edits.audioRows(project());
            return std::none_of(rows.begin(), rows.end(), [&](const AudioRow& r) { return r.id == *row; });
        }
        return false;
    };
    if (gone())
        kept = TimelineSelection::none();
    setSelection(kept);
}

void EditorModel::setSelection(const TimelineSelection& selection)
{
    if (selection == m_selection)
        return;
    m_selection = selection;
    if (m_timeline)
        m_timeline->setSelection(selection);
    emit selectionChanged();
    // Selecting anything but the caption being edited ends its editing.
    if (m_editingCaption && m_selection.soleAnnotation() != m_editingCaption)
        setEditingCaption(std::nullopt);
}

void EditorModel::setEditingText(bool editing)
{
    if (editing == m_editingText)
        return;
    const bool before = shortcutsActive();
    m_editingText = editing;
    emit editingTextChanged();
    updateShortcutsActive(before);
}

void EditorModel::setSearchingLibrary(bool searching)
{
    if (searching == m_searchingLibrary)
        return;
    const bool before = shortcutsActive();
    m_searchingLibrary = searching;
    emit searchingLibraryChanged();
    updateShortcutsActive(before);
}

void EditorModel::setEditingCaption(const std::optional<QUuid>& caption)
{
    if (caption == m_editingCaption)
        return;
    const std::optional<QUuid> old = m_editingCaption;
    const bool before = shortcutsActive();
    m_editingCaption = caption;
    emit editingCaptionChanged();
    updateShortcutsActive(before);
    captionEditingChanged(old);
}

void EditorModel::captionEditingChanged(const std::optional<QUuid>& old)
{
    if (old) {
        const std::vector<Annotation>& annotations = project().edits.annotations;
        const auto edited
            = std::find_if(annotations.begin(), annotations.end(), [&](const Annotation& a) { return a.id == *old; });
        if (edited != annotations.end() && edited->text.trimmed().isEmpty()) {
            // A caption left empty goes and leaves the selection. Its removal is an undo step of its own: a new
            // edit written past the undo history would drop that history.
            const QUuid id = *old;
            edit(QStringLiteral("Delete Annotation"), [id](EditState& edits) {
                std::erase_if(edits.annotations, [&](const Annotation& a) { return a.id == id; });
            });
            setSelection(m_selection.removing(id));
        }
    }
    refreshAnnotations();
}

void EditorModel::updateShortcutsActive(bool before)
{
    const bool now = shortcutsActive();
    if (now == before)
        return;
    if (m_timeline)
        m_timeline->setShortcutsActive(now);
    emit shortcutsActiveChanged();
}

void EditorModel::edit(const QString& actionName, const std::function<void(EditState&)>& mutation)
{
    m_document->changeEdits(actionName, mutation);
}

void EditorModel::edit(const QString& actionName, const std::function<void(EditState&)>& mutation,
    std::vector<AnnotationLayer> prepared)
{
    m_preparedLayers = std::move(prepared);
    edit(actionName, mutation);
    // The scene took them with the edit; without a preview yet they wait for the first scene's update.
    if (m_controller)
        m_preparedLayers.clear();
}

double EditorModel::outputAspect(const RecordingProject& project)
{
    switch (project.render.aspect) {
    case AspectPreset::original: {
        const QSizeF size = project.metadata.pixelSize;
        return size.width() / (size.height() <= 1 ? 1.0 : size.height());
    }
    case AspectPreset::wide:
        return 16.0 / 9.0;
    case AspectPreset::vertical:
        return 0.5625;
    case AspectPreset::square:
        return 1;
    case AspectPreset::classic:
        return 4.0 / 3.0;
    }
    return 16.0 / 9.0;
}

QPointF EditorModel::normalised(QPointF location) const
{
    if (m_previewSize.width() <= 1 || m_previewSize.height() <= 1)
        return { 0.5, 0.5 };
    return { std::clamp(location.x() / m_previewSize.width(), 0.0, 1.0),
        std::clamp(location.y() / m_previewSize.height(), 0.0, 1.0) };
}

void EditorModel::setPreviewFeedback(const DropFeedback& feedback)
{
    if (feedback == m_previewFeedback)
        return;
    m_previewFeedback = feedback;
    emit previewFeedbackChanged();
}

void EditorModel::setTimelineFeedback(const DropFeedback& feedback)
{
    if (feedback == m_timelineFeedback)
        return;
    m_timelineFeedback = feedback;
    emit timelineFeedbackChanged();
}

bool EditorModel::showsDropHint() const
{
    return m_previewFeedback.kind == DropFeedback::Kind::supported
        || m_timelineFeedback.kind == DropFeedback::Kind::supported;
}

void EditorModel::setDrawingTool(const std::optional<AnnotationKind>& tool)
{
    if (tool == m_drawingTool)
        return;
    m_drawingTool = tool;
    emit drawingToolChanged();
}

void EditorModel::setShowingExport(bool showing)
{
    if (showing == m_showingExport)
        return;
    m_showingExport = showing;
    emit showingExportChanged();
}

void EditorModel::apply(const EditorAutomation::Request& request)
{
    if (request.seek && m_controller)
        m_controller->seek(*request.seek);
    setDrawingTool(request.tool);
    if (request.selection)
        setSelection(*request.selection);
    setShowingExport(request.showExport);
    if (request.dropFile)
        emit fileDropped(*request.dropFile, { 0.5, 0.5 });
    if (request.askDeleteRecording) {
        const std::vector<ClipSegment>& clips = project().edits.cuts.segments;
        const auto recording
            = std::find_if(clips.begin(), clips.end(), [](const ClipSegment& clip) { return !clip.source; });
        if (recording != clips.end())
            askToDelete(recording->id);
    }
    if (request.confirmDelete && m_deletion)
        deleteRecording(*m_deletion);
    if (request.undo)
        m_document->undoStack()->undo();
    if (request.closeSheets) {
        cancelDeletion();
        emit sheetsClosed();
    }
}

void EditorModel::askToDelete(const QUuid& clip)
{
    const std::optional<RecordingDeletion> deletion = RecordingDeletion::of(project().edits, clip, m_segments);
    if (!deletion)
        return;
    m_deletion = deletion;
    emit deletionChanged();
}

void EditorModel::cancelDeletion()
{
    if (!m_deletion)
        return;
    m_deletion.reset();
    emit deletionChanged();
}

void EditorModel::deleteRecording(const RecordingDeletion& deletion)
{
    cancelDeletion();
    edit(QStringLiteral("Delete Recording"), [&](EditState& edits) { edits.deleteRecording(deletion.clip); });
    setSelection(TimelineSelection::none());
    EditorNotice notice;
    notice.style = EditorNotice::Style::undo;
    notice.title = deletion.deletedTitle();
    notice.lifetime = 10;
    m_notices.show(std::move(notice));
}

} // namespace tavrin
