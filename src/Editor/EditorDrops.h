#pragma once

#include "DropDialogs/DropChoiceDialog.h"
#include "Editor/EditorNotices.h"
#include "Render/ImageImport.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

namespace tavrin {

class EditorImport;
class EditorModel;

// What becomes of the files dropped on an editor's preview (and on the empty-project view in its place).
//
// A dropped file is summarised first (ClipImport::summary, which probes it before reading anything whole); a
// file that cannot be summarised raises the import-failure notice. The summary becomes the pending drop, and the
// window asks with a DropChoiceDialog: add it to this project or open it on its own. A project without clips
// does not ask: the file becomes its first clip, at 0. A file dropped on the timeline is inserted at its time. Picture
// data dropped without a file is placed at once.
//
// resolve() carries the answer out: a video added is converted into a clip at the output's end (one step
// "Add Clip"); an image added becomes an image annotation centred on the drop point, read within the image
// file limits; a video opened as new goes to openVideo, an image to openImage (nothing when either is unset or
// refuses it). Main thread only; the model must outlive this object.
class EditorDrops : public QObject {
    Q_OBJECT

public:
    struct Openers {
        // Opens the video as a project of its own in its own window; this editor stays.
        std::function<void(const QString& path)> openVideo;
        // Opens the picture on a canvas of its own; false when it could not be read.
        std::function<bool(const QString& path)> openImage;
    };

    // window: where the dialog shows, window-modally (none: pending drops are only stored, for the tests).
    EditorDrops(EditorModel* model, QWidget* window, Openers openers = {}, QObject* parent = nullptr);

    void receiveFile(const QUrl& file, QPointF location);
    void receiveImage(const ImportedImage& image, QPointF location);

    const std::optional<PendingDrop>& pending() const { return m_pending; }
    DropChoiceDialog* dialog() const { return m_dialog; }
    void cancel();
    void resolve(const PendingDrop& drop, DropChoice choice);
    // The editor's import, which carries out what is added (EditorImport).
    EditorImport* import() const { return m_import; }
    // Converts each file into a clip and inserts it at the output time, later files after earlier ones.
    void addClips(const QList<QUrl>& files, double outputTime);
    // Stores the picture's bytes in the bundle and adds it as an image annotation centred on a unit point.
    void addImage(const QByteArray& data, const QString& fileExtension, double aspect, QPointF centre);

    // "Couldn't import “name”", "The file is damaged or uses a codec we can't read.": an error notice, there until its
    // OK.
    static EditorNotice importFailure(const QUrl& file);

signals:
    void pendingChanged();
    // A clip conversion started by a drop has ended (added or failed).
    void clipsSettled();

private:
    void setPending(std::optional<PendingDrop> drop);
    void failed(const QUrl& file);

    EditorModel* m_model;
    QPointer<QWidget> m_window;
    Openers m_openers;
    std::optional<PendingDrop> m_pending;
    QPointer<DropChoiceDialog> m_dialog;
    EditorImport* m_import;
};

} // namespace tavrin
