#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class QMimeData;

namespace tavrin {

// What a drag held over a drop target carries, as the editor's drop targets read it: a movie or picture that
// clip import takes (supported), only files of other kinds (unsupported, with the short name of the first file's
// type for the refusal, "PDF files can't be imported"), or no file at all (none: text, a web link, no drag).
struct DropFeedback {
    enum class Kind { unsupported, none, supported };

    Kind kind = Kind::none;
    QString typeName; // only for unsupported

    static DropFeedback none() { return {}; }
    static DropFeedback supported() { return { Kind::supported, {} }; }
    static DropFeedback unsupported(QString typeName) { return { Kind::unsupported, std::move(typeName) }; }

    // Supported when any dragged file is a movie or picture of clip import (known by its content, else its
    // extension) or the drag carries picture data of such a type; none when it carries no local file; otherwise
    // unsupported, named after the first file's type ("These" when its type is unknown). Reads the start of each
    // dragged file. Main thread only.
    static DropFeedback of(const QMimeData* data);

    bool operator==(const DropFeedback&) const = default;
};

// The files a drop carries: the local file URLs in the order of the drag.
namespace DroppedFile {
// The first local file URL, whatever its kind; none when the drag carries none.
std::optional<QUrl> url(const QMimeData* data);
QList<QUrl> urls(const QMimeData* data);
// The paths of the local files, in the drag's order.
QStringList paths(const QMimeData* data);
} // namespace DroppedFile

} // namespace tavrin
