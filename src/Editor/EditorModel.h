#pragma once

#include "Editor/EditorAutomation.h"
#include "Editor/EditorNotices.h"
#include "Editor/RecordingDeletion.h"
#include "Controls/DropFeedback.h"
#include "Project/RecordingProject.h"
#include "Render/AnnotationLayer.h"
#include "Render/ImageImport.h"
#include "Timeline/TimelineSelection.h"
#include "Zoom/ZoomSegment.h"

#include <QFuture>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavrin {

class Compositor;
struct EditorSnapshot;
class Preferences;
class PreviewController;
class ProjectDocument;
class TimelineModel;

// The state of one editor window and the rules that keep it in step with its document, apart from any widget.
//
// It prepares the preview once (prepare(): the compositions on the pool, the controller on the main thread; a
// failure leaves loadError for the life of the editor), then follows every change of the document's project by
// comparing the project before and after, in this order: the look (applied to the scene at once, the zoom
// segments taken anew, the look kept as the preferences' default, written coalesced), the audio layout and
// the cut list (one reload of the compositions and the re-timed tracks; for the cut list then the zoom segments
// and a pending seek), the audio state (the mix worked out again), the removed zooms (the zoom planned again,
// then the zoom segments), the annotations (the scene's layers, only those whose annotation changed made
// again). Reloads and re-plans run on the pool: the preview keeps drawing its last frame and scene, and the
// zoom lane its last segments, until the result lands. Of overlapping reloads only the newest sets the zoom
// segments and consumes the pending seek. Changes made while the preview is prepared are applied once it is
// ready. The selection ends the in-place editing of a caption, and a caption left empty when its editing ends
// is removed (one step, "Delete Annotation").
//
// Work it starts (the preparation, reloads, re-plans, mixes) goes on only while the model exists: its
// continuations run in the model's context. Main thread only; change signals fire only on a real change.
class EditorModel : public QObject {
    Q_OBJECT

public:
    // The document and the preferences must outlive the model. clock: the notices' (monotonic when absent).
    EditorModel(ProjectDocument* document, std::shared_ptr<Compositor> compositor, Preferences& preferences,
        std::unique_ptr<NoticeClock> clock = nullptr, QObject* parent = nullptr);
    // An editor frozen in the snapshot's state (EditorSnapshot): its controller, selection and drawing tool are
    // taken at once, and the stage shows the snapshot's still in place of the live preview.
    EditorModel(ProjectDocument* document, std::shared_ptr<Compositor> compositor, Preferences& preferences,
        EditorSnapshot snapshot, QObject* parent = nullptr);
    ~EditorModel() override;

    // The still a snapshot editor shows in place of the live preview; null for a live editor.
    const QImage& snapshotFrame() const { return m_snapshotFrame; }

    ProjectDocument* document() const { return m_document; }
    const RecordingProject& project() const;
    const std::shared_ptr<Compositor>& compositor() const { return m_compositor; }
    bool hasClips() const;

    // The preview: absent while it is prepared and after a failed preparation (then loadError says why).
    void prepare();
    PreviewController* controller() const { return m_controller.get(); }
    const std::optional<QString>& loadError() const { return m_loadError; }
    bool isPreparing() const { return !m_controller && !m_loadError; }
    // The timeline's model, made with the controller.
    TimelineModel* timeline() const { return m_timeline.get(); }

    const TimelineSelection& selection() const { return m_selection; }
    void setSelection(const TimelineSelection& selection);
    // The automatic zoom segments the zoom lane shows, in output time.
    const std::vector<ZoomSegment>& segments() const { return m_segments; }
    // The annotations the renderer draws: all but the caption edited in place.
    std::vector<Annotation> renderedAnnotations() const;

    // Keyboard focus: an overlay text field, a caption edited in place, the library search.
    bool editingText() const { return m_editingText; }
    void setEditingText(bool editing);
    const std::optional<QUuid>& editingCaption() const { return m_editingCaption; }
    void setEditingCaption(const std::optional<QUuid>& caption);
    bool searchingLibrary() const { return m_searchingLibrary; }
    void setSearchingLibrary(bool searching);
    // Whether the editor's keys may act: nothing is being typed.
    bool shortcutsActive() const { return !m_editingText && !m_editingCaption && !m_searchingLibrary; }

    // The drawing tool armed in the tool strip, and whether the export sheet is asked for.
    const std::optional<AnnotationKind>& drawingTool() const { return m_drawingTool; }
    void setDrawingTool(const std::optional<AnnotationKind>& tool);
    bool showingExport() const { return m_showingExport; }
    void setShowingExport(bool showing);

    // Applies a guided tour's request, field by field in order (EditorAutomation::Request); the editor view
    // hands it each new request of EditorAutomation::shared().
    void apply(const EditorAutomation::Request& request);

    // A time to seek to once the next reload of the cut list has finished; set with the edit that needs it.
    const std::optional<double>& pendingSeek() const { return m_pendingSeek; }
    void setPendingSeek(std::optional<double> time) { m_pendingSeek = time; }

    // The one undoable entry of the edit (ProjectDocument::changeEdits).
    void edit(const QString& actionName, const std::function<void(EditState&)>& mutation);
    // The same, with layers made beforehand (off the main thread) for annotations the edit adds: the preview's
    // scene takes them instead of drawing those annotations again, now or, while the preview is prepared, once
    // it is ready (RenderScene::updatingAnnotations).
    void edit(const QString& actionName, const std::function<void(EditState&)>& mutation,
        std::vector<AnnotationLayer> prepared);

    // A project bundle that a launch names, read on the pool once for what is made ahead of its editor: the
    // project as the preview plays it, or none when the bundle cannot be read (the editor's own open reports why).
    // Any thread.
    using ProjectAhead = QFuture<std::optional<RecordingProject>>;
    static ProjectAhead readAhead(const QString& bundle);
    // Starts opening, on the pool, the movie the preview of the project read ahead will play first, for the model
    // that opens the bundle soon after. A bundle that cannot be read opens nothing. Any thread.
    // When the bundle then opens no editor, VideoDecoderAhead::release() lets the movie go.
    static void openMovieAhead(ProjectAhead project);
    // Draws, on the calling thread, a small frame of the scene of the project read ahead with the compositor, so
    // that the pipelines it needs are built before its editor's preview asks for them (while the rest of the
    // application starts). A bundle that cannot be read draws nothing.
    static void drawPipelinesAhead(ProjectAhead project, const std::shared_ptr<Compositor>& compositor);

    // The preview's geometry: the output frame's width over height, and a point of the preview (in its own
    // points, origin top-left) in unit coordinates of the output frame, clamped to [0, 1]; the centre before the
    // preview was measured (more than 1 point on each side).
    static double outputAspect(const RecordingProject& project);
    double outputAspect() const { return outputAspect(project()); }
    const QSizeF& previewSize() const { return m_previewSize; }
    void setPreviewSize(QSizeF size) { m_previewSize = size; }
    QPointF normalised(QPointF location) const;

    // What a drag over the preview or the timeline would do.
    const DropFeedback& previewFeedback() const { return m_previewFeedback; }
    void setPreviewFeedback(const DropFeedback& feedback);
    const DropFeedback& timelineFeedback() const { return m_timelineFeedback; }
    void setTimelineFeedback(const DropFeedback& feedback);
    // The drop hint shows while either target holds a supported drag.
    bool showsDropHint() const;

    // Notices, and deleting the recording at the base of the project.
    EditorNotices& notices() { return m_notices; }
    const std::optional<RecordingDeletion>& deletion() const { return m_deletion; }
    // Counts what deleting the clip takes with it and asks for confirmation; nothing for a clip not in the cuts.
    void askToDelete(const QUuid& clip);
    void cancelDeletion();
    // One undo step "Delete Recording", the selection cleared, and an undo notice of 10 s saying what went.
    void deleteRecording(const RecordingDeletion& deletion);

    // The sentence of a failure for the user: an Error's message, else what the exception says.
    static QString sentence(const std::exception& error);
    // The same for the log: an Error's message and, after it, its detail (what failed inside).
    static QString logText(const std::exception& error);

    // How many reloads of the compositions were started, and how many have ended since the model was made (installed or
    // dropped).
    int reloadsStarted() const { return int(m_reloadGeneration); }
    int reloadsEnded() const { return m_reloadsEnded; }

signals:
    void controllerChanged();
    void loadErrorChanged();
    void selectionChanged();
    void segmentsChanged();
    void editingTextChanged();
    void editingCaptionChanged();
    void searchingLibraryChanged();
    void shortcutsActiveChanged();
    void previewFeedbackChanged();
    void timelineFeedbackChanged();
    void deletionChanged();
    void drawingToolChanged();
    void showingExportChanged();
    // The edit or the look changed (every change of the document's project).
    void projectChanged();
    void reloadEnded();
    // A file or picture dropped on the preview, at a unit point of the output frame; the editor's import adds it.
    // A picture comes as the bytes it was dropped as, so an animated one stays animated.
    void fileDropped(const QUrl& file, QPointF unitPoint);
    void imageDropped(const tavrin::ImportedImage& image, QPointF unitPoint);
    // A tour's request closes the sheets: the drop being asked about is given up (the deletion already is).
    void sheetsClosed();

private:
    void startPreparing();
    void installController(std::unique_ptr<PreviewController> controller, const RecordingProject& preparedFrom);
    void documentChanged();
    // The observers, run for the difference between old and the document's project now.
    void follow(const RecordingProject& old);
    void renderChanged(const RenderSettings& settings);
    void reload(bool cutsChanged);
    void applyAudioMix();
    void removedZoomsChanged();
    void refreshAnnotations();
    void setSegments(std::vector<ZoomSegment> segments);
    // Lets go of the selected items the project or the zoom plan no longer holds.
    void releaseVanished();
    void segmentsFromScene();
    void setEditingCaptionValue(const std::optional<QUuid>& caption);
    void captionEditingChanged(const std::optional<QUuid>& old);
    void updateShortcutsActive(bool before);
    void writeRenderPreference();

    ProjectDocument* m_document;
    std::shared_ptr<Compositor> m_compositor;
    Preferences& m_preferences;
    EditorNotices m_notices;

    std::unique_ptr<PreviewController> m_controller;
    QImage m_snapshotFrame;
    std::unique_ptr<TimelineModel> m_timeline;
    std::optional<QString> m_loadError;
    bool m_prepareStarted = false;
    // The project as the observers last saw it.
    RecordingProject m_seen;

    TimelineSelection m_selection;
    std::vector<ZoomSegment> m_segments;
    bool m_editingText = false;
    std::optional<QUuid> m_editingCaption;
    bool m_searchingLibrary = false;
    std::optional<double> m_pendingSeek;
    QSizeF m_previewSize;
    DropFeedback m_previewFeedback;
    DropFeedback m_timelineFeedback;
    std::optional<RecordingDeletion> m_deletion;
    std::optional<AnnotationKind> m_drawingTool;
    bool m_showingExport = false;
    // Layers made off the main thread for annotations just added, until the scene takes them.
    std::vector<AnnotationLayer> m_preparedLayers;

    // Each reload takes the next number; only the newest one's end counts.
    quint64 m_reloadGeneration = 0;
    bool m_cutsReloadPending = false; // a reload for a change of the cut list has not ended yet
    int m_reloadsEnded = 0;
    // The look waiting to become the preferences' default (writes of a slider's drag come together).
    std::optional<RenderSettings> m_pendingRender;
    QTimer m_renderWrite;
};

} // namespace tavrin
