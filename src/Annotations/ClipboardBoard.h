#pragma once

#include "Annotations/AnnotationBoard.h"

class QClipboard;

namespace tavrin {

// The application's clipboard (its Clipboard mode) as an annotation board. The clipboard must outlive it.
class ClipboardBoard : public AnnotationBoard {
public:
    explicit ClipboardBoard(QClipboard& clipboard);

    const QMimeData* mimeData() const override;
    void setMimeData(QMimeData* data) override;

private:
    QClipboard& m_clipboard;
};

} // namespace tavrin
