#pragma once

#include "Annotations/AnnotationClipboard.h"

#include <QObject>
#include <QString>

class QClipboard;

namespace tavrin {

class ProjectDocument;
class TimelineModel;

// The video editor's copy, paste and duplicate of the selected annotations over the application's clipboard.
// Copy puts the selection on the clipboard; paste places what the clipboard holds, nudged further with each
// paste of the same contents (a new content starts again at one step); duplicate places the selection beside
// itself without touching the clipboard. Placed annotations start a second before the playhead, keep their
// length, write their image files into the bundle's assets folder first and are one undo step ("Paste",
// "Duplicate") that keeps the annotation list ordered by start time, selected afterwards and reported by a notice
// offering Undo ("Pasted 3 annotations", "Duplicated the annotation"). An image whose file cannot be written is
// left out, and the error notice "Could not paste the image" gives the system's reason. Main thread only; the
// document, the timeline and the clipboard must outlive it.
class AnnotationClipboardCommands : public QObject {
    Q_OBJECT

public:
    // The kinds of notice: an error for a refused paste, the undoable result of a paste or a duplicate, else
    // information.
    enum class NoticeKind { info, error, undo };
    Q_ENUM(NoticeKind)

    AnnotationClipboardCommands(
        ProjectDocument& document, TimelineModel& timeline, QClipboard& clipboard, QObject* parent = nullptr);

    // Whether paste has annotations of this program to act on.
    bool canPaste() const;
    // True when annotations are selected: the ones still in the edit were put on the clipboard (none when they
    // all have gone). False when no annotation is selected, with the clipboard untouched.
    bool copy();
    // True when the clipboard held annotations, whether they were placed or refused (copied in a screenshot).
    bool paste();
    void duplicate();

    // How often the clipboard's contents changed since this object exists: the count a paste run belongs to.
    quint64 changeCount() const { return m_changeCount; }

signals:
    void canPasteChanged(bool canPaste);
    // What the editor shows as a notice.
    void noticeRequested(tavrin::AnnotationClipboardCommands::NoticeKind kind, const QString& title,
        const QString& detail);

private:
    std::optional<AnnotationClipboard> copyable() const;
    void place(const AnnotationClipboard::Placement& placement, const QString& actionName);
    // Retimes the annotations around the playhead and adds them as one undo step, selected.
    void add(std::vector<Annotation> placed, const QString& actionName);

    ProjectDocument& m_document;
    TimelineModel& m_timeline;
    QClipboard& m_clipboard;
    quint64 m_changeCount = 0;
    quint64 m_pastedChangeCount = 0;
    int m_pasteCount = 0;
};

} // namespace tavrin
