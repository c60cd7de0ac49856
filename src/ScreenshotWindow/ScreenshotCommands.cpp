/*
 * Ties the editor's keyboard shortcuts to the state of its model and carries out their commands.
 * Each entry pairs keys with a condition, and follow() checks the conditions again whenever the
 * model or the canvas signals a change, so a command's method runs only while its condition held
 * at the last check. Copy, paste and delete try annotations first and turn to pictures only when
 * there are none to handle. Paste and duplicate both end in place(), which alone adds annotations
 * to the canvas.
 */
#include "ScreenshotWindow/ScreenshotCommands.h"

#include "Render/ImageImport.h"
#include "ScreenshotWindow/ScreenshotEditorModel.h"
#include "ScreenshotWindow/ScreenshotOutput.h"
#include "Screenshots/CanvasStore.h"
#include "Screenshots/ScreenshotLibrary.h"
#include "Screenshots/ScreenshotWorkspace.h"
#include "Support/AtomicFile.h"
#include "Support/Error.h"
#include "Support/Log.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QShortcut>
#include <QWidget>

#include <algorithm>
#include <map>
#include <set>

namespace tavrin {

namespace {

// "Copied the annotation", "Duplicated 3 annotations".
QString counted(const char* done, qsizetype count)
{
    const QString verb = QLatin1String(done);
    return count == 1 ? verb + QStringLiteral(" the annotation")
                      : verb + u' ' + QString::number(count) + QStringLiteral(" annotations");
}

} // namespace

ScreenshotCommands::ScreenshotCommands(
    ScreenshotEditorModel& model, ScreenshotOutput& output, QClipboard& clipboard, QWidget* host)
    : QObject(host)
    , m_model(model)
    , m_output(output)
    , m_clipboard(clipboard)
    , m_host(host)
{
    // While the user types, the keys that use this belong to the text. Save does not use it and
    // works during typing too.
    const auto typing = [this] { return m_model.isTyping(); };
    const auto canDelete = [this, typing] { return !typing() && hasSelection(); };
    m_entries = {
        { Command::copy, { QKeySequence(Qt::CTRL | Qt::Key_C) },
            [this, typing] { return !typing() && hasVisibleImage(); } },
        { Command::save, { QKeySequence(Qt::CTRL | Qt::Key_S) }, [this] { return hasVisibleImage(); } },
        { Command::captureArea, { QKeySequence(Qt::CTRL | Qt::Key_A) }, [typing] { return !typing(); } },
        { Command::paste, { QKeySequence(Qt::CTRL | Qt::Key_V) }, [typing] { return !typing(); } },
        { Command::duplicate, { QKeySequence(Qt::CTRL | Qt::Key_D) },
            [this, typing] { return !typing() && !m_model.selection().annotationIds().isEmpty(); } },
        { Command::deleteBackward, { QKeySequence(Qt::Key_Backspace) }, canDelete },
        { Command::deleteForward, { QKeySequence(Qt::Key_Delete) }, canDelete },
        // Drawing tools other than steps have the annotation overlay's Escape, and a caption being typed its
        // editor's; two shortcuts on one key would both be ambiguous and neither would run.
        { Command::cancel, { QKeySequence(Qt::Key_Escape) },
            [this] {
                // Crop is let through like steps. No selection is required: with nothing selected,
                // cancel() merely clears what is already clear.
                const std::optional<ScreenshotTool>& tool = m_model.tool();
                return (!tool || tool == ScreenshotTool::steps || tool == ScreenshotTool::crop)
                    && !m_model.editingCaption();
            } },
        { Command::done, { QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter) },
            [this] { return m_model.tool() == ScreenshotTool::crop; } },
    };
    // Every command in m_entries needs an action here, as at() below throws for one that is
    // missing. The map can be local because connect() keeps its own copy of the function.
    const std::map<Command, std::function<void()>> actions {
        { Command::copy, [this] { copyCommand(); } },
        { Command::save, [this] { m_output.saveImage(); } },
        { Command::captureArea, [this] { captureArea(); } },
        { Command::paste, [this] { paste(); } },
        { Command::duplicate, [this] { duplicateSelection(); } },
        { Command::deleteBackward, [this] { deleteSelection(); } },
        { Command::deleteForward, [this] { deleteSelection(); } },
        { Command::cancel, [this] { cancel(); } },
        { Command::done, [this] { m_model.finishCrop(); } },
    };
    // The shortcuts start without keys; follow() at the end of the constructor gives them out.
    for (Entry& entry : m_entries) {
        entry.shortcut = new QShortcut(host);
        entry.shortcut->setContext(Qt::WindowShortcut);
        connect(entry.shortcut, &QShortcut::activated, this, actions.at(entry.command));
    }

    // These are the changes the conditions depend on. A condition that reads other state needs
    // that state's signal here too, or its shortcut keeps its old setting until something else
    // changes.
    for (const auto signal : { &ScreenshotEditorModel::selectionChanged, &ScreenshotEditorModel::selectedImageChanged,
             &ScreenshotEditorModel::toolChanged, &ScreenshotEditorModel::editingCaptionChanged,
             &ScreenshotEditorModel::editingTextChanged, &ScreenshotEditorModel::searchingLibraryChanged })
        connect(&model, signal, this, &ScreenshotCommands::follow);
    connect(&model.workspace(), &ScreenshotWorkspace::canvasChanged, this, &ScreenshotCommands::follow);
    // The editors' measure of "the same clipboard content": every change the clipboard reports, ours included.
    connect(&clipboard, &QClipboard::dataChanged, this, [this] { ++m_changeCount; });
    follow();
}

ScreenshotCommands::~ScreenshotCommands() = default;

// Returns null for a command that has no entry.
QShortcut* ScreenshotCommands::shortcut(Command command) const
{
    const auto found = std::find_if(
        m_entries.begin(), m_entries.end(), [command](const Entry& entry) { return entry.command == command; });
    return found == m_entries.end() ? nullptr : found->shortcut;
}

// Reads the shortcut as follow() left it and does not evaluate the condition again.
bool ScreenshotCommands::isAttached(Command command) const
{
    const QShortcut* found = shortcut(command);
    return found && found->isEnabled() && !found->key().isEmpty();
}

// A detached shortcut loses its keys as well as being disabled, so the key is free for the focused
// widget or for another shortcut that uses it.
void ScreenshotCommands::follow()
{
    for (const Entry& entry : m_entries) {
        const bool attached = entry.attached();
        entry.shortcut->setKeys(attached ? entry.keys : QList<QKeySequence>());
        entry.shortcut->setEnabled(attached);
    }
}

bool ScreenshotCommands::hasVisibleImage() const
{
    return !m_model.workspace().canvas().visibleImages().empty();
}

// The model holds the selected image apart from the timeline selection, so both are asked.
bool ScreenshotCommands::hasSelection() const
{
    return m_model.selectedImage().has_value() || m_model.selection() != TimelineSelection::none();
}

// --- the commands

void ScreenshotCommands::copyCommand()
{
    // Selected annotations are preferred to the picture. The notice is shown only after the
    // clipboard took them.
    const QSet<QUuid> ids = m_model.selection().annotationIds();
    if (!ids.isEmpty()) {
        const std::optional<AnnotationClipboard> payload = copyable(ids);
        if (payload && payload->write(m_clipboard)) {
            m_model.show(counted("Copied", ids.size()));
            return;
        }
    }
    // Also when the clipboard did not take the annotations: the picture is copied instead, and says how it went.
    m_output.copyImage(!hasSelection());
}

// Hands the payload straight to place() without touching the clipboard, so what the user copied
// earlier and the count of pastes stay as they were. When place() returns false it has shown its
// own notice, which the one here must not replace.
void ScreenshotCommands::duplicateSelection()
{
    const QSet<QUuid> ids = m_model.selection().annotationIds();
    const std::optional<AnnotationClipboard> payload = copyable(ids);
    if (!payload)
        return;
    if (place(AnnotationClipboard::placed(*payload, 1)))
        m_model.show(counted("Duplicated", ids.size()));
}

// Works in two stages: with a tool active only the tool is put away, and the next Escape clears
// the selection. Cropping with an image selected therefore takes two presses to get back to
// nothing selected.
void ScreenshotCommands::cancel()
{
    if (m_model.tool()) {
        m_model.setTool(std::nullopt);
        return;
    }
    m_model.setSelection(TimelineSelection::none());
    m_model.setSelectedImage(std::nullopt);
}

void ScreenshotCommands::captureArea()
{
    // Passes the top-level window, as the host may be just a widget inside it.
    m_model.captureArea(m_host->window());
}

void ScreenshotCommands::deleteSelection()
{
    // This is a copy, so the loop and the count below hold even if the selection changes while
    // annotations are removed.
    const QSet<QUuid> ids = m_model.selection().annotationIds();
    if (!ids.isEmpty()) {
        for (const QUuid& id : ids)
            m_model.removeAnnotation(id);
        // The selection would otherwise go on naming annotations that are gone. Only a deletion of
        // two or more is announced.
        m_model.setSelection(TimelineSelection::none());
        if (ids.size() > 1)
            m_model.show(QStringLiteral("Deleted ") + QString::number(ids.size()) + QStringLiteral(" annotations"));
        return;
    }
    // Reached only without selected annotations: if an image and annotations are both selected,
    // the first Delete takes the annotations and leaves the image.
    if (const std::optional<QUuid> image = m_model.selectedImage())
        m_model.removeImage(*image);
}

// --- paste

void ScreenshotCommands::paste()
{
    // True also means that annotations were found but refused, so a refusal does not fall through
    // to looking for an image.
    if (pasteAnnotations())
        return;
    const std::optional<ImportedImage> image = ImageImport::fromClipboardData(m_clipboard.mimeData());
    if (!image) {
        QApplication::beep();
        return;
    }
    ScreenshotWorkspace& workspace = m_model.workspace();
    // The picture goes into the library first, and the canvas gets the item that results. Without
    // an item, the canvas and the selection stay as they are.
    const std::optional<ScreenshotItem> item
        = workspace.library().addRaw(image->data, image->fileExtension, ImageSource::pasted, std::nullopt, true);
    if (!item)
        return;
    if (const std::optional<QUuid> id = workspace.add(*item))
        m_model.setSelectedImage(id);
}

// Looks for the same two kinds as paste(), in the same order. Annotations copied from a recording
// count too, since their space is checked only in pasteAnnotations().
bool ScreenshotCommands::canPaste(const QMimeData* data)
{
    return AnnotationClipboard::fromMimeData(data) || ImageImport::offersImage(data);
}

// Returns whether the clipboard held annotations, not whether they were placed; place() reports
// its own failures to the user.
bool ScreenshotCommands::pasteAnnotations()
{
    const std::optional<AnnotationClipboard> payload = AnnotationClipboard::read(m_clipboard);
    if (!payload)
        return false;
    if (payload->space == AnnotationClipboard::Space::recording) {
        // Its shapes are sized against a recording's frame, not against a canvas.
        QApplication::beep();
        m_model.show(QString::fromUtf8(kRecordingRefused));
        return true;
    }
    // New clipboard content starts the count again. If the model remembers change 4 and the
    // clipboard is at 5, the count goes to 0 and this paste is number 1; pasting again finds 5 on
    // both sides and is number 2. placed() gets that number.
    if (m_changeCount != m_model.pasteboardChangeCount()) {
        m_model.setPasteboardChangeCount(m_changeCount);
        m_model.setPasteCount(0);
    }
    m_model.setPasteCount(m_model.pasteCount() + 1);
    place(AnnotationClipboard::placed(*payload, m_model.pasteCount()));
    return true;
}

// Adds the annotations with their pictures, blurs and steps, and selects them. Returns true only
// if nothing was refused or left out; an empty placement counts as success.
bool ScreenshotCommands::place(const AnnotationClipboard::Placement& placement)
{
    if (placement.annotations.empty())
        return true;
    // Nothing of a paste that would take the canvas past what it holds.
    const std::vector<Annotation>& onCanvas = m_model.workspace().canvas().annotations;
    // Filling the canvas exactly to its limit is allowed. With room for two more, a paste of two
    // goes in and one of three is refused whole.
    if (qsizetype(onCanvas.size() + placement.annotations.size()) > ScreenshotCanvas::maxAnnotations) {
        QApplication::beep();
        m_model.show(QString::fromLatin1(ScreenshotWorkspace::fullNotice));
        return false;
    }
    // The pictures first, so that no annotation on the canvas ever names a file that is not there.
    const QString folder = m_model.assetsDirectory();
    QSet<QString> unwritten;
    for (const auto& [name, bytes] : placement.assets) {
        try {
            CanvasStore::makeFolders(QFileInfo(folder).path());
            AtomicFile::write(QDir(folder).filePath(name), bytes);
        } catch (const Error& error) {
            qCWarning(log::screenshots) << "A pasted picture could not be written:" << error.message()
                                        << error.detail();
            // One failed file does not stop the others; only the annotations that use it are
            // skipped below.
            unwritten.insert(name);
        }
    }

    // Edits a copy and sets it once at the end, so the workspace gets the whole paste as a single
    // change.
    ScreenshotCanvas canvas = m_model.workspace().canvas();
    QSet<QUuid> placed;
    for (Annotation annotation : placement.annotations) {
        // An image without its file would show nothing and could not be told from a missing one.
        if (annotation.imageAsset && unwritten.contains(*annotation.imageAsset))
            continue;
        // Whatever times the annotation came with are replaced, so each placed one spans the same
        // range.
        annotation.start = 0;
        annotation.end = ScreenshotEditorModel::kAnnotationEnd;
        annotation.anchoredToContent = true;
        // Blurs and steps are kept beside the annotations under their ids and must be carried over
        // separately. The id is read here and below before the annotation is moved away.
        if (placement.blurs.contains(annotation.id))
            canvas.blurRegions.insert(annotation.id);
        if (const auto step = placement.steps.find(annotation.id); step != placement.steps.end())
            canvas.steps[annotation.id] = step->second;
        placed.insert(annotation.id);
        canvas.annotations.push_back(std::move(annotation));
    }
    // The canvas is set before the selection, so the selected ids already exist on it. If every
    // annotation was skipped, canvas and selection stay untouched.
    if (!placed.isEmpty()) {
        m_model.workspace().setCanvas(canvas);
        m_model.setSelectedImage(std::nullopt);
        m_model.setSelection(TimelineSelection::annotations(placed));
    }
    // A partial paste also ends here: of three annotations with one picture unwritten, two are on
    // the canvas and selected, yet the result is false, so duplicateSelection() does not announce
    // three.
    if (!unwritten.isEmpty()) {
        m_model.show(QString::fromLatin1(kImageNotPasted));
        return false;
    }
    return true;
}

// Blur regions and steps are passed along because the canvas stores them outside the annotations.
// Callers take an empty result as nothing to copy.
std::optional<AnnotationClipboard> ScreenshotCommands::copyable(const QSet<QUuid>& ids) const
{
    const ScreenshotCanvas& canvas = m_model.workspace().canvas();
    return AnnotationClipboard::make(std::set<QUuid>(ids.begin(), ids.end()), canvas.annotations,
        m_model.assetsDirectory(), AnnotationClipboard::Space::canvas, canvas.blurRegions, canvas.steps);
}

} // namespace tavrin
