#pragma once

#include "Project/Annotation.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <map>
#include <optional>
#include <set>
#include <vector>

class QClipboard;
class QMimeData;

namespace tavrin {

class AnnotationBoard;

// Annotations on their way through the clipboard: from a recording or a screenshot canvas to the clipboard and
// back, and from a selection to its duplicate. A plain value; the editors insert what placed() returns and
// write its asset bytes into their own assets folder. Main thread only (the clipboard is the application's).
//
// On the clipboard the record is one CBOR map under mimeType() with exactly the keys "space", "annotations" (the
// project file's annotation coding), "assets" (file name to byte string), "blurs" (UUID strings) and "steps"
// (UUID string to integer). Any X client can own the clipboard, so a payload is decoded as strictly as a
// project file, and anything doubtful makes the whole of it unreadable.
struct AnnotationClipboard {
    // The kind of surface the annotations were copied from; readers refuse the other kind.
    enum class Space { recording, canvas };

    struct Placement {
        std::vector<Annotation> annotations; // fresh ids, in payload order
        std::set<QUuid> blurs;
        std::map<QUuid, int> steps;
        std::map<QString, QByteArray> assets; // the files to write, under their new names

        bool operator==(const Placement&) const = default;
    };

    // The private clipboard type, "application/x-app.tavrin.annotations".
    static QString mimeType();

    Space space = Space::recording;
    std::vector<Annotation> annotations; // in the order of their surface's list
    std::map<QString, QByteArray> assets; // image file name -> the file's bytes, for the files that read
    std::set<QUuid> blurs; // copied blur regions of a canvas
    std::map<QUuid, int> steps; // copied step badges of a canvas and their numbers

    bool operator==(const AnnotationClipboard&) const = default;

    // The selected annotations of a surface, in list order, with the bytes of their image files in assetsFolder
    // (a file that does not read is left out and its annotation keeps its name) and the blur ids and steps of
    // the selected ids. Nothing when no annotation is selected.
    static std::optional<AnnotationClipboard> make(const std::set<QUuid>& selected,
        const std::vector<Annotation>& annotations, const QString& assetsFolder, Space space,
        const std::set<QUuid>& blurs = {}, const std::map<QUuid, int>& steps = {});

    // Fresh annotations to insert beside the copied ones: moved offsetSteps × 0.02 down and right (back up or
    // left on an axis where that would leave the frame, never below 0), new ids, no captions, each image with a
    // file of its own under a new name.
    static Placement placed(const AnnotationClipboard& payload, int offsetSteps);

    QByteArray encode() const;
    // Nothing for bytes that are not a payload as encode() writes it: a missing key, a wrong type, a space
    // other than the two, an annotation the project file would refuse, a number that is not finite, an asset
    // name that is not a plain file name or an asset over the image file limit.
    static std::optional<AnnotationClipboard> decode(const QByteArray& bytes);

    // The clipboard's content: the private type, and for exactly one text annotation its words as plain text.
    QMimeData* mimeData() const;
    // Puts the record on the board, replacing what it held; false when the board does not hold it afterwards.
    bool write(AnnotationBoard& board) const;
    // The record on the board; nothing when it holds none or one that does not decode.
    static std::optional<AnnotationClipboard> read(const AnnotationBoard& board);
    // The same over the application's clipboard; false when the clipboard does not hold the record afterwards
    // (writeClipboard).
    bool write(QClipboard& clipboard) const;
    static std::optional<AnnotationClipboard> read(const QClipboard& clipboard);
    // The record in clipboard content; nothing without one that decodes.
    static std::optional<AnnotationClipboard> fromMimeData(const QMimeData* data);
};

} // namespace tavrin
