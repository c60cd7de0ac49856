#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tavrin::test {

// The path a Trash record gives back to GLib's own readers (its key-file reader, then its URI unescaping), as a
// file manager reads it to put the item back: nothing when GLib refuses the record.
std::optional<QByteArray> pathReadByGLib(const QString& record);

// The top of the drive that holds the item at path as GLib finds it for a file manager's Trash (the mount point
// above the item's real folder); empty when GLib finds none.
QString mountPointByGLib(const QString& path);

} // namespace tavrin::test
