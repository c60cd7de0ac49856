#include "Screenshots/ScreenshotWorkspace.h"

#include "Render/Compositor.h"
#include "Render/ImageFileLimits.h"
#include "Screenshots/CanvasLayout.h"
#include "Screenshots/CanvasStore.h"
#include "Screenshots/ScreenshotLibrary.h"
#include "Support/AtomicFile.h"
#include "Support/BackgroundWork.h"
#include "Support/Continuation.h"
#include "Support/Error.h"
#include "Support/ErrorReason.h"
#include "Support/InputFile.h"
#include "Support/Log.h"
#include "Support/PendingPictureFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPromise>
#include <QThreadPool>

#include <algorithm>

namespace tavrin {

namespace {

QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// The canvas last-canvas names: its whole content must be a UUID string, in either case, nothing around it.
std::optional<QUuid> recordedCanvas(const QString& path)
{
    QByteArray bytes;
    try {
        bytes = AtomicFile::read(path);
    } catch (const Error&) {
        return std::nullopt;
    }
    const QUuid id = QUuid::fromString(QString::fromUtf8(bytes));
    if (id.isNull() || uuidText(id).toUtf8() != bytes.toUpper())
        return std::nullopt;
    return id;
}

} // namespace

bool ScreenshotWorkspace::fitsBounds(const ScreenshotCanvas& canvas)
{
    return qsizetype(canvas.images.size()) <= ScreenshotCanvas::maxImages
        && qsizetype(canvas.annotations.size()) <= ScreenshotCanvas::maxAnnotations;
}

ScreenshotWorkspace::ScreenshotWorkspace(ScreenshotLibrary& library, std::shared_ptr<Compositor> compositor,
    std::function<std::unique_ptr<OneShotTimer>()> makeTimer, QObject* parent)
    : QObject(parent)
    , m_library(library)
    , m_compositor(std::move(compositor))
    , m_previewWritten(QtFuture::makeReadyFuture())
{
    if (!makeTimer)
        makeTimer = [] { return OneShotTimer::make(); };
    m_saveTimer = makeTimer();
    m_previewTimer = makeTimer();

    // Whatever keeps the last canvas from reading starts a new one; none of it is worth a log line.
    finishRecords();
    if (const std::optional<QUuid> id = recordedCanvas(lastCanvasPath())) {
        if (const std::optional<Read> last = read(*id, false)) {
            m_canvas = last->canvas;
            noteRead(*last);
        }
    }
    // A new canvas gets its folder only when it is first saved.
    noteContents();
}

ScreenshotWorkspace::~ScreenshotWorkspace() = default;

bool ScreenshotWorkspace::isWorthKeeping() const
{
    // A canvas read with something left out keeps its folder: the file as it was is there.
    return m_canvas.isEdited || m_canvas.exportInfo.has_value() || m_partsLeftOut;
}

std::optional<ScreenshotWorkspace::Read> ScreenshotWorkspace::read(const QUuid& id, bool logs) const
{
    Read opened;
    try {
        opened.canvas = CanvasStore::load(m_library.canvasDirectory(id), id, opened.leftOut, opened.bytes);
    } catch (const Error&) {
        if (logs)
            qCCritical(log::screenshots).noquote() << QStringLiteral("could not open canvas %1").arg(uuidText(id));
        return std::nullopt;
    }
    return opened;
}

void ScreenshotWorkspace::noteRead(const Read& opened)
{
    m_originalToKeep.reset();
    m_partsLeftOut = opened.leftOut.any();
    // A notice of a canvas read before stays until it is shown: that canvas was saved without what was left out.
    if (!m_partsLeftOut)
        return;
    qCWarning(log::screenshots).noquote() << QStringLiteral("canvas %1 opens with parts left out: %2")
                                                 .arg(uuidText(opened.canvas.id), opened.leftOut.reasons.join(u"; "));
    m_originalToKeep = opened.bytes;
    QString kept;
    try {
        keepOriginal();
        kept = QStringLiteral("The file as it was is kept in the canvas folder as \u201C%1\u201D.").arg(m_keptAs);
    } catch (const Error& error) {
        qCCritical(log::screenshots).noquote()
            << QStringLiteral("could not keep the canvas file as it was: %1 %2").arg(error.message(), error.detail());
        kept = QStringLiteral("The file as it was is not saved over until a copy of it can be kept.");
    }
    m_leftOutNotices.push_back({ m_canvas.name(), opened.leftOut.sentences() + QLatin1Char(' ') + kept });
    emit leftOutFound();
}

std::optional<ScreenshotWorkspace::LeftOutNotice> ScreenshotWorkspace::takeLeftOutNotice()
{
    if (m_leftOutNotices.empty())
        return std::nullopt;
    LeftOutNotice notice = std::move(m_leftOutNotices.front());
    m_leftOutNotices.pop_front();
    return notice;
}

void ScreenshotWorkspace::keepOriginal()
{
    if (!m_originalToKeep)
        return;
    m_keptAs = CanvasStore::keepOriginal(m_library.canvasDirectory(m_canvas.id), *m_originalToKeep);
    m_originalToKeep.reset();
    qCInfo(log::screenshots).noquote()
        << QStringLiteral("kept the file of canvas %1 as it was as %2").arg(uuidText(m_canvas.id), m_keptAs);
}

void ScreenshotWorkspace::setCanvas(const ScreenshotCanvas& canvas)
{
    change(canvas, true);
}

void ScreenshotWorkspace::change(ScreenshotCanvas canvas, bool marksEdited)
{
    if (canvas == m_canvas)
        return;
    // Past the bounds of a canvas the change would make a canvas too slow to draw and one that does not read back.
    const bool grows
        = canvas.images.size() > m_canvas.images.size() || canvas.annotations.size() > m_canvas.annotations.size();
    if (grows && !fitsBounds(canvas)) {
        emit refused(QString::fromLatin1(fullNotice));
        return;
    }
    // A picture carried past what a canvas file can say (eleven very wide pictures in a row) would be left out at
    // the next reading.
    const auto carriedPastLimits = [this](const CanvasImage& image) {
        return !image.isWithinLimits()
            && std::find(m_canvas.images.begin(), m_canvas.images.end(), image) == m_canvas.images.end();
    };
    if (std::any_of(canvas.images.begin(), canvas.images.end(), carriedPastLimits)) {
        emit refused(QString::fromLatin1(fullNotice));
        return;
    }
    // A change of the open canvas is the user's; a value of another canvas is taken as it is.
    if (canvas.id == m_canvas.id) {
        if (marksEdited)
            canvas.isEdited = true;
        canvas.modified = ReferenceDate::now();
    }
    m_canvas = std::move(canvas);
    m_unsaved = true;
    m_savedAsItIs = false;
    noteContents();
    scheduleSave();
    emit canvasChanged();
}

void ScreenshotWorkspace::noteContents()
{
    std::set<QUuid> items;
    for (const CanvasImage& image : m_canvas.images) {
        if (image.libraryItem)
            items.insert(*image.libraryItem);
    }
    m_library.setProtectedItems(items);
    m_library.setProtectedCanvas(m_canvas.id);
    if (m_recordedCanvasID == m_canvas.id)
        return;
    // Recorded even when the write fails: it is tried again only for another canvas.
    m_recordedCanvasID = m_canvas.id;
    orderedWrites().start([path = lastCanvasPath(), bytes = uuidText(m_canvas.id).toUtf8()] {
        try {
            AtomicFile::write(path, bytes);
        } catch (const Error&) {
        }
    });
}

void ScreenshotWorkspace::finishRecords()
{
    orderedWrites().waitForDone();
}

void ScreenshotWorkspace::scheduleSave()
{
    m_saveTimer->start(saveDelay, [this] {
        // Said once: while the saves keep failing, each later change tries again without a word.
        const bool failing = m_saveFailure.has_value();
        if (const std::optional<QString> failure = saveNow(); failure && !failing)
            emit autosaveFailed(m_canvas.name(), *failure);
        schedulePreview();
    });
}

void ScreenshotWorkspace::schedulePreview()
{
    if (!isWorthKeeping())
        return;
    // The canvas as it is now, whatever happens to it before the timer fires.
    const ScreenshotCanvas copy = m_canvas;
    const QString directory = m_library.canvasDirectory(copy.id);
    m_previewTimer->start(previewDelay, [this, copy, directory] { drawPreview(copy, directory); });
}

void ScreenshotWorkspace::drawPreview(const ScreenshotCanvas& canvas, const QString& directory)
{
    m_previewed = canvas;
    // The listing picks up the preview's date once the file is written.
    m_previewWritten = continueWith(
        writePreview(canvas, directory, m_compositor), this, [this, canvas] { m_library.noteSaved(canvas); });
}

void ScreenshotWorkspace::cancelPending()
{
    m_saveTimer->stop();
    m_previewTimer->stop();
}

std::optional<QString> ScreenshotWorkspace::saveNow()
{
    // Never before an earlier write of the canvas still under way.
    finishRecords();
    try {
        // Never written over before its file as it was is kept.
        keepOriginal();
        CanvasStore::save(m_canvas, m_library.canvasDirectory(m_canvas.id));
    } catch (const Error& error) {
        // Told with what the system said: "Could not save “canvas.json”. No space left on device."
        const QString reason = reasonOf(error);
        if (m_saveFailure != reason)
            qCCritical(log::screenshots).noquote()
                << QStringLiteral("could not save canvas: %1 %2").arg(error.message(), error.detail());
        m_saveFailure = reason;
        return reason;
    }
    if (m_saveFailure)
        qCInfo(log::screenshots).noquote() << QStringLiteral("saved canvas %1 again").arg(uuidText(m_canvas.id));
    m_saveFailure.reset();
    m_unsaved = false;
    m_savedAsItIs = true;
    m_library.noteSaved(m_canvas);
    return std::nullopt;
}

bool ScreenshotWorkspace::open(const ScreenshotItem& item)
{
    if (!m_canvas.images.empty() || m_canvas.isEdited) {
        if (!replace(ScreenshotCanvas()))
            return false;
    }
    add(item);
    writeNowInBackground();
    return true;
}

void ScreenshotWorkspace::writeNowInBackground()
{
    // The file as it was is kept first, here.
    if (m_originalToKeep) {
        saveNow();
        return;
    }
    // Written at once, on the records' thread: a sync on the main thread, while a screenshot's own file is being
    // written, held it up to a tenth of a second before the shot could be shown. The change's save follows as
    // for any change, and reports a failure.
    orderedWrites().start([canvas = m_canvas, folder = m_library.canvasDirectory(m_canvas.id)] {
        try {
            CanvasStore::save(canvas, folder);
        } catch (const Error& error) {
            qCWarning(log::screenshots).noquote()
                << QStringLiteral("could not save canvas: %1 %2").arg(error.message(), error.detail());
        }
    });
}

std::optional<QUuid> ScreenshotWorkspace::add(const ScreenshotItem& item, std::optional<QPointF> centre)
{
    // A record of the index may name any size: what the canvas could not read back never goes on it.
    if (const std::optional<QString> reason = ScreenshotLibrary::refusal(item.pixelSize)) {
        emit refused(*reason);
        return std::nullopt;
    }
    if (qsizetype(m_canvas.images.size()) >= ScreenshotCanvas::maxImages) {
        emit refused(QString::fromLatin1(fullNotice));
        return std::nullopt;
    }
    const QString suffix = QFileInfo(item.file).suffix();
    const QString asset = uuidText(QUuid::createUuid()) + QLatin1Char('.') + suffix;
    // Only a regular file of a picture's size is read (a FIFO in raw/ would block the copy for ever), and the copy
    // is written as every file of the library is.
    QString copy;
    try {
        copy = QDir(CanvasStore::makeFolders(m_library.canvasDirectory(m_canvas.id))).filePath(asset);
        // A picture whose file is still being written (a screenshot just taken) is copied once it is complete;
        // meanwhile the copy's path holds the same picture.
        if (const std::optional<PendingPictureFiles::Entry> pending
            = PendingPictureFiles::find(m_library.filePath(item)))
            copyWhenWritten(*pending, copy, asset);
        else
            AtomicFile::write(copy, InputFile::read(m_library.filePath(item), ImageFileLimits::kMaxFileBytes));
    } catch (const Error& error) {
        qCCritical(log::screenshots).noquote()
            << QStringLiteral("could not copy into the canvas: %1 %2").arg(error.message(), error.detail());
        return std::nullopt;
    }

    CanvasImage image;
    image.name = m_canvas.nextImageName();
    image.asset = asset;
    image.pixelSize = item.pixelSize;
    image.source = item.source;
    image.libraryItem = item.id;
    image.frame = QRectF(QPointF(0, 0), item.pixelSize);
    const QUuid id = image.id;

    // The first picture of a fresh canvas does not make it an edited one, so a capture that another replaces
    // leaves nothing behind.
    const bool fresh = m_canvas.images.empty() && !m_canvas.isEdited;
    ScreenshotCanvas next = m_canvas;
    next.add(std::move(image), centre);
    // Placed and arranged, every picture must still lie where a canvas file can say.
    if (!std::all_of(next.images.begin(), next.images.end(), [](const CanvasImage& i) { return i.isWithinLimits(); })) {
        QFile::remove(copy);
        emit refused(QString::fromLatin1(fullNotice));
        return std::nullopt;
    }
    change(std::move(next), !fresh);
    return id;
}

void ScreenshotWorkspace::copyWhenWritten(
    const PendingPictureFiles::Entry& pending, const QString& copy, const QString& asset)
{
    auto promise = std::make_shared<QPromise<QByteArray>>();
    promise->start();
    const QFuture<QByteArray> copied = promise->future();
    PendingPictureFiles::hold(copy, pending.picture, copied);
    // The path is let go whatever happens, also when the workspace goes first.
    const auto finish = [promise, copy](std::exception_ptr error) {
        if (error)
            promise->setException(error);
        PendingPictureFiles::release(copy);
        promise->finish();
    };
    continueWith(pending.written, QCoreApplication::instance(), [promise, finish, copy](QFuture<QByteArray> written) {
        QByteArray bytes;
        try {
            bytes = written.result();
        } catch (...) {
            finish(std::current_exception());
            return;
        }
        QThreadPool::globalInstance()->start([promise, finish, copy, bytes] {
            try {
                AtomicFile::write(copy, bytes);
                promise->addResult(bytes);
            } catch (...) {
                finish(std::current_exception());
                return;
            }
            finish(nullptr);
        });
    });
    continueWith(copied, this, [this, copy, asset](QFuture<QByteArray> done) {
        try {
            done.waitForFinished();
            return;
        } catch (const Error& error) {
            qCCritical(log::screenshots).noquote() << QStringLiteral("could not copy into the canvas: %1 %2 %3")
                                                          .arg(copy, error.message(), error.detail());
        } catch (...) {
            qCCritical(log::screenshots).noquote() << QStringLiteral("could not copy into the canvas: %1").arg(copy);
        }
        // A picture without its file would be missing from every drawing of the canvas, and from its next opening.
        ScreenshotCanvas next = m_canvas;
        if (std::erase_if(next.images, [&](const CanvasImage& image) { return image.asset == asset; }) > 0)
            change(std::move(next), false);
    });
}

bool ScreenshotWorkspace::open(const QUuid& canvasID)
{
    if (canvasID == m_canvas.id)
        return true;
    const std::optional<Read> opened = read(canvasID, true);
    if (!opened)
        return true;
    return replaceWith(opened->canvas, &*opened);
}

bool ScreenshotWorkspace::replace(const ScreenshotCanvas& canvas)
{
    return replaceWith(canvas, nullptr);
}

bool ScreenshotWorkspace::replaceWith(const ScreenshotCanvas& canvas, const Read* from)
{
    if (!leaveCurrent())
        return false;
    const bool differs = !(canvas == m_canvas);
    m_canvas = canvas; // taken as it is: the change rule does not mark it
    ++m_generation;
    m_saveFailure.reset();
    m_unsaved = false;
    m_savedAsItIs = false;
    noteRead(from ? *from : Read {});
    noteContents();
    // A new, empty canvas is written only once something happens to it.
    if (canvas.isEdited || canvas.exportInfo || !canvas.images.empty()) {
        // A canvas just read is on the disk as it is, whether or not this save succeeds.
        m_unsaved = from == nullptr;
        saveNow();
    }
    if (differs)
        emit canvasChanged();
    emit generationChanged();
    return true;
}

bool ScreenshotWorkspace::leaveCurrent()
{
    if (!isWorthKeeping()) {
        cancelPending();
        m_library.setProtectedCanvas(std::nullopt);
        // A write of it still under way would make its folder again.
        finishRecords();
        m_library.deleteCanvas(m_canvas.id);
        return true;
    }
    // Kept: saved before it goes, unless it is on the disk as it is (its window's close saved it, and its
    // preview was drawn then: the next shot opened over it waited for both again). A canvas that cannot be saved
    // stays open, its pending save and preview with it, so its edits are not lost with it.
    const QString document
        = QDir(m_library.canvasDirectory(m_canvas.id)).filePath(QLatin1String(CanvasStore::documentName));
    if (!m_savedAsItIs || !QFileInfo(document).isFile()) {
        if (const std::optional<QString> failure = saveNow()) {
            emit saveFailed(m_canvas.name(), *failure);
            return false;
        }
    }
    cancelPending();
    if (!(m_previewed && *m_previewed == m_canvas))
        drawPreview(m_canvas, m_library.canvasDirectory(m_canvas.id));
    return true;
}

void ScreenshotWorkspace::noteExport(
    CanvasRenderer::Format format, bool copied, const std::optional<QString>& savedPath)
{
    const ReferenceDate now = ReferenceDate::now();
    CanvasExportInfo info = m_canvas.exportInfo.value_or(CanvasExportInfo { QStringLiteral("PNG"), false, {}, now });
    info.format = format == CanvasRenderer::Format::jpeg ? QStringLiteral("JPEG") : QStringLiteral("PNG");
    info.date = now;
    info.copied = info.copied || copied;
    if (savedPath)
        info.savedPath = savedPath;
    ScreenshotCanvas next = m_canvas;
    next.exportInfo = info;
    setCanvas(next);
}

void ScreenshotWorkspace::suspend()
{
    cancelPending();
    saveNow();
    // A canvas that is not worth keeping stays saved and open; only another canvas taking its place removes it.
    if (isWorthKeeping())
        drawPreview(m_canvas, m_library.canvasDirectory(m_canvas.id));
}

QString ScreenshotWorkspace::lastCanvasPath() const
{
    return QDir(m_library.root()).filePath(QLatin1String(lastCanvasName));
}

QSize ScreenshotWorkspace::previewSize(const QRectF& canvasRect)
{
    return CanvasLayout::exportSize(canvasRect, 1, previewMaxSide);
}

QFuture<void> ScreenshotWorkspace::writePreview(
    const ScreenshotCanvas& canvas, const QString& directory, const std::shared_ptr<Compositor>& compositor)
{
    if (canvas.visibleImages().empty() || !compositor)
        return QtFuture::makeReadyFuture();

    QFuture<QImage> drawn = CanvasRenderer::render(
        canvas, QDir(directory).filePath(QLatin1String(CanvasStore::assetsName)), compositor, previewMaxSide);
    // Encoded and written on the main thread once the render thread is done; it is never waited for there.
    const QString path = QDir(directory).filePath(QLatin1String(previewName));
    return continueWith(drawn, QCoreApplication::instance(), [directory, path](QFuture<QImage> done) {
        QImage image;
        try {
            image = done.result();
        } catch (...) {
            return;
        }
        if (image.isNull())
            return;
        const std::optional<QByteArray> png = CanvasRenderer::encode(image, CanvasRenderer::Format::png);
        if (!png)
            return;
        try {
            CanvasStore::makeFolders(directory); // never written through a link on the way
            AtomicFile::write(path, *png);
        } catch (const Error&) {
        }
    });
}

} // namespace tavrin
