/*
 * Turns the selection into a clipboard payload and a payload back into annotations of the edit.
 * Copy and duplicate both start from copyable(); duplicate and paste both end in place(), which
 * writes image files, and then add(), which sets the times and changes the document. The clipboard
 * signal drives a change counter, and paste() compares it with the counter of its previous run to
 * choose the offset. The outcome reaches the user through noticeRequested, while the bool results
 * say whether the command was handled at all.
 */
#include "Annotations/AnnotationClipboardCommands.h"

#include "Project/ProjectDocument.h"
#include "Support/AtomicFile.h"
#include "Support/Log.h"
#include "Timeline/TimelineModel.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QMimeData>

#include <algorithm>

namespace tavrin {

AnnotationClipboardCommands::AnnotationClipboardCommands(
    ProjectDocument& document, TimelineModel& timeline, QClipboard& clipboard, QObject* parent)
    : QObject(parent)
    , m_document(document)
    , m_timeline(timeline)
    , m_clipboard(clipboard)
{
    // Counts every change of the clipboard, including those caused by copy() here, so copying the
    // same selection again also starts a new paste run.
    connect(&clipboard, &QClipboard::dataChanged, this, [this] {
        ++m_changeCount;
        emit canPasteChanged(canPaste());
    });
}

bool AnnotationClipboardCommands::canPaste() const
{
    // Looks only at the offered format and decodes nothing, which keeps it cheap enough to run on
    // each clipboard change. paste() can therefore still return false after this returned true.
    const QMimeData* data = m_clipboard.mimeData();
    return data && data->hasFormat(AnnotationClipboard::mimeType());
}

std::optional<AnnotationClipboard> AnnotationClipboardCommands::copyable() const
{
    const QSet<QUuid> ids = m_timeline.selection().annotationIds();
    const RecordingProject& project = m_document.project();
    return AnnotationClipboard::make(std::set<QUuid>(ids.begin(), ids.end()), project.edits.annotations,
        project.path(RecordingProject::assetsFolder), AnnotationClipboard::Space::recording);
}

bool AnnotationClipboardCommands::copy()
{
    if (m_timeline.selection().annotationIds().isEmpty())
        return false;
    // Selected annotations that are no longer in the edit (a stale selection) are copied as nothing.
    const std::optional<AnnotationClipboard> payload = copyable();
    if (!payload)
        return true;
    payload->write(m_clipboard);
    const size_t count = payload->annotations.size();
    emit noticeRequested(NoticeKind::info,
        count == 1 ? QStringLiteral("Copied the annotation")
                   : QStringLiteral("Copied ") + QString::number(count) + QStringLiteral(" annotations"),
        {});
    return true;
}

bool AnnotationClipboardCommands::paste()
{
    const std::optional<AnnotationClipboard> payload = AnnotationClipboard::read(m_clipboard);
    if (!payload)
        return false;
    if (payload->space == AnnotationClipboard::Space::canvas) {
        QApplication::beep();
        emit noticeRequested(NoticeKind::error, QStringLiteral("Copied from a screenshot"),
            QStringLiteral(
                "Shapes drawn on a canvas are sized against the canvas, not against the recording's frame."));
        return true;
    }
    // With unchanged contents the step grows: the first paste is placed with 1, the second with 2.
    // After another clipboard change the count restarts, so the next paste uses 1 again.
    if (m_changeCount != m_pastedChangeCount) {
        m_pastedChangeCount = m_changeCount;
        m_pasteCount = 0;
    }
    ++m_pasteCount;
    place(AnnotationClipboard::placed(*payload, m_pasteCount), QStringLiteral("Paste"));
    return true;
}

void AnnotationClipboardCommands::duplicate()
{
    // Leaves the paste counters alone, so a duplicate between two pastes does not alter the offset
    // of the second.
    if (const std::optional<AnnotationClipboard> payload = copyable())
        place(AnnotationClipboard::placed(*payload, 1), QStringLiteral("Duplicate"));
}

void AnnotationClipboardCommands::place(const AnnotationClipboard::Placement& placement, const QString& actionName)
{
    if (placement.annotations.empty())
        return;
    // The files first, so that no placed image ever names a file that is not there yet. An image whose file
    // cannot be written is not placed (it would show nothing); the error notice says why.
    const QString folder = m_document.project().path(RecordingProject::assetsFolder);
    QSet<QString> unwritten;
    QString reason;
    // A failed file does not stop the loop: the remaining files are still tried, and the notice
    // gives the reason of the last failure. The folder is made inside the loop, so a placement
    // without images creates none.
    for (const auto& [name, bytes] : placement.assets) {
        try {
            AtomicFile::makeFolder(folder);
            AtomicFile::write(QDir(folder).filePath(name), bytes);
        } catch (const Error& error) {
            qCWarning(log::editor) << "A pasted image could not be written:" << error.message() << error.detail();
            unwritten.insert(name);
            reason = error.detail().isEmpty() ? error.message() : error.detail();
        }
    }
    std::vector<Annotation> placed = placement.annotations;
    std::erase_if(placed, [&](const Annotation& annotation) {
        return annotation.imageAsset && unwritten.contains(*annotation.imageAsset);
    });
    if (!placed.empty())
        add(std::move(placed), actionName);
    // The one notice slot goes to an image that was left out; otherwise it reports what was added.
    if (!unwritten.isEmpty()) {
        emit noticeRequested(NoticeKind::error, QStringLiteral("Could not paste the image"), reason);
    } else if (const size_t count = placement.annotations.size(); count > 0) {
        // "Pasted the annotation", "Duplicated 3 annotations": the action's past tense.
        const QString done = actionName + QStringLiteral("d ");
        emit noticeRequested(NoticeKind::undo,
            count == 1 ? done + QStringLiteral("the annotation")
                       : done + QString::number(count) + QStringLiteral(" annotations"),
            {});
    }
}

void AnnotationClipboardCommands::add(std::vector<Annotation> placed, const QString& actionName)
{
    const double total = m_timeline.previewDuration();
    const double now = m_timeline.currentTime();
    QSet<QUuid> ids;
    for (Annotation& annotation : placed) {
        // Example with total 10 and now 9.5: a length of 3 gives first 8.5 and end min(10, 11.5) =
        // 10. Since 10 - 3 = 7 lies before 8.5, the start moves back to 7 and the length survives.
        // Something longer than the recording is cut to its whole duration.
        const double length = std::max(std::min(annotation.end - annotation.start, total), 0.1);
        const double first = std::max(std::min(now, total) - 1, 0.0);
        annotation.end = std::min(total, first + length);
        annotation.start = annotation.end - length < first ? std::max(annotation.end - length, 0.0) : first;
        ids.insert(annotation.id);
    }
    // Appended, then sorted stably: the list stays in start order, and a placed annotation comes after those
    // that already start at its time.
    m_document.changeEdits(actionName, [&placed](EditState& edit) {
        edit.annotations.insert(edit.annotations.end(), placed.begin(), placed.end());
        std::ranges::stable_sort(edit.annotations, {}, &Annotation::start);
    });
    // Selects after the edit, when the new ids are already in the document's list.
    m_timeline.setSelection(TimelineSelection::annotations(ids));
}

} // namespace tavrin
