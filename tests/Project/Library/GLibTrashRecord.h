#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tavrin::test {

// The path a Trash record gives back to GLib's own readers (its key-file reader, then its URI unescaping), as a
// file manager reads it to put the item back: nothing when GLib refuses the record.
std::optional<QByteArray> pathReadByGLib(const QString& record);

} // namespace tavrin::test
