#pragma once

class QMimeData;

namespace tavrin {

// Where copied annotations travel besides the application's clipboard (AnnotationClipboard::write(QClipboard&)): a
// board of the program's own that no other program's copy and paste uses (SelectionBoard). Like the clipboard, a
// board can refuse a write.
class AnnotationBoard {
public:
    virtual ~AnnotationBoard() = default;

    // What the board holds; none when it is empty. Valid until the next call on the board.
    virtual const QMimeData* mimeData() const = 0;
    // Replaces the board's content; the board takes the data. False when the board does not hold it afterwards.
    virtual bool setMimeData(QMimeData* data) = 0;
};

} // namespace tavrin
