#pragma once

#include "Annotations/AnnotationOverlayHost.h"
#include "Project/Annotation.h"
#include "Project/AnnotationKind.h"
#include "Project/OneShotTimer.h"
#include "ScreenshotWindow/ScreenshotSnapshot.h"
#include "ScreenshotWindow/ScreenshotTool.h"
#include "Screenshots/CanvasImage.h"
#include "Screenshots/ScreenshotCanvas.h"
#include "Timeline/TimelineSelection.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QMimeData;
class QWidget;

namespace tavrin {

class CanvasController;
class Compositor;
class Preferences;
class ScreenshotWorkspace;

// The editing state of the screenshots window that is not part of the document, apart from any widget: which
// annotations or which image is selected, the current tool, the caption being typed, the focus and drop flags,
// the paste counters and the notice. The document is the workspace's open canvas; every edit made here is one
// assignment of it. The model owns the canvas controller of the stage and keeps it, its own state and the open
// canvas in step.
//
// Reactions. Six values are watched, in this order: the workspace's canvas (by value), its generation, the
// selection, the selected image, the tool and the caption being typed. A change is reacted to after the action
// that made it, in one queued pass on the main thread that hands each reaction the value it had at the previous
// pass and the value the action left; a value set to what it was, or changed and changed back within one
// action, gets no reaction, and neither do the starting values. What a reaction changes is reacted to in a
// later pass. Together the reactions keep annotations and an image from being selected at once (the later
// choice wins), end the typing of a caption when the selection leaves it or a tool is chosen, remove a caption
// left blank, put the controller into crop mode exactly while the crop tool works on a selected image, and
// start a newly loaded canvas with nothing selected and no tool.
//
// The workspace's failed saves and a canvas read with something left out are told in alerts through the Prompter,
// over the window; a failed automatic save once, until a save succeeds again.
//
// Main thread only. The workspace and the preferences must outlive the model. Change signals fire only on a
// real change.
class ScreenshotEditorModel : public QObject {
    Q_OBJECT

public:
    static constexpr double kAnnotationEnd = 1'000'000; // every canvas annotation spans 0 to this, in seconds
    static constexpr const char* kCropHold = "crop";

    // The controller is made on the open canvas with its assets folder; a snapshot gives the starting selected
    // image and tool.
    ScreenshotEditorModel(ScreenshotWorkspace& workspace, std::shared_ptr<Compositor> compositor,
        std::optional<ScreenshotSnapshot> snapshot, Preferences& preferences, QObject* parent = nullptr);
    ~ScreenshotEditorModel() override;

    ScreenshotWorkspace& workspace() const { return m_workspace; }
    Preferences& preferences() const { return m_preferences; }
    const std::shared_ptr<Compositor>& compositor() const { return m_compositor; }
    CanvasController& controller() const { return *m_controller; }
    const std::optional<ScreenshotSnapshot>& snapshot() const { return m_snapshot; }
    // The open canvas's assets folder: its library folder followed by "assets".
    QString assetsDirectory() const;

    const TimelineSelection& selection() const { return m_selection; }
    void setSelection(const TimelineSelection& selection);
    const std::optional<QUuid>& selectedImage() const { return m_selectedImage; }
    void setSelectedImage(const std::optional<QUuid>& id);
    // None: selecting and moving.
    const std::optional<ScreenshotTool>& tool() const { return m_tool; }
    void setTool(const std::optional<ScreenshotTool>& tool);
    const std::optional<QUuid>& editingCaption() const { return m_editingCaption; }
    void setEditingCaption(const std::optional<QUuid>& id);
    // The caption editor on the canvas holds the keyboard focus.
    bool editingText() const { return m_editingText; }
    void setEditingText(bool editing);
    // The library sidebar's search field holds the keyboard focus.
    bool searchingLibrary() const { return m_searchingLibrary; }
    void setSearchingLibrary(bool searching);
    // True while text is typed anywhere in the window: the caption editor or the library search has the focus,
    // or a caption is being typed.
    bool isTyping() const { return m_editingText || m_searchingLibrary || m_editingCaption.has_value(); }

    // How often the pasteboard's current contents were pasted as annotations, and the pasteboard change count
    // that belongs to.
    int pasteCount() const { return m_pasteCount; }
    void setPasteCount(int count) { m_pasteCount = count; }
    int pasteboardChangeCount() const { return m_pasteboardChangeCount; }
    void setPasteboardChangeCount(int count) { m_pasteboardChangeCount = count; }

    // A drag the stage accepts is over the canvas.
    bool isDropTargeted() const { return m_dropTargeted; }
    void setDropTargeted(bool targeted);
    // Handles what was dropped at the stage point (the stage's coordinates) as CanvasDrop tells, in a task of its
    // own; returns at once. The drop point is the canvas point under the stage point when the canvas shows at
    // least one image then, else none. dropHandled follows when the task is done.
    void receiveDrop(const QMimeData* data, QPointF stagePoint);
    // The library sidebar is shown: the shared "workspace.showsLibrary" switch of the preferences.
    bool showsLibrary() const;
    void setShowsLibrary(bool shows);
    // The editor's short notice on the stage.
    const std::optional<QString>& notice() const { return m_notice; }
    void setNotice(const std::optional<QString>& text);
    // Shows the notice for kNoticeDuration; a newer notice replaces it at once and gets its own full time.
    void show(const QString& text);
    static constexpr std::chrono::milliseconds kNoticeDuration { 1600 };
    // The timer that clears the notice (a real one unless a test puts in one it fires by hand).
    void setNoticeTimer(std::unique_ptr<OneShotTimer> timer);

    // The window the model's own alerts stand over (application-modal without one, and while put away).
    void setWindow(QWidget* window);
    QWidget* window() const;

    // Adds the caption "Text" at the centre of the canvas rectangle, selects it alone and starts typing it; the
    // tool goes.
    void addCaption();
    // Removes the annotation from the open canvas (with its picture file in the assets folder, its blur region
    // and its step number) in one assignment, and takes it out of the selection; the selection changes even
    // when no annotation has the id.
    void removeAnnotation(const QUuid& id);
    // Removes the canvas image (every image of that id) and arranges the others again, in one assignment, then
    // deletes its copy in the assets folder; it is no longer the selected image, and crop mode ends. Nothing for an
    // unknown id. Annotations and the library's raw item stay.
    void removeImage(const QUuid& id);

    // The one selected annotation as it is on the open canvas: none when the selection is not exactly one
    // annotation or its id is no longer there. Writing replaces that annotation (one assignment); nothing when
    // there is none.
    std::optional<Annotation> selectedAnnotation() const;
    void setSelectedAnnotation(const Annotation& annotation);

    // Asks for image files (a modal panel over parent), imports them into the library and adds each one the
    // library took to the canvas, then selects the last one added. Cancelling, or nothing added, changes nothing.
    void chooseImages(QWidget* parent);
    static constexpr const char* kChooseImagesMessage = "Choose images to add to the canvas.";
    // The file panels' filter: every file name the system gives the formats the library imports (its own
    // extensions for them first, then the rest the MIME database knows, such as "*.jpe").
    static QString imageFilter();

    // How Capture Area takes a screenshot straight onto the open canvas (the screenshot flow's addArea): it hides
    // window while the area is picked and calls added with the new canvas image. Set by the window's owner before
    // the stage is made; without it Capture Area is off.
    std::function<void(QWidget* window, std::function<void(QUuid)> added)> areaCapture;
    // Capture Area: the tool goes, then the area is captured; the picture it adds becomes the selected image.
    void captureArea(QWidget* window);

    // Puts the controller into crop mode ("crop" held, the selected image shown uncropped) while the crop tool is
    // on and an image is selected, else out of it.
    void syncCrop();

    // The stage. What the annotation overlay draws for the tool: rectangle, ellipse, arrow and freehand draw their
    // kind, highlight and blur rectangles; steps, crop and no tool draw nothing.
    std::optional<AnnotationKind> drawingTool() const;
    // The overlay's write: none ends a drawing tool (steps, crop and no tool stay); a kind does nothing.
    void setDrawingTool(const std::optional<AnnotationKind>& kind);
    static bool isDrawingTool(ScreenshotTool tool);
    // The overlay's creation hook: spans the annotation 0 to kAnnotationEnd; a highlight becomes a translucent
    // yellow filled rectangle, a blur region a filled rectangle of clear white whose id joins the canvas's blur
    // regions (one assignment).
    void configureNew(Annotation& annotation);
    // Applies the change to the open canvas's image of that id (hidden ones included) as one assignment; nothing
    // for an unknown id.
    void updateImage(const QUuid& id, const std::function<void(CanvasImage&)>& change);
    // The crop bar: Reset shows the selected image whole again, Done leaves crop mode keeping the crop.
    void resetCrop();
    void finishCrop();
    // The hint capsule at the top of the stage for the tool (highlight, blur and steps), none for the others.
    std::optional<QString> hintText() const;
    // The crop bar's label.
    QString cropLabel() const;
    // The annotation overlay's host: the open canvas's annotations (each write one assignment) and this
    // selection. The model must outlive it.
    AnnotationOverlayHost annotationHost();

    // Runs the reaction passes due now, until none is left (the queued passes then find nothing to do).
    void settle();

    // The window closes and is kept for its next show: the editing state becomes a new model's (nothing selected,
    // no tool, no caption typed, no typing, no search, no drop, no notice, the paste counters at 0), with the
    // reactions that brings run at once (a caption left blank goes), and the controller lets go of its scene and
    // textures (CanvasController::unload). Until comeBack() the open canvas is followed without being drawn.
    void putAway();
    // The kept window shows again: the controller loads the open canvas as it is now, as a new model's would.
    void comeBack();
    bool isPutAway() const { return m_putAway; }

signals:
    void selectionChanged();
    void selectedImageChanged();
    void toolChanged();
    void editingCaptionChanged();
    void editingTextChanged();
    void searchingLibraryChanged();
    void dropTargetedChanged();
    void showsLibraryChanged();
    void noticeChanged();
    void dropHandled();

private:
    // The watched values as one pass saw them.
    struct Watched {
        ScreenshotCanvas canvas;
        int generation = 0;
        TimelineSelection selection;
        std::optional<QUuid> selectedImage;
        std::optional<ScreenshotTool> tool;
        std::optional<QUuid> editingCaption;
    };

    Watched watchedNow() const;
    void schedulePass();
    void runPass();
    void canvasReaction(const ScreenshotCanvas& canvas);
    void generationReaction();
    void selectionReaction(const TimelineSelection& selection);
    void selectedImageReaction(const std::optional<QUuid>& image);
    void toolReaction(const std::optional<ScreenshotTool>& tool);
    void editingCaptionReaction(const std::optional<QUuid>& previous);
    void addImages(const QStringList& paths);
    // The alerts of the workspace's failures and of a canvas read with something left out.
    void saveFailed(const QString& canvasName, const QString& reason);
    void autosaveFailed(const QString& canvasName, const QString& reason);
    void presentLeftOut();

    ScreenshotWorkspace& m_workspace;
    std::shared_ptr<Compositor> m_compositor;
    std::optional<ScreenshotSnapshot> m_snapshot;
    Preferences& m_preferences;
    std::unique_ptr<CanvasController> m_controller;
    QPointer<QWidget> m_window;

    TimelineSelection m_selection;
    std::optional<QUuid> m_selectedImage;
    std::optional<ScreenshotTool> m_tool;
    std::optional<QUuid> m_editingCaption;
    bool m_editingText = false;
    bool m_searchingLibrary = false;
    int m_pasteCount = 0;
    int m_pasteboardChangeCount = 0;
    bool m_dropTargeted = false;
    std::optional<QString> m_notice;
    std::unique_ptr<OneShotTimer> m_noticeTimer;

    Watched m_seen;
    bool m_passDue = false;
    bool m_putAway = false;
    bool m_presentingLeftOut = false; // an alert of what a canvas left out waits for its answer
    quint64 m_gestureKey = 0;
};

} // namespace tavrin
