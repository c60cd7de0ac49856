/*
 * Turns the open canvas into a finished image and puts it on the clipboard, into the screenshots
 * folder, or at a path picked in a panel. All three routes start from render(), pass the drawn
 * picture to offMainThread() for encoding and any file writing, and return to the main thread to
 * record the export and show a notice. Failures travel through the futures as exceptions until the
 * onFailed handlers turn them into one alert. An export is recorded only after its clipboard or
 * file write has succeeded, so noteExport() stays behind those steps.
 */
#include "ScreenshotWindow/ScreenshotOutput.h"

#include "Composition/ExportFailure.h"
#include "Controls/Toast.h"
#include "Export/ExportFolder.h"
#include "ScreenshotWindow/ScreenshotEditorModel.h"
#include "Screenshots/CanvasController.h"
#include "Screenshots/CanvasSceneBuilder.h"
#include "Screenshots/ScreenshotWorkspace.h"
#include "Shell/Preferences.h"
#include "Shell/Prompter.h"
#include "Support/AtomicFile.h"
#include "Support/ClipboardWrite.h"
#include "Support/Continuation.h"
#include "Support/Error.h"
#include "Support/ErrorReason.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace tavrin {

namespace {

// Throws instead of returning an empty array, so the work lambdas need no check of their own:
// offMainThread() carries the exception to the future. The TIFF below is optional by contrast, and
// copy() simply leaves it out.
QByteArray encodePng(const QImage& image)
{
    const std::optional<QByteArray> png = CanvasRenderer::encode(image, CanvasRenderer::Format::png);
    if (!png)
        throw ExportFailure::renderFailed(QStringLiteral("the picture could not be encoded as PNG"));
    return *png;
}

// The picture as TIFF for the clipboard's second format; empty when it cannot be written.
QByteArray encodeTiff(const QImage& image)
{
    QByteArray tiff;
    QBuffer buffer(&tiff);
    if (!buffer.open(QIODevice::WriteOnly) || !QImageWriter(&buffer, "tiff").write(image))
        return {};
    return tiff;
}

// Width first, in the image's own pixels: a 1920 by 1080 picture gives "1920 × 1080".
QString sizeText(const QSize& size)
{
    return QStringLiteral("%1 \u00D7 %2").arg(size.width()).arg(size.height());
}

const QString notCopied = QStringLiteral("Could not copy to the clipboard.");

// The export panel's types, in the order of the formats they stand for.
const QStringList exportFilters = { QStringLiteral("PNG (*.png)"), QStringLiteral("JPEG (*.jpg *.jpeg)") };
constexpr CanvasRenderer::Format exportFormats[] = { CanvasRenderer::Format::png, CanvasRenderer::Format::jpeg };

// The drawn picture handed to work on a pool thread: encoding and writing a large picture takes long enough that
// the window would stop answering. The result (or what the drawing or the work threw) is the returned future's;
// continuations of it come back to the main thread through continueWith.
template <class R> QFuture<R> offMainThread(QFuture<QImage> drawn, QObject* context, std::function<R(QImage)> work)
{
    // Shared because QPromise can only be moved, while both finish and the lambdas below hold it
    // and are copied. It lives until the last of them is gone.
    auto promise = std::make_shared<QPromise<R>>();
    promise->start();
    QFuture<R> result = promise->future();
    // Each path calls this exactly once. The exception has to be set before finish(), since a
    // finished promise accepts nothing more.
    const auto finish = [promise](std::exception_ptr error) {
        if (error)
            promise->setException(error);
        promise->finish();
    };
    continueWith(drawn, context, [promise, finish, work = std::move(work)](QFuture<QImage> done) {
        QImage image;
        try {
            // The future is already finished here, so this does not block; it rethrows an
            // exception stored by the drawing. A future may also finish with no value, as
            // render()'s does when the renderer yields none, and result() must not be called on
            // that.
            done.waitForFinished();
            if (done.isCanceled() || done.resultCount() == 0)
                throw ExportFailure::renderFailed(QStringLiteral("the picture was not drawn"));
            image = done.result();
        } catch (...) {
            finish(std::current_exception());
            return;
        }
        // work runs on a pool thread, so it must not touch the window, the model or the clipboard.
        // The lambdas passed in this code capture only values, and whatever else they need is read
        // beforehand on the main thread.
        QThreadPool::globalInstance()->start([promise, finish, work, image = std::move(image)] {
            try {
                // Nothing may escape this lambda: an exception leaving a pool task would end the
                // process. It goes into the promise instead.
                promise->addResult(work(image));
            } catch (...) {
                finish(std::current_exception());
                return;
            }
            finish(nullptr);
        });
    });
    return result;
}

} // namespace

ScreenshotOutput::ScreenshotOutput(ScreenshotEditorModel& model, Preferences& preferences, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_preferences(preferences)
{
}

QFuture<QImage> ScreenshotOutput::render() const
{
    // A missing compositor is reported through the future too, so callers handle it in the same
    // onFailed chain as a failed draw.
    if (!m_model.compositor())
        return QtFuture::makeExceptionalFuture<QImage>(
            std::make_exception_ptr(ExportFailure::renderFailed(QStringLiteral("no GPU device"))));
    // The pictures are decoded on a pool thread, the scene is built here once they are, and the draw runs on the
    // render thread: the window goes on answering throughout.
    const ScreenshotCanvas canvas = m_model.workspace().canvas();
    // Canvas, folder, compositor and textures are all taken now and captured by value. Edits made
    // while the pictures decode therefore do not reach this export.
    const QString assets = m_model.assetsDirectory();
    const std::shared_ptr<Compositor> compositor = m_model.compositor();
    // The pictures the stage shows are on the GPU already.
    const QHash<QString, std::shared_ptr<Texture>> textures = m_model.controller().pictureTextures(assets);
    auto promise = std::make_shared<QPromise<QImage>>();
    promise->start();
    QFuture<QImage> drawn = promise->future();
    const QFuture<QHash<QString, QImage>> decoded = QtConcurrent::run([canvas, assets, have = textures.keys()] {
        return CanvasSceneBuilder::decodePictures(canvas, assets, have);
    });
    // The context is the application and no lambda here captures this, so the drawing does not
    // depend on this object staying alive.
    continueWith(decoded, QCoreApplication::instance(),
        [promise, canvas, assets, compositor, textures](const QHash<QString, QImage>& pictures) {
            QFuture<QImage> rendered;
            // render() may throw before it has a future to return. Without this catch the error
            // would not reach the promise that the caller is waiting on.
            try {
                rendered
                    = CanvasRenderer::render(canvas, assets, compositor, kMaxSide, std::nullopt, pictures, textures);
            } catch (...) {
                promise->setException(std::current_exception());
                promise->finish();
                return;
            }
            continueWith(rendered, QCoreApplication::instance(), [promise](QFuture<QImage> done) {
                try {
                    done.waitForFinished();
                    if (done.resultCount() > 0)
                        promise->addResult(done.result());
                } catch (...) {
                    promise->setException(std::current_exception());
                }
                promise->finish();
            });
        });
    return drawn;
}

// Whichever handler runs, the failure counts as handled, so the returned future carries no
// exception; the user learns of it from the alert alone. The same holds for saveImage() and
// exportTo().
QFuture<void> ScreenshotOutput::copyImage(bool thenClose)
{
    struct Encoded {
        QSize size;
        QByteArray png;
        QByteArray tiff;
    };
    // Both clipboard formats are encoded on a pool thread; only the clipboard's write is the main thread's.
    const QFuture<Encoded> encoded = offMainThread<Encoded>(render(), this, [](QImage image) {
        return Encoded { image.size(), encodePng(image), encodeTiff(image) };
    });
    QFuture<void> done = continueWith(encoded, this, [this, thenClose](const Encoded& picture) {
        // Throwing here skips the record, the notice and the closing, and lands in the first
        // onFailed below with its text as the reason.
        if (!copy(picture.png, picture.tiff))
            throw Error(notCopied);
        m_model.workspace().noteExport(CanvasRenderer::Format::png, true, std::nullopt);
        if (thenClose) {
            Toast::show(QStringLiteral("Copied to clipboard"), QStringLiteral("doc.on.clipboard"));
            if (closeWindow)
                closeWindow();
        } else {
            m_model.show(QStringLiteral("Copied ") + sizeText(picture.size));
        }
    });
    // The first handler takes an Error and shows its reason. The second takes anything else, with
    // no reason to show; it does not run after the first, because the failure is settled by then.
    return done.onFailed(this, [this](const Error& error) { failed(reasonOf(error)); }).onFailed(this, [this] {
        failed(QString());
    });
}

QFuture<void> ScreenshotOutput::saveImage()
{
    const QString folder = m_preferences.screenshotsDirectory().value_or(exportDirectory());
    const bool alsoCopy = m_preferences.copyScreenshotOnSave();
    const QString base = baseName(m_model.workspace().canvas().name());
    struct Saved {
        QByteArray png;
        QByteArray tiff; // only when also copied
        QString path;
    };
    // Encoded and written on a pool thread; the toast comes once the file is complete.
    const QFuture<Saved> written = offMainThread<Saved>(render(), this, [folder, base, alsoCopy](QImage image) {
        QByteArray png = encodePng(image);
        // Checked before a name is claimed, so a failure here leaves no file to clean up.
        if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
            throw FileError(QStringLiteral("Could not create the folder \u201C%1\u201D.").arg(folder));
        QString reason;
        // This already creates an empty file, which reserves the name while the write below
        // replaces it with the picture.
        const QString path = claimFreeName(folder, base, &reason);
        if (path.isEmpty())
            throw FileError(QStringLiteral("Could not save into \u201C%1\u201D.").arg(folder), reason);
        try {
            AtomicFile::write(path, png);
        } catch (...) {
            QFile::remove(path); // the claimed, still empty name
            throw;
        }
        return Saved { std::move(png), alsoCopy ? encodeTiff(image) : QByteArray(), path };
    });
    QFuture<void> done = continueWith(written, this, [this, folder, alsoCopy](const Saved& saved) {
        // The clipboard is left untouched unless copying was asked for. The record is made before
        // the throw below, so a saved file is noted even when its copy failed.
        const bool copied = alsoCopy && copy(saved.png, saved.tiff);
        m_model.workspace().noteExport(CanvasRenderer::Format::png, copied, saved.path);
        // The last part of the path, "Shots" for "/home/me/Shots". A root folder has no such part,
        // and then the whole path is shown.
        const QString shown = QDir(folder).dirName().isEmpty() ? folder : QDir(folder).dirName();
        // The file is there and recorded; the alert says what is missing, and the window stays.
        if (alsoCopy && !copied)
            throw Error(
                QStringLiteral("It was saved to \u201C%1\u201D but could not be copied to the clipboard.").arg(shown));
        Toast::show(QStringLiteral("Saved to ") + shown + (alsoCopy ? QStringLiteral(" and copied") : QString()),
            QStringLiteral("square.and.arrow.down"));
        if (closeWindow)
            closeWindow();
    });
    return done.onFailed(this, [this](const Error& error) { failed(reasonOf(error)); }).onFailed(this, [this] {
        failed(QString());
    });
}

void ScreenshotOutput::exportImage()
{
    Prompter::FilePanel panel;
    panel.title = QStringLiteral("Export");
    panel.message = QStringLiteral("Saves the finished image as a PNG or JPEG file.");
    // The canvas's whole name as it stands, but for "/", which would make the rest of it a folder: "-" stands for it.
    QString name = m_model.workspace().canvas().name();
    // Only "/" is replaced, whereas baseName() replaces ":" as well: "a/b 10:30" is suggested as
    // "a-b 10:30.png".
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    name += QStringLiteral(".png");
    // The panel's folder field carries the folder and the suggested file name as one path.
    panel.folder = QDir(exportDirectory()).filePath(name);
    panel.filters = exportFilters;
    panel.save = true;
    // The answer may come after this object is gone, hence the guarded pointer. An empty choice
    // ends the export without a notice.
    QPointer<ScreenshotOutput> self(this);
    Prompter::current().saveFile(m_model.window(), panel, [self](std::optional<Prompter::SaveChoice> chosen) {
        if (!self || !chosen)
            return;
        const auto [path, format] = exportTarget(*chosen);
        self->exportTo(path, format);
    });
}

QFuture<void> ScreenshotOutput::exportTo(const QString& path, CanvasRenderer::Format format)
{
    // Flattened, encoded and written on a pool thread; the notice comes once the file is complete.
    const QFuture<bool> written = offMainThread<bool>(render(), this, [path, format](QImage rendered) {
        const QImage image = format == CanvasRenderer::Format::jpeg ? flattened(rendered) : rendered;
        const std::optional<QByteArray> bytes = CanvasRenderer::encode(image, format);
        if (!bytes)
            throw ExportFailure::renderFailed(QStringLiteral("the picture could not be encoded"));
        AtomicFile::write(path, *bytes);
        return true;
    });
    QFuture<void> done = continueWith(written, this, [this, path, format](bool) {
        m_model.workspace().noteExport(format, false, path);
        m_model.show(QStringLiteral("Saved ") + QFileInfo(path).fileName());
    });
    return done.onFailed(this, [this](const Error& error) { failed(reasonOf(error)); }).onFailed(this, [this] {
        failed(QString());
    });
}

// JPEG has no transparency, so the picture is laid over opaque white.
QImage ScreenshotOutput::flattened(const QImage& image)
{
    if (image.isNull())
        return {};
    QImage flat(image.size(), QImage::Format_RGB32);
    // Must match the source, as drawImage() sizes a picture by its ratio. A 200 by 100 pixel image
    // at ratio 2 covers 100 by 50 units, which fills this one only at ratio 2; at ratio 1 it would
    // fill a quarter.
    flat.setDevicePixelRatio(image.devicePixelRatio());
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(QPoint(0, 0), image);
    painter.end();
    return flat;
}

bool ScreenshotOutput::copy(const QByteArray& png, const QByteArray& tiff)
{
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/png"), png);
    // An empty array means the TIFF could not be encoded; the format is then not offered at all,
    // and the PNG still goes out.
    if (!tiff.isEmpty())
        data->setData(QStringLiteral("image/tiff"), tiff);
    return writeClipboard(*QGuiApplication::clipboard(), data, QStringLiteral("image/png"));
}

QString ScreenshotOutput::baseName(const QString& canvasName)
{
    QString base = canvasName;
    base.replace(QLatin1Char('/'), QLatin1Char('-'));
    base.replace(QLatin1Char(':'), QLatin1Char('-'));
    return base;
}

// Tries base.png, then "base (2).png" up to "base (9999).png", and returns the path of the first
// it could create. With "Shot.png" and "Shot (2).png" present the result is "Shot (3).png". An
// empty return means failure, with the cause in reason if one was passed.
QString ScreenshotOutput::claimFreeName(const QString& folder, const QString& base, QString* reason)
{
    const QDir dir(folder);
    for (int n = 1; n < 10000; ++n) {
        // Both values go in through one arg() call, so a "%2" inside the canvas name is kept as
        // text and not taken for the number's place.
        const QString name
            = n == 1 ? base + QStringLiteral(".png") : QStringLiteral("%1 (%2).png").arg(base, QString::number(n));
        const QString path = dir.filePath(name);
        const QFileInfo info(path);
        // exists() follows links and is false for one whose target is gone, so links are tested
        // separately and their names count as taken.
        if (info.exists() || info.isSymLink())
            continue;
        QFile file(path);
        // NewOnly fails when the name was taken since the check: that name is skipped like any taken one.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        // Tells a lost race from a real failure. If the name is still free, opening failed for
        // another reason, such as a folder without write permission, and further numbers would not
        // help.
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            continue;
        if (reason)
            *reason = file.errorString();
        return {};
    }
    if (reason)
        *reason = QStringLiteral("every name is taken");
    return {};
}

std::pair<QString, CanvasRenderer::Format> ScreenshotOutput::exportTarget(const Prompter::SaveChoice& chosen)
{
    // An index outside the two types, such as -1, falls back to 0, PNG. The same index picks both
    // the name's filter and the format, so the two lists must keep the same order and length.
    const int type = chosen.filter >= 0 && chosen.filter < int(std::size(exportFormats)) ? chosen.filter : 0;
    return { Prompter::nameForFilter(chosen.path, exportFilters, type), exportFormats[type] };
}

void ScreenshotOutput::failed(const QString& reason)
{
    alertNotMade(m_model.window(), reason);
}

void ScreenshotOutput::alertNotMade(QWidget* window, const QString& reason)
{
    Prompter::Alert alert;
    alert.title = QStringLiteral("Tavrin");
    alert.text = QStringLiteral("The image could not be made.");
    alert.detail = reason;
    alert.severity = Prompter::Severity::warning;
    // The alert only informs, so the callback ignores which button was pressed.
    Prompter::current().alert(window, alert, [](int) {});
}

} // namespace tavrin
