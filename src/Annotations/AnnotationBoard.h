#pragma once

class QMimeData;

namespace tavrin {

// Where copied annotations travel besides the application's clipboard (AnnotationClipboard::write(QClipboard&)): a
// board of the program's own that no other client can see. Main thread only, as the clipboard is.
class AnnotationBoard {
public:
    virtual ~AnnotationBoard() = default;

    // What the board holds; none when it is empty. Valid until the board's content changes.
    virtual const QMimeData* mimeData() const = 0;
    // Replaces the board's content; the board takes the data.
    virtual void setMimeData(QMimeData* data) = 0;
};

} // namespace tavrin
