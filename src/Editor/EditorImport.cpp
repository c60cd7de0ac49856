#include "Editor/EditorImport.h"

#include "Editor/EditorModel.h"
#include "Export/AudioImport.h"
#include "Export/ClipImport.h"
#include "Playback/PreviewController.h"
#include "Project/ProjectDocument.h"
#include "Render/AnimatedImage.h"
#include "Render/AnnotationRenderer.h"
#include "Render/Compositor.h"
#include "Render/ImageFileLimits.h"
#include "Shell/PanelFolders.h"
#include "Shell/Prompter.h"
#include "Support/Continuation.h"
#include "Support/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUuid>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace tavrin {

namespace {

// A name filter of the panels for the patterns given, then MIME types ("audio/*" stands for every sound type the
// system knows).
QString nameFilter(const QString& title, const QStringList& types, const QStringList& patterns = {})
{
    const QMimeDatabase database;
    QStringList globs = patterns;
    const auto take = [&](const QMimeType& type) {
        for (const QString& glob : type.globPatterns())
            if (!globs.contains(glob))
                globs << glob;
    };
    for (const QString& name : types) {
        if (name.endsWith(QLatin1String("/*"))) {
            const QString group = name.chopped(1);
            for (const QMimeType& type : database.allMimeTypes())
                if (type.name().startsWith(group))
                    take(type);
        } else {
            take(database.mimeTypeForName(name));
        }
    }
    return QStringLiteral("%1 (%2)").arg(title, globs.join(QLatin1Char(' ')));
}

QList<QUrl> urlsOf(const QStringList& paths)
{
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    return urls;
}

} // namespace

EditorImport::EditorImport(EditorModel* model, QWidget* window, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_window(window)
{
}

double EditorImport::playhead() const
{
    return m_model->controller() ? m_model->controller()->currentTime() : 0;
}

EditorNotice EditorImport::importFailure(const QUrl& file)
{
    EditorNotice notice;
    notice.style = EditorNotice::Style::error;
    notice.title = QStringLiteral("Couldn't import “%1”").arg(file.fileName());
    notice.detail = QStringLiteral("The file is damaged or uses a codec we can't read.");
    notice.lifetime = 6;
    return notice;
}

void EditorImport::showImportFailure(const QUrl& file)
{
    m_model->notices().show(importFailure(file));
}

void EditorImport::importFiles()
{
    const double time = playhead();
    Prompter::FilePanel panel;
    panel.title = QStringLiteral("Add Media");
    panel.message = QStringLiteral("Choose videos or images to add at the playhead.");
    panel.folder = PanelFolders::videos();
    panel.filters
        = { nameFilter(QStringLiteral("Videos and images"), ClipImport::imageTypes(), ClipImport::videoPatterns()) };
    panel.multiple = true;
    // A sound file chosen here is added as audio, as from Audio ▸ Import Audio…
    Prompter::current().chooseFiles(m_window, panel, [self = QPointer(this), time](std::optional<QStringList> chosen) {
        if (self && chosen)
            self->addFiles(*chosen, time);
    });
}

void EditorImport::importAudio()
{
    const double time = playhead();
    Prompter::FilePanel panel;
    panel.title = QStringLiteral("Add Audio");
    panel.message = QStringLiteral("Choose audio to add at the playhead.");
    panel.folder = PanelFolders::downloads();
    panel.filters = { nameFilter(QStringLiteral("Audio"), AudioImport::supportedTypes()) };
    panel.multiple = true;
    Prompter::current().chooseFiles(m_window, panel, [self = QPointer(this), time](std::optional<QStringList> chosen) {
        if (self && chosen)
            self->addAudio(urlsOf(*chosen), time);
    });
}

void EditorImport::chooseImage()
{
    Prompter::FilePanel panel;
    panel.title = QStringLiteral("Choose an image");
    panel.folder = PanelFolders::pictures();
    panel.filters = { nameFilter(QStringLiteral("Images"), { QStringLiteral("image/*") }) };
    Prompter::current().chooseFiles(m_window, panel, [self = QPointer(this)](std::optional<QStringList> chosen) {
        if (!self || !chosen || chosen->isEmpty())
            return;
        // Read within the picture file limits; the file's own extension names the stored copy. A picture cut short
        // is refused here, where its file's name is known (one past the decoding limits by addImage, which says so).
        std::optional<ImportedImage> image = ImageImport::fromFile(chosen->first());
        if (image && ImageFileLimits::mayDecodeBytes(image->data) && !ImageImport::isWhole(image->data))
            image.reset();
        if (image)
            self->addImage(*image, QPointF(0.5, 0.5));
        else
            self->showImportFailure(QUrl::fromLocalFile(chosen->first()));
    });
}

void EditorImport::addToProject(const QStringList& files)
{
    addFiles(files, playhead());
}

void EditorImport::addFiles(const QStringList& files, double time)
{
    QList<QUrl> sounds;
    QList<QUrl> others;
    for (const QString& file : files)
        (AudioImport::isAudio(file) ? sounds : others) << QUrl::fromLocalFile(file);
    addClips(others, time);
    addAudio(sounds, time);
}

void EditorImport::addClips(const QList<QUrl>& files, double outputTime)
{
    if (files.isEmpty())
        return;
    // Each call's progress notice has a key of its own, so that its end removes only its own notice.
    const QString key = QStringLiteral("import-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    EditorNotice progress;
    progress.title = files.size() == 1 ? QStringLiteral("Adding “%1”…").arg(files.first().fileName())
                                       : QStringLiteral("Adding %1 files…").arg(files.size());
    progress.lifetime = 600;
    progress.key = key;
    m_model->notices().show(std::move(progress));
    nextClip(files, outputTime, key, {});
}

void EditorImport::nextClip(QList<QUrl> files, double time, QString key, QList<QUrl> failed)
{
    if (files.isEmpty()) {
        m_model->notices().dismissProgress(key);
        if (!failed.isEmpty())
            showImportFailure(failed.first());
        emit clipsSettled();
        return;
    }
    const QUrl file = files.takeFirst();
    // The project is read anew for each file: edits made while the earlier ones converted stay in place.
    continueWith(ClipImport::makeClip(file.toLocalFile(), m_model->project()), this,
        [this, files, time, key, failed](const ClipSegment& clip) {
            m_model->edit(QStringLiteral("Add Clip"), [&](EditState& edits) { edits.insert(clip, time); });
            m_model->setPendingSeek(time);
            m_model->setSelection(TimelineSelection::clip(clip.id));
            nextClip(files, time + clip.outputLength(), key, failed);
        })
        .onFailed(this, [this, files, time, key, failed, file](const std::exception& error) mutable {
            qCInfo(log::editor).noquote() << "a file could not become a clip:" << EditorModel::logText(error);
            failed << file;
            nextClip(files, time, key, failed);
        });
}

void EditorImport::addAudio(const QList<QUrl>& files, double outputTime)
{
    if (files.isEmpty())
        return;
    // Opening the group is a view setting, not an edit: it stays open even when every file fails.
    if (m_model->project().edits.audio.isCollapsed)
        m_model->document()->setAudioLanesCollapsed(false);
    nextTrack(files, outputTime);
}

void EditorImport::nextTrack(QList<QUrl> files, double time)
{
    if (files.isEmpty()) {
        emit audioSettled();
        return;
    }
    const QUrl file = files.takeFirst();
    continueWith(AudioImport::add(file.toLocalFile(), m_model->project(), time), this,
        [this, files, time](const AudioTrack& track) {
            m_model->edit(
                QStringLiteral("Import Audio"), [&](EditState& edits) { edits.audio.added.push_back(track); });
            nextTrack(files, time);
        })
        .onFailed(this, [this, files, time, file](const std::exception& error) {
            EditorNotice notice;
            notice.style = EditorNotice::Style::error;
            notice.title = QStringLiteral("Could not add %1").arg(file.fileName());
            notice.detail = EditorModel::sentence(error);
            notice.lifetime = 6;
            m_model->notices().show(std::move(notice));
            nextTrack(files, time);
        });
}

// A picture stored in a bundle's assets and decoded from there as the preview draws it.
struct EditorImport::DecodedPicture {
    QString asset; // the stored copy's name
    bool decoded = false;
    bool animated = false; // two frames or more
    double loop = kImageSeconds; // an animation's loop, seconds
    std::optional<AnnotationLayer> layer; // for the annotation's id, when there is a device
};

// Stores the picture's bytes in the bundle and decodes the stored copy within the picture limits: into the
// layer the preview draws when there is a device, else only to learn whether it decodes and is animated. A
// copy that does not decode is removed again; a picture that is not whole is not stored. Any thread; throws what
// storing throws.
EditorImport::DecodedPicture EditorImport::decodePicture(
    const QString& bundle, const ImportedImage& image, const QUuid& id, const std::shared_ptr<GpuDevice>& device)
{
    DecodedPicture picture;
    // A picture cut short decodes in part, its rest blank: refused before anything is stored.
    if (!ImageImport::isWhole(image.data))
        return picture;
    RecordingProject project;
    project.url = bundle;
    picture.asset = project.importImage(image.data, image.fileExtension);
    const QString folder = project.path(RecordingProject::assetsFolder);
    const QString path = QDir(folder).filePath(picture.asset);
    std::vector<double> frameEnds;
    if (device) {
        Annotation annotation;
        annotation.id = id;
        annotation.kind = AnnotationKind::image;
        annotation.imageAsset = picture.asset;
        picture.layer = AnnotationRenderer::makeImageLayer(annotation, *device, folder);
        picture.decoded = picture.layer.has_value();
        picture.animated = picture.layer && picture.layer->frames.size() >= 2;
        if (picture.animated)
            frameEnds = picture.layer->frameEnds;
    } else if (std::optional<AnimatedImage> animation = AnimatedImage::load(path)) {
        picture.decoded = picture.animated = true;
        frameEnds = std::move(animation->frameEnds);
    } else {
        picture.decoded = !AnnotationRenderer::loadImage(path).isNull();
    }
    if (!frameEnds.empty())
        picture.loop = frameEnds.back();
    if (!picture.decoded)
        QFile::remove(path);
    return picture;
}

void EditorImport::refuseImage(const QString& reason)
{
    EditorNotice notice;
    notice.style = EditorNotice::Style::error;
    notice.title = QStringLiteral("Couldn't add the picture");
    notice.detail = reason;
    notice.lifetime = 6;
    m_model->notices().show(std::move(notice));
}

void EditorImport::addImage(const ImportedImage& image, QPointF centre)
{
    // A picture that could never be decoded is refused before its bytes are stored: as an annotation it would
    // never draw.
    if (!ImageFileLimits::mayDecodeBytes(image.data)) {
        refuseImage(ImageFileLimits::limitsSentence());
        emit imageSettled();
        return;
    }
    // Decoding a picture within the limits may still take seconds (hundreds of frames): it is done on the pool,
    // and the layer made there is the one the preview draws.
    const double now = playhead();
    const QUuid id = QUuid::createUuid();
    const std::shared_ptr<Compositor>& compositor = m_model->compositor();
    continueWith(QtConcurrent::run([bundle = m_model->project().url, image, id,
                                       device = compositor ? compositor->sharedDevice() : nullptr] {
        return decodePicture(bundle, image, id, device);
    }),
        this,
        [this, image, centre, now, id](DecodedPicture picture) {
            addDecoded(std::move(picture), image.aspect, centre, now, id);
            emit imageSettled();
        })
        .onFailed(this, [this](const std::exception& error) {
            qCWarning(log::editor).noquote()
                << "a picture could not be stored in the project:" << EditorModel::sentence(error);
            emit imageSettled();
        });
}

void EditorImport::addDecoded(DecodedPicture picture, double imageAspect, QPointF centre, double now, const QUuid& id)
{
    if (!picture.decoded)
        return refuseImage(QStringLiteral("The file is damaged or uses a codec we can't read."));
    const RecordingProject& project = m_model->project();
    // The bundle may have been renamed meanwhile, taking the copy along; a project that does not hold it gets
    // nothing.
    if (!QFileInfo(QDir(project.path(RecordingProject::assetsFolder)).filePath(picture.asset)).isFile()) {
        qCInfo(log::editor) << "a picture was not added: its project no longer holds it";
        return;
    }
    const PreviewController* controller = m_model->controller();
    const double duration = controller ? controller->duration() : project.outputDuration();

    // A still picture goes onto the recorded content under the point as the preview showed it.
    if (!picture.animated && controller)
        centre = controller->contentUnit(centre, now);

    Annotation annotation = Annotation::placed(AnnotationKind::image, now, duration);
    annotation.id = id;
    if (picture.animated) {
        const double length = std::min(std::clamp(picture.loop, kImageSeconds, kAnimationMaxSeconds), duration);
        annotation.end = std::min(duration, annotation.start + length);
        annotation.start = std::max(annotation.end - length, 0.0);
    }
    const double aspect = std::max(imageAspect, 0.01);
    const double height = std::min(kImageWidth * m_model->outputAspect() / aspect, kImageMaxHeight);
    const QPointF half(kImageWidth / 2, height / 2);
    annotation.from = centre - half;
    annotation.to = centre + half;
    annotation.imageAsset = picture.asset;
    annotation.imageAspect = aspect;
    annotation.anchoredToContent = !picture.animated;
    std::vector<AnnotationLayer> prepared;
    if (picture.layer)
        prepared.push_back(std::move(*picture.layer));
    m_model->edit(
        QStringLiteral("Add Image"),
        [&](EditState& edits) {
            edits.annotations.push_back(annotation);
            std::stable_sort(edits.annotations.begin(), edits.annotations.end(),
                [](const Annotation& a, const Annotation& b) { return a.start < b.start; });
        },
        std::move(prepared));
    m_model->setSelection(TimelineSelection::annotation(annotation.id));
}

} // namespace tavrin
