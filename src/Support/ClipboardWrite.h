#pragma once

#include <QString>

class QClipboard;
class QMimeData;

namespace tavrin {

// Puts data on the clipboard (its Clipboard mode, taking ownership of data) and reads the clipboard back: true
// when it then holds data, false when the write did not take. On X11 it does not take when another program took
// the clipboard after the last event this program has seen (the server refuses an owner change older than the
// clipboard's last one), and another program may take the clipboard at once. A clipboard that another program
// holds counts as written when it gives back data's bytes of `format` (a clipboard manager keeping a copy), so
// data must hold that format. Main thread only.
bool writeClipboard(QClipboard& clipboard, QMimeData* data, const QString& format);

} // namespace tavrin
