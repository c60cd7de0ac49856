/*
 * Forwards both calls unchanged to the QClipboard it refers to, which takes ownership of the data
 * handed over.
 */
#include "Annotations/ClipboardBoard.h"

#include <QClipboard>

namespace tavrin {

ClipboardBoard::ClipboardBoard(QClipboard& clipboard)
    : m_clipboard(clipboard)
{
}

const QMimeData* ClipboardBoard::mimeData() const
{
    return m_clipboard.mimeData();
}

void ClipboardBoard::setMimeData(QMimeData* data)
{
    m_clipboard.setMimeData(data);
}

} // namespace tavrin
