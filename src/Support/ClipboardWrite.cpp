#include "Support/ClipboardWrite.h"

#include <QClipboard>
#include <QMimeData>

namespace tavrin {

bool writeClipboard(QClipboard& clipboard, QMimeData* data, const QString& format)
{
    const QByteArray written = data ? data->data(format) : QByteArray();
    clipboard.setMimeData(data, QClipboard::Clipboard);
    // While the clipboard is this program's, it answers with the very data it was given, without asking anyone.
    const QMimeData* held = clipboard.mimeData(QClipboard::Clipboard);
    if (held && held == data)
        return true;
    return held && !written.isEmpty() && held->data(format) == written;
}

} // namespace tavrin
