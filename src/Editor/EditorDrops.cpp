#include "Editor/EditorDrops.h"

#include "Editor/EditorModel.h"
#include "Playback/PreviewController.h"
#include "Project/ProjectDocument.h"
#include "Render/ImageImport.h"
#include "Support/Log.h"
#include "Timeline/TimelineModel.h"

#include <QBuffer>
#include <QFileInfo>

#include <algorithm>

namespace tavrin {

namespace {

// The progress notice of clip conversions started here, which they dismiss when they end.
const QString kImportKey = QStringLiteral("import");
// An image annotation dropped on the preview spans this share of the output's width.
constexpr double kImageWidth = 0.3;

} // namespace

EditorDrops::EditorDrops(EditorModel* model, QWidget* window, Openers openers, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_window(window)
    , m_openers(std::move(openers))
{
    connect(model, &EditorModel::fileDropped, this, &EditorDrops::receiveFile);
    connect(model, &EditorModel::imageDropped, this, &EditorDrops::receiveImage);
    // A file dropped on the timeline is inserted where it was dropped, without asking.
    const auto bindTimeline = [this] {
        if (TimelineModel* timeline = m_model->timeline())
            timeline->onDropFile = [this](const QUrl& file, double time) { addClips({ file }, time); };
    };
    connect(model, &EditorModel::controllerChanged, this, bindTimeline);
    bindTimeline();
}

EditorNotice EditorDrops::importFailure(const QUrl& file)
{
    EditorNotice notice;
    notice.style = EditorNotice::Style::error;
    notice.title = QStringLiteral("Couldn't import “%1”").arg(file.fileName());
    notice.detail = QStringLiteral("The file is damaged or uses a codec we can't read.");
    notice.lifetime = 6;
    return notice;
}

void EditorDrops::failed(const QUrl& file)
{
    m_model->notices().show(importFailure(file));
}

void EditorDrops::receiveFile(const QUrl& file, QPointF location)
{
    // A project without clips takes the file as its first clip, without asking.
    if (!m_model->hasClips())
        return addClips({ file }, 0);
    ClipImport::summary(file.toLocalFile())
        .then(this,
            [this, file, location](ClipImport::Summary summary) {
                PendingDrop drop;
                drop.url = file;
                drop.summary = std::move(summary);
                drop.location = QPointF(std::clamp(location.x(), 0.0, 1.0), std::clamp(location.y(), 0.0, 1.0));
                setPending(std::move(drop));
            })
        .onFailed(this, [this, file](const std::exception& error) {
            qCInfo(log::editor).noquote() << "a dropped file could not be read:" << error.what();
            failed(file);
        });
}

void EditorDrops::receiveImage(const QImage& image, QPointF location)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG"))
        return;
    addImage(png, QStringLiteral("png"), double(image.width()) / image.height(), location);
}

void EditorDrops::setPending(std::optional<PendingDrop> drop)
{
    if (m_dialog) {
        // Closing the shown dialog must not clear the drop that replaces it.
        m_dialog->disconnect(this);
        m_dialog->close();
        m_dialog->deleteLater();
    }
    m_pending = std::move(drop);
    if (m_pending && m_window) {
        const bool video = m_pending->summary.kind == ClipImport::Kind::video;
        const bool canOpenNew = video ? bool(m_openers.openVideo) : bool(m_openers.openImage);
        m_dialog = new DropChoiceDialog(*m_pending, m_model->project().outputDuration(), canOpenNew, m_window);
        m_dialog->setAttribute(Qt::WA_DeleteOnClose);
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
    if (m_pending)
        setPending(std::nullopt);
}

void EditorDrops::resolve(const PendingDrop& drop, DropChoice choice)
{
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
    if (video)
        return addClips({ drop.url }, m_model->project().outputDuration());
    // Read only within the image file limits; the URL's extension names the stored file.
    std::optional<ImportedImage> image = ImageImport::fromFile(path);
    if (!image)
        return failed(drop.url);
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (!suffix.isEmpty())
        image->fileExtension = suffix;
    addImage(image->data, image->fileExtension, image->aspect, drop.location);
}

void EditorDrops::addImage(const QByteArray& data, const QString& fileExtension, double aspect, QPointF centre)
{
    QString asset;
    try {
        asset = m_model->project().importImage(data, fileExtension);
    } catch (const std::exception& error) {
        EditorNotice notice;
        notice.style = EditorNotice::Style::error;
        notice.title = QStringLiteral("Couldn't add the image");
        notice.detail = EditorModel::sentence(error);
        m_model->notices().show(std::move(notice));
        return;
    }
    const double playhead = m_model->controller() ? m_model->controller()->currentTime() : 0;
    Annotation annotation = Annotation::placed(AnnotationKind::image, playhead, m_model->project().outputDuration());
    annotation.imageAsset = asset;
    annotation.imageAspect = aspect > 0 ? aspect : 1;
    // The picture keeps its shape in the output frame: its unit height follows from both aspects.
    const double height = kImageWidth * m_model->outputAspect() / annotation.imageAspect;
    const QPointF half(kImageWidth / 2, height / 2);
    annotation.from = centre - half;
    annotation.to = centre + half;
    annotation.anchoredToContent = false;
    m_model->edit(QStringLiteral("Add Image"), [&](EditState& edits) { edits.annotations.push_back(annotation); });
}

void EditorDrops::addClips(const QList<QUrl>& files, double outputTime)
{
    if (files.isEmpty()) {
        m_model->notices().dismissProgress(kImportKey);
        emit clipsSettled();
        return;
    }
    const QUrl file = files.first();
    EditorNotice progress;
    progress.title = QStringLiteral("Adding “%1”…").arg(file.fileName());
    progress.lifetime = 600;
    progress.key = kImportKey;
    if (!m_model->notices().updateProgress(kImportKey, progress.title, {}))
        m_model->notices().show(std::move(progress));
    ClipImport::makeClip(file.toLocalFile(), m_model->project())
        .then(this,
            [this, files, outputTime](ClipSegment clip) {
                const double length = clip.outputLength();
                m_model->edit(QStringLiteral("Add Clip"), [&](EditState& edits) { edits.insert(clip, outputTime); });
                addClips(files.mid(1), outputTime + length);
            })
        .onFailed(this, [this, file](const std::exception& error) {
            qCInfo(log::editor).noquote() << "a dropped file could not become a clip:" << error.what();
            m_model->notices().dismissProgress(kImportKey);
            failed(file);
            emit clipsSettled();
        });
}

} // namespace tavrin
