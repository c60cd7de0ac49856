/*
 * Keeps the view state of the screenshots window beside the workspace's canvas, and keeps the
 * canvas controller in step with both. Setters store a value and emit its signal at once; for the
 * selection, selected image, tool and edited caption they also queue a pass. That pass compares
 * the values last seen with the current ones and runs a reaction per difference; reactions may set
 * further values, which a following pass picks up. Canvas edits change a copy and hand it back to
 * the workspace, whose signal queues the same pass. Callers that need the reactions done at once
 * use settle(). While the window is put away the controller stays unloaded, and comeBack() loads
 * it again.
 */
#include "ScreenshotWindow/ScreenshotEditorModel.h"

#include "Render/ImageImport.h"
#include "ScreenshotWindow/CanvasDrop.h"
#include "ScreenshotWindow/ImportRefusals.h"
#include "Screenshots/CanvasController.h"
#include "Screenshots/CanvasStore.h"
#include "Screenshots/ScreenshotLibrary.h"
#include "Screenshots/ScreenshotWorkspace.h"
#include "Shell/Preferences.h"
#include "Shell/Prompter.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace tavrin {

namespace {

// configureNew() gives these two to new annotations together with a fill. The highlight and blur
// tools draw the same rectangle kind as the rectangle tool, so the colour, the fill and, for blur,
// the entry in blurRegions are what set them apart.
const OrvelColor kHighlightColour { 1.0, 213.0 / 255.0, 74.0 / 255.0, 0.42 };
const OrvelColor kBlurColour { 1.0, 1.0, 1.0, 0.0 };

// A file name that stays inside the folder it is joined to.
bool isPlainName(const QString& name)
{
    // Checked before a name from the canvas is joined to the assets folder for a delete.
    // "shot.png" passes, while "../shot.png" fails on the slash and ".." fails by itself.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/'));
}

} // namespace

// The snapshot's image and tool are assigned straight to the members, so restoring them emits no
// signal and queues no pass.
ScreenshotEditorModel::ScreenshotEditorModel(ScreenshotWorkspace& workspace, std::shared_ptr<Compositor> compositor,
    std::optional<ScreenshotSnapshot> snapshot, Preferences& preferences, QObject* parent)
    : QObject(parent)
    , m_workspace(workspace)
    , m_compositor(std::move(compositor))
    , m_snapshot(std::move(snapshot))
    , m_preferences(preferences)
{
    // The controller is given the folder along with the canvas because the canvas names its
    // pictures by file name, not by path.
    m_controller = std::make_unique<CanvasController>(m_workspace.canvas(), assetsDirectory(), m_compositor);
    if (m_snapshot) {
        m_selectedImage = m_snapshot->selectedImage;
        m_tool = m_snapshot->tool;
    }
    // The baseline for the first pass. It is taken after the snapshot's values are in, so they do
    // not count as changes.
    m_seen = watchedNow();

    // Both signals lead to the same queued pass, so a canvas that arrives with a new generation is
    // handled once, by generationReaction(), and not by canvasReaction() as well.
    connect(&m_workspace, &ScreenshotWorkspace::canvasChanged, this, &ScreenshotEditorModel::schedulePass);
    connect(&m_workspace, &ScreenshotWorkspace::generationChanged, this, &ScreenshotEditorModel::schedulePass);
    connect(&m_workspace, &ScreenshotWorkspace::saveFailed, this, &ScreenshotEditorModel::saveFailed);
    connect(&m_workspace, &ScreenshotWorkspace::autosaveFailed, this, &ScreenshotEditorModel::autosaveFailed);
    // Told once the window that opened the canvas shows, over it; a canvas read before the window was made, or
    // while it was kept away, is told when it next shows.
    connect(&m_workspace, &ScreenshotWorkspace::leftOutFound, this, &ScreenshotEditorModel::presentLeftOut,
        Qt::QueuedConnection);
    // A signal emitted before the connection above is missed, so one check is queued by hand. A
    // call that finds no notice to take simply returns.
    QMetaObject::invokeMethod(this, &ScreenshotEditorModel::presentLeftOut, Qt::QueuedConnection);
    connect(&m_workspace, &ScreenshotWorkspace::refused, this, &ScreenshotEditorModel::show);
    connect(&m_workspace.library(), &ScreenshotLibrary::pictureRefused, this, &ScreenshotEditorModel::show);
    connect(&m_preferences, &Preferences::showsLibraryChanged, this, &ScreenshotEditorModel::showsLibraryChanged);
}

ScreenshotEditorModel::~ScreenshotEditorModel() = default;

// Worked out afresh on each call from the open canvas's id, so it follows a switch to another
// canvas. Ask for it while the canvas meant is still the open one.
QString ScreenshotEditorModel::assetsDirectory() const
{
    return QDir(m_workspace.library().canvasDirectory(m_workspace.canvas().id))
        .filePath(QString::fromLatin1(CanvasStore::assetsName));
}

// --- the view-local fields

void ScreenshotEditorModel::setSelection(const TimelineSelection& selection)
{
    // Ignoring an equal value is what lets the reactions set each other's fields without going
    // round for ever: once nothing changes, no further pass is queued. The setters below rely on
    // the same test.
    if (selection == m_selection)
        return;
    m_selection = selection;
    // Booked before the signal goes out, so a slot that calls settle() gets the reactions to this
    // change.
    schedulePass();
    emit selectionChanged();
}

void ScreenshotEditorModel::setSelectedImage(const std::optional<QUuid>& id)
{
    if (id == m_selectedImage)
        return;
    m_selectedImage = id;
    schedulePass();
    emit selectedImageChanged();
}

void ScreenshotEditorModel::setTool(const std::optional<ScreenshotTool>& tool)
{
    if (tool == m_tool)
        return;
    m_tool = tool;
    schedulePass();
    emit toolChanged();
}

void ScreenshotEditorModel::setEditingCaption(const std::optional<QUuid>& id)
{
    if (id == m_editingCaption)
        return;
    m_editingCaption = id;
    schedulePass();
    emit editingCaptionChanged();
}

void ScreenshotEditorModel::setEditingText(bool editing)
{
    // Typing, library search and the drop highlight are not part of Watched; no reaction depends
    // on them, so their setters queue no pass.
    if (editing == m_editingText)
        return;
    m_editingText = editing;
    emit editingTextChanged();
}

void ScreenshotEditorModel::setSearchingLibrary(bool searching)
{
    if (searching == m_searchingLibrary)
        return;
    m_searchingLibrary = searching;
    emit searchingLibraryChanged();
}

void ScreenshotEditorModel::setDropTargeted(bool targeted)
{
    if (targeted == m_dropTargeted)
        return;
    m_dropTargeted = targeted;
    emit dropTargetedChanged();
}

void ScreenshotEditorModel::receiveDrop(const QMimeData* data, QPointF stagePoint)
{
    // Stays empty on a canvas without a visible image, so the drop then carries no position;
    // otherwise the stage point is converted to a canvas point.
    std::optional<QPointF> point;
    if (!m_workspace.canvas().visibleImages().empty())
        point = m_controller->canvasPoint(stagePoint);
    CanvasDrop* drop = CanvasDrop::start(*this, CanvasDrop::items(data), point);
    connect(drop, &CanvasDrop::finished, this, &ScreenshotEditorModel::dropHandled);
}

bool ScreenshotEditorModel::showsLibrary() const
{
    return m_preferences.showsLibrary();
}

void ScreenshotEditorModel::setShowsLibrary(bool shows)
{
    // The preferences store it and signal a real change, which this model passes on.
    m_preferences.setShowsLibrary(shows);
}

void ScreenshotEditorModel::show(const QString& text)
{
    // Made on first use unless setNoticeTimer() has already supplied one. Showing the text that is
    // already up emits no change but still starts the timer again.
    if (!m_noticeTimer)
        m_noticeTimer = OneShotTimer::make();
    setNotice(text);
    m_noticeTimer->start(kNoticeDuration, [this] { setNotice(std::nullopt); });
}

void ScreenshotEditorModel::setNoticeTimer(std::unique_ptr<OneShotTimer> timer)
{
    // The model takes ownership and the timer held before is destroyed. After a null one, show()
    // makes its own again.
    m_noticeTimer = std::move(timer);
}

void ScreenshotEditorModel::setNotice(const std::optional<QString>& text)
{
    if (text == m_notice)
        return;
    m_notice = text;
    emit noticeChanged();
}

void ScreenshotEditorModel::setWindow(QWidget* window)
{
    m_window = window;
}

// --- editing

void ScreenshotEditorModel::addCaption()
{
    // With no tool, toolReaction() leaves caption editing alone; a tool other than none would end
    // the editing started below.
    setTool(std::nullopt);
    const ScreenshotCanvas& open = m_workspace.canvas();
    const QRectF space = open.annotationSpace;
    const QPointF centre = m_controller->canvasRect().center();
    // A space of width or height 1 or less, as an empty canvas may have, is divided by 1 instead,
    // which avoids a division by zero. With a space starting at 100 and 800 wide, a centre at x
    // 500 gives (500 - 100) / 800 = 0.5.
    const double w = space.width() > 1 ? space.width() : 1;
    const double h = space.height() > 1 ? space.height() : 1;
    const QPointF unit((centre.x() - space.left()) / w, (centre.y() - space.top()) / h);

    // A new annotation's defaults are the caption's: white "Text" on black at 0.62, anchored to the content at
    // the top, 0.055 high.
    Annotation caption;
    caption.kind = AnnotationKind::text;
    caption.start = 0;
    caption.end = kAnnotationEnd;
    caption.from = unit;
    caption.to = unit;

    ScreenshotCanvas canvas = open;
    canvas.annotations.push_back(caption);
    m_workspace.setCanvas(canvas);
    // selectionReaction() ends caption editing unless the edited caption is the sole selected
    // annotation, so the selection and the edited caption must both name the new one.
    setSelection(TimelineSelection::annotation(caption.id));
    setEditingCaption(caption.id);
}

void ScreenshotEditorModel::removeAnnotation(const QUuid& id)
{
    ScreenshotCanvas canvas = m_workspace.canvas();
    const auto found = std::find_if(
        canvas.annotations.begin(), canvas.annotations.end(), [&](const Annotation& a) { return a.id == id; });
    // The picture of an image annotation or step badge is its own file; a failed removal leaves it behind.
    if (found != canvas.annotations.end() && found->imageAsset && isPlainName(*found->imageAsset))
        QFile::remove(QDir(assetsDirectory()).filePath(*found->imageAsset));
    std::erase_if(canvas.annotations, [&](const Annotation& a) { return a.id == id; });
    // Blur regions and step numbers are kept by annotation id outside the annotation list, so they
    // have to go with it or they would name an annotation that no longer exists.
    canvas.blurRegions.erase(id);
    canvas.steps.erase(id);
    m_workspace.setCanvas(canvas);
    setSelection(m_selection.removing(id));
}

void ScreenshotEditorModel::removeImage(const QUuid& id)
{
    ScreenshotCanvas canvas = m_workspace.canvas();
    const auto found = std::find_if(
        canvas.images.begin(), canvas.images.end(), [&](const CanvasImage& image) { return image.id == id; });
    if (found == canvas.images.end())
        return;
    // Copied out because erasing from the vector invalidates the iterator, and the name is still
    // needed to delete the file afterwards.
    const QString asset = found->asset;
    std::erase_if(canvas.images, [&](const CanvasImage& image) { return image.id == id; });
    // Done on the copy before it is handed over, so the workspace receives the removal and the new
    // arrangement as one change.
    canvas.applyArrangement();
    m_workspace.setCanvas(canvas);
    // The canvas's own copy of the picture; the library's raw item is not touched. A failed removal leaves it.
    if (isPlainName(asset))
        QFile::remove(QDir(assetsDirectory()).filePath(asset));
    if (m_selectedImage == id)
        setSelectedImage(std::nullopt);
    // Crop mode ends with the removal of any image on the canvas, even when a different one is
    // selected.
    if (m_tool == ScreenshotTool::crop)
        setTool(std::nullopt);
}

std::optional<Annotation> ScreenshotEditorModel::selectedAnnotation() const
{
    // A selection can still name an annotation that has left the canvas, so the id is looked up
    // again and a miss gives nothing.
    const std::optional<QUuid> id = m_selection.soleAnnotation();
    if (!id)
        return std::nullopt;
    for (const Annotation& annotation : m_workspace.canvas().annotations) {
        if (annotation.id == *id)
            return annotation;
    }
    return std::nullopt;
}

// Replaces the whole annotation in its place in the list. The place is found by the selection's
// id, not by the argument's, so the caller must keep the id unchanged: the selection, the blur
// regions and the step numbers refer to it.
void ScreenshotEditorModel::setSelectedAnnotation(const Annotation& annotation)
{
    const std::optional<QUuid> id = m_selection.soleAnnotation();
    if (!id)
        return;
    ScreenshotCanvas canvas = m_workspace.canvas();
    const auto found = std::find_if(
        canvas.annotations.begin(), canvas.annotations.end(), [&](const Annotation& a) { return a.id == *id; });
    if (found == canvas.annotations.end())
        return;
    *found = annotation;
    m_workspace.setCanvas(canvas);
}

QString ScreenshotEditorModel::imageFilter()
{
    // Qt's filter form, a label with space-separated patterns in brackets: "*.png" and "*.jpg"
    // would give "Images (*.png *.jpg)".
    return QStringLiteral("Images (") + ImageImport::filePatterns().join(u' ') + u')';
}

void ScreenshotEditorModel::chooseImages(QWidget* parent)
{
    Prompter::FilePanel panel;
    panel.title = QStringLiteral("Add Images");
    panel.message = QString::fromLatin1(kChooseImagesMessage);
    panel.filters = { imageFilter() };
    panel.multiple = true;
    // The answer may come after the model is gone, hence the guarded pointer. No value means the
    // panel gave no choice, and nothing is added.
    Prompter::current().chooseFiles(parent, panel, [self = QPointer(this)](std::optional<QStringList> paths) {
        if (self && paths)
            self->addImages(*paths);
    });
}

void ScreenshotEditorModel::captureArea(QWidget* window)
{
    // The capture is supplied from outside as a callable; without one the command does nothing and
    // the current tool stays.
    if (!areaCapture)
        return;
    setTool(std::nullopt);
    areaCapture(window, [self = QPointer(this)](QUuid id) {
        if (self)
            self->setSelectedImage(id);
    });
}

void ScreenshotEditorModel::addImages(const QStringList& paths)
{
    // The last picture that actually reached the canvas ends up selected. Of three files, if the
    // library refuses the second and the workspace does not take the third, the first is selected;
    // if none gets through, the selected image stays as it was.
    std::optional<QUuid> last;
    std::vector<ScreenshotLibrary::ImportRefusal> refused;
    for (const ScreenshotItem& item : m_workspace.library().importFiles(paths, &refused)) {
        if (std::optional<QUuid> id = m_workspace.add(item))
            last = id;
    }
    if (last)
        setSelectedImage(last);
    ImportRefusals::tell(window(), refused);
}

void ScreenshotEditorModel::syncCrop()
{
    // Crop mode depends on the tool and on the selected image, so the reactions to both call this.
    // The hold is taken before the uncropped picture is set and released after it is cleared, so
    // it covers both changes. The crop tool without an image counts as not cropping.
    const QString hold = QString::fromLatin1(kCropHold);
    if (m_tool == ScreenshotTool::crop && m_selectedImage) {
        m_controller->hold(hold);
        m_controller->setUncroppedImage(m_selectedImage);
    } else {
        m_controller->setUncroppedImage(std::nullopt);
        m_controller->release(hold);
    }
}

QWidget* ScreenshotEditorModel::window() const
{
    // A window kept hidden is no place for an alert or a panel.
    return m_putAway ? nullptr : m_window.data();
}

void ScreenshotEditorModel::autosaveFailed(const QString& canvasName, const QString& reason)
{
    Prompter::Alert alert;
    alert.title = QStringLiteral("Tavrin");
    alert.text = QStringLiteral("\u201C%1\u201D could not be saved.").arg(canvasName);
    alert.detail = reason
        + QStringLiteral(" Your changes stay open here. Tavrin tries again with your next change and asks before it "
                         "quits without them.");
    alert.severity = Prompter::Severity::warning;
    Prompter::current().alert(m_window, alert, [](int) {});
}

void ScreenshotEditorModel::presentLeftOut()
{
    // A window kept away shows no alert: the notice waits for the window's next show (comeBack).
    if (m_putAway || m_presentingLeftOut)
        return;
    // Taken only after the checks above, because a notice that is taken but not shown would be
    // lost. While an alert is open, further notices stay with the workspace.
    const std::optional<ScreenshotWorkspace::LeftOutNotice> notice = m_workspace.takeLeftOutNotice();
    if (!notice)
        return;
    Prompter::Alert alert;
    alert.title = QStringLiteral("Tavrin");
    alert.text = QStringLiteral("Part of \u201C%1\u201D was left out.").arg(notice->canvasName);
    alert.detail = notice->text;
    alert.severity = Prompter::Severity::warning;
    // One alert at a time; the next canvas's notice follows the answer.
    m_presentingLeftOut = true;
    QPointer<ScreenshotEditorModel> self(this);
    Prompter::current().alert(m_window, alert, [self](int) {
        if (!self)
            return;
        self->m_presentingLeftOut = false;
        // Queued instead of called directly, so this answer is finished before the next alert
        // opens. The chain stops when there is no notice left.
        QMetaObject::invokeMethod(self, &ScreenshotEditorModel::presentLeftOut, Qt::QueuedConnection);
    });
}

void ScreenshotEditorModel::saveFailed(const QString& canvasName, const QString& reason)
{
    Prompter::Alert alert;
    alert.title = QStringLiteral("Tavrin");
    alert.text = QStringLiteral("\u201C%1\u201D could not be saved.").arg(canvasName);
    alert.detail = reason;
    alert.severity = Prompter::Severity::warning;
    Prompter::current().alert(window(), alert, [](int) {});
}

// --- the stage

bool ScreenshotEditorModel::isDrawingTool(ScreenshotTool tool)
{
    // Must agree with drawingTool(), which gives no kind for exactly these two. A new tool needs a
    // decision in both places.
    return tool != ScreenshotTool::steps && tool != ScreenshotTool::crop;
}

std::optional<AnnotationKind> ScreenshotEditorModel::drawingTool() const
{
    if (!m_tool)
        return std::nullopt;
    // Several tools share the rectangle kind; the difference is applied later by configureNew(),
    // which reads the tool again. That tool must therefore still be set when the annotation is
    // configured.
    switch (*m_tool) {
    case ScreenshotTool::rectangle:
    case ScreenshotTool::highlight:
    case ScreenshotTool::blur:
        return AnnotationKind::rectangle;
    case ScreenshotTool::ellipse:
        return AnnotationKind::ellipse;
    case ScreenshotTool::arrow:
        return AnnotationKind::arrow;
    case ScreenshotTool::freehand:
        return AnnotationKind::freehand;
    case ScreenshotTool::steps:
    case ScreenshotTool::crop:
        break;
    }
    return std::nullopt;
}

void ScreenshotEditorModel::setDrawingTool(const std::optional<AnnotationKind>& kind)
{
    // The overlay cannot choose a tool; it only ends the one it draws with.
    if (kind || !m_tool || !isDrawingTool(*m_tool))
        return;
    setTool(std::nullopt);
}

void ScreenshotEditorModel::configureNew(Annotation& annotation)
{
    annotation.start = 0;
    annotation.end = kAnnotationEnd;
    if (m_tool == ScreenshotTool::blur) {
        annotation.filled = true;
        annotation.color = kBlurColour;
        // Only the id is recorded here; the annotation itself is not added. The overlay's
        // setAnnotations replaces nothing but the annotation list of the current canvas, so this
        // entry survives that write.
        ScreenshotCanvas canvas = m_workspace.canvas();
        canvas.blurRegions.insert(annotation.id);
        m_workspace.setCanvas(canvas);
    } else if (m_tool == ScreenshotTool::highlight) {
        annotation.filled = true;
        annotation.color = kHighlightColour;
    }
}

void ScreenshotEditorModel::updateImage(const QUuid& id, const std::function<void(CanvasImage&)>& change)
{
    ScreenshotCanvas canvas = m_workspace.canvas();
    const auto found
        = std::find_if(canvas.images.begin(), canvas.images.end(), [&](const CanvasImage& i) { return i.id == id; });
    if (found == canvas.images.end())
        return;
    // Runs at once on a copy, so whatever the callback alters reaches the workspace as a single
    // change. An unknown id returns before the callback is called.
    change(*found);
    m_workspace.setCanvas(canvas);
}

void ScreenshotEditorModel::resetCrop()
{
    // The crop is given in fractions of the picture, so this rectangle is the whole of it; (0.25,
    // 0, 0.5, 1) would keep the middle half of the width.
    if (m_selectedImage)
        updateImage(*m_selectedImage, [](CanvasImage& image) { image.setCrop(QRectF(0, 0, 1, 1)); });
}

void ScreenshotEditorModel::finishCrop()
{
    // Nothing is written to the canvas here. Dropping the tool makes toolReaction() call
    // syncCrop(), which clears the uncropped picture and releases the hold.
    setTool(std::nullopt);
}

std::optional<QString> ScreenshotEditorModel::hintText() const
{
    if (m_tool == ScreenshotTool::highlight)
        return QStringLiteral("Drag over what matters to highlight it \u00B7 Esc to cancel");
    if (m_tool == ScreenshotTool::blur)
        return QStringLiteral("Drag over anything private to blur it \u00B7 Esc to cancel");
    if (m_tool == ScreenshotTool::steps)
        return QStringLiteral("Click to place numbered steps, in order \u00B7 Esc when done");
    return std::nullopt;
}

QString ScreenshotEditorModel::cropLabel() const
{
    return m_selectedImage ? QStringLiteral("Drag the edges to crop \u00B7 Return when done")
                           : QStringLiteral("Select an image to crop");
}

AnnotationOverlayHost ScreenshotEditorModel::annotationHost()
{
    // The callbacks hold a plain pointer to this model, so it must outlive the host. The
    // annotations callback hands out a reference into the workspace's canvas, not a copy.
    AnnotationOverlayHost host;
    host.annotations = [this]() -> const std::vector<Annotation>& { return m_workspace.canvas().annotations; };
    // The canvas keeps no undo history: a gesture's writes are plain assignments, saved together by the
    // workspace's debounce.
    host.setAnnotations = [this](std::vector<Annotation> list, const QString&, quint64) {
        ScreenshotCanvas canvas = m_workspace.canvas();
        canvas.annotations = std::move(list);
        m_workspace.setCanvas(canvas);
    };
    host.selection = [this] { return m_selection; };
    host.setSelection = [this](const TimelineSelection& selection) { setSelection(selection); };
    host.newGestureKey = [this] { return ++m_gestureKey; };
    return host;
}

// --- the reactions

ScreenshotEditorModel::Watched ScreenshotEditorModel::watchedNow() const
{
    // The values are listed in the order of Watched's fields. Watching another value takes a field
    // there, a setter that queues a pass and a comparison in runPass().
    return { m_workspace.canvas(), m_workspace.generation(), m_selection, m_selectedImage, m_tool, m_editingCaption };
}

void ScreenshotEditorModel::schedulePass()
{
    // Several changes in one go share one pass: addCaption() can change the tool, the canvas, the
    // selection and the edited caption, and the reactions run once for all of them.
    if (m_passDue)
        return;
    m_passDue = true;
    QMetaObject::invokeMethod(this, &ScreenshotEditorModel::runPass, Qt::QueuedConnection);
}

void ScreenshotEditorModel::settle()
{
    // A loop, because a reaction may set a value and so book another pass. It ends when a pass
    // leaves nothing changed.
    while (m_passDue)
        runPass();
}

void ScreenshotEditorModel::runPass()
{
    // settle() runs passes directly but cannot withdraw the calls already queued; those arrive
    // here later with nothing due.
    if (!m_passDue)
        return;
    // Cleared before the reactions run, so that a setter called by one of them can book the next
    // pass.
    m_passDue = false;
    // Every reaction of this pass is handed the value the action left; what the reactions change is compared
    // against these values in the next pass. A value that an earlier reaction of this pass has already changed
    // again (a new canvas clears the tool chosen with it) waits for that pass, so no reaction acts on a value
    // that is no longer in force.
    const Watched before = m_seen;
    // Selecting an annotation while an image is selected takes two passes: the first sees the new
    // selection and clears the image, the second sees the cleared image and brings crop mode in
    // line.
    m_seen = watchedNow();
    const Watched after = m_seen;

    // A new generation loads the controller with the new canvas anyway: setting that canvas first would only
    // build it once from the old canvas's assets folder.
    if (before.canvas != after.canvas && before.generation == after.generation)
        canvasReaction(after.canvas);
    if (before.generation != after.generation)
        generationReaction();
    if (before.selection != after.selection && m_selection == after.selection)
        selectionReaction(after.selection);
    // If annotations and an image were both chosen in one action, the annotations win:
    // selectionReaction() has just cleared the image, so the second test fails and the image's
    // reaction does not clear the selection.
    if (before.selectedImage != after.selectedImage && m_selectedImage == after.selectedImage)
        selectedImageReaction(after.selectedImage);
    if (before.tool != after.tool && m_tool == after.tool)
        toolReaction(after.tool);
    // Unlike the others, this reaction gets the old value, because it has to tidy up the caption
    // that was left.
    if (before.editingCaption != after.editingCaption && m_editingCaption == after.editingCaption)
        editingCaptionReaction(before.editingCaption);
}

void ScreenshotEditorModel::putAway()
{
    setSelection(TimelineSelection::none());
    setSelectedImage(std::nullopt);
    setTool(std::nullopt);
    setEditingCaption(std::nullopt);
    setEditingText(false);
    setSearchingLibrary(false);
    setDropTargeted(false);
    if (m_noticeTimer)
        m_noticeTimer->stop();
    setNotice(std::nullopt);
    m_pasteCount = 0;
    m_pasteboardChangeCount = 0;
    // Carries out the reactions to the clearing above while the controller is still loaded: a
    // caption left blank is removed and the crop hold released. Only then is the model marked as
    // put away.
    settle();
    m_putAway = true;
    m_controller->unload();
}

void ScreenshotEditorModel::comeBack()
{
    if (!m_putAway)
        return;
    // What changed while the window was away is taken in first (a new canvas clears the selection), without drawing.
    settle();
    // Lowered only after settle(), so the reactions above leave the controller alone and the load
    // below is the single one, with the canvas as it now stands.
    m_putAway = false;
    m_controller->load(m_workspace.canvas(), assetsDirectory());
    QMetaObject::invokeMethod(this, &ScreenshotEditorModel::presentLeftOut, Qt::QueuedConnection);
}

void ScreenshotEditorModel::canvasReaction(const ScreenshotCanvas& canvas)
{
    // The controller is unloaded while the window is away; comeBack() loads the canvas current at
    // that time, so changes skipped here are not lost.
    if (m_putAway)
        return;
    m_controller->setCanvas(canvas);
    m_controller->rebuild();
}

void ScreenshotEditorModel::generationReaction()
{
    if (!m_putAway)
        m_controller->load(m_workspace.canvas(), assetsDirectory());
    // These values hold ids and a tool chosen on the previous canvas, so all four are dropped. The
    // clearing happens even while the window is away, when only the load is left out.
    setSelection(TimelineSelection::none());
    setSelectedImage(std::nullopt);
    setTool(std::nullopt);
    setEditingCaption(std::nullopt);
}

void ScreenshotEditorModel::selectionReaction(const TimelineSelection& selection)
{
    // Annotations and an image are not kept selected together. An empty selection leaves the image
    // alone; otherwise choosing an image, which empties the selection, would lose that image in
    // the next pass.
    if (!selection.annotationIds().isEmpty())
        setSelectedImage(std::nullopt);
    // Selecting nothing, another annotation or several of them ends the editing, since the sole
    // selected annotation is then no longer the edited caption.
    if (m_editingCaption && selection.soleAnnotation() != m_editingCaption)
        setEditingCaption(std::nullopt);
}

void ScreenshotEditorModel::selectedImageReaction(const std::optional<QUuid>& image)
{
    if (image && !m_selection.isNone())
        setSelection(TimelineSelection::none());
    // Needed for a cleared image too: with the crop tool still on, the uncropped picture must be
    // cleared and the hold released.
    syncCrop();
}

void ScreenshotEditorModel::toolReaction(const std::optional<ScreenshotTool>& tool)
{
    if (!tool) {
        syncCrop();
        return;
    }
    if (*tool == ScreenshotTool::crop && !m_selectedImage) {
        // The topmost visible picture; none on a canvas without one.
        const std::vector<CanvasImage> visible = m_workspace.canvas().visibleImages();
        // The setter stores the id at once, so syncCrop() below already finds an image to crop in
        // this pass. The image's own reaction, which clears selected annotations, follows in the
        // next one.
        if (!visible.empty())
            setSelectedImage(visible.back().id);
    }
    setEditingCaption(std::nullopt);
    syncCrop();
}

void ScreenshotEditorModel::editingCaptionReaction(const std::optional<QUuid>& previous)
{
    // A caption left with blank text is removed: "  " goes, " a " stays. One that has already been
    // deleted, or belonged to the previous canvas, is not found and nothing happens. When editing
    // moves from one caption to another, only the one left is examined.
    if (previous) {
        const std::vector<Annotation>& annotations = m_workspace.canvas().annotations;
        const auto found = std::find_if(
            annotations.begin(), annotations.end(), [&](const Annotation& a) { return a.id == *previous; });
        if (found != annotations.end() && found->text.trimmed().isEmpty())
            removeAnnotation(*previous);
    }
    m_controller->setEditingCaption(m_editingCaption);
}

} // namespace tavrin
