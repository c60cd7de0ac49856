/*
 * Routes what is dropped on an editor to the import that adds it, asking first when a file could
 * also be opened on its own. receiveFile() has the file summarised and stores the result through
 * setPending(), which shows the dialog; the answer goes to resolve(), which clears the pending
 * drop and then adds or opens the file. At most one drop is pending, and a new one replaces the
 * old together with its dialog.
 */
#include "Editor/EditorDrops.h"

#include "Editor/EditorImport.h"
#include "Editor/EditorModel.h"
#include "Playback/PreviewController.h"
#include "Project/ProjectDocument.h"
#include "Render/ImageImport.h"
#include "Support/Continuation.h"
#include "Support/Log.h"
#include "Timeline/TimelineModel.h"

#include <QFileInfo>

#include <algorithm>

namespace tavrin {

EditorDrops::EditorDrops(EditorModel* model, QWidget* window, Openers openers, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_window(window)
    , m_openers(std::move(openers))
    , m_import(new EditorImport(model, window, this))
{
    connect(m_import, &EditorImport::clipsSettled, this, &EditorDrops::clipsSettled);
    connect(model, &EditorModel::fileDropped, this, &EditorDrops::receiveFile);
    connect(model, &EditorModel::imageDropped, this, &EditorDrops::receiveImage);
    connect(model, &EditorModel::sheetsClosed, this, &EditorDrops::cancel);
    // A file dropped on the timeline is inserted where it was dropped, without asking.
    const auto bindTimeline = [this] {
        if (TimelineModel* timeline = m_model->timeline())
            timeline->onDropFile = [this](const QUrl& file, double time) { addClips({ file }, time); };
    };
    // A changed controller may bring another timeline, which would lack the drop handler, so it is
    // set again each time; the direct call covers a timeline that is already there.
    connect(model, &EditorModel::controllerChanged, this, bindTimeline);
    bindTimeline();
}

EditorNotice EditorDrops::importFailure(const QUrl& file)
{
    return EditorImport::importFailure(file);
}

void EditorDrops::failed(const QUrl& file)
{
    m_import->showImportFailure(file);
}

void EditorDrops::receiveFile(const QUrl& file, QPointF location)
{
    // A project without clips takes the file as its first clip, without asking.
    if (!m_model->hasClips())
        return addClips({ file }, 0);
    // The summary arrives later, so two quick drops may overlap; the one summarised last becomes
    // the pending drop.
    continueWith(ClipImport::summary(file.toLocalFile()), this, [this, file, location](ClipImport::Summary summary) {
        PendingDrop drop;
        drop.url = file;
        drop.summary = std::move(summary);
        // Keeps the point within the unit square: (1.2, -0.1) becomes (1.0, 0.0).
        drop.location = QPointF(std::clamp(location.x(), 0.0, 1.0), std::clamp(location.y(), 0.0, 1.0));
        setPending(std::move(drop));
    }).onFailed(this, [this, file](const std::exception& error) {
        qCInfo(log::editor).noquote() << "a dropped file could not be read:" << error.what();
        failed(file);
    });
}

void EditorDrops::receiveImage(const ImportedImage& image, QPointF location)
{
    addImage(image.data, image.fileExtension, image.aspect, location);
}

void EditorDrops::setPending(std::optional<PendingDrop> drop)
{
    if (m_dialog) {
        // Closing the shown dialog must not clear the drop that replaces it.
        m_dialog->disconnect(this);
        m_dialog->close();
        // Deletion is deferred because resolve() gets here from inside the dialog's own chosen()
        // signal, and the dialog must outlive that call.
        m_dialog->deleteLater();
    }
    m_pending = std::move(drop);
    if (m_pending && m_window) {
        const bool video = m_pending->summary.kind == ClipImport::Kind::video;
        const bool canOpenNew = video ? bool(m_openers.openVideo) : bool(m_openers.openImage);
        m_dialog = new DropChoiceDialog(*m_pending, m_model->project().outputDuration(), canOpenNew, m_window);
        m_dialog->setAttribute(Qt::WA_DeleteOnClose);
        // The handler needs a copy: resolve() empties m_pending before it reads the drop, so a
        // reference into m_pending would dangle.
        const PendingDrop shown = *m_pending;
        connect(
            m_dialog, &DropChoiceDialog::chosen, this, [this, shown](DropChoice choice) { resolve(shown, choice); });
        connect(m_dialog, &QDialog::rejected, this, &EditorDrops::cancel);
        m_dialog->open();
    }
    emit pendingChanged();
}

void EditorDrops::cancel()
{
    // With no drop pending, nothing is emitted, so this can be called whenever sheets close.
    if (m_pending)
        setPending(std::nullopt);
}

void EditorDrops::resolve(const PendingDrop& drop, DropChoice choice)
{
    // Comes first, so that the dialog is closed and pending() is empty before an opener or the
    // import runs.
    cancel();
    const QString path = drop.url.toLocalFile();
    const bool video = drop.summary.kind == ClipImport::Kind::video;
    if (choice == DropChoice::openNew) {
        if (video && m_openers.openVideo)
            m_openers.openVideo(path);
        else if (!video && m_openers.openImage)
            m_openers.openImage(path);
        return;
    }
    // The output's length is read now, not when the file was dropped: if the project has grown to
    // 12 seconds meanwhile, the clip goes in at 12. The drop point plays no part for a video.
    if (video)
        return addClips({ drop.url }, m_model->project().outputDuration());
    // Read only within the image file limits; the URL's extension names the stored file.
    std::optional<ImportedImage> image = ImageImport::fromFile(path);
    if (!image)
        return failed(drop.url);
    // A file named Photo.PNG gets the extension png; a path without a suffix keeps the extension
    // that came with the loaded image.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (!suffix.isEmpty())
        image->fileExtension = suffix;
    addImage(image->data, image->fileExtension, image->aspect, drop.location);
}

void EditorDrops::addImage(const QByteArray& data, const QString& fileExtension, double aspect, QPointF centre)
{
    m_import->addImage({ data, fileExtension, aspect }, centre);
}

void EditorDrops::addClips(const QList<QUrl>& files, double outputTime)
{
    m_import->addClips(files, outputTime);
}

} // namespace tavrin
