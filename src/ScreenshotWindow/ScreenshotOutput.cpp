#include "ScreenshotWindow/ScreenshotOutput.h"

#include "Composition/ExportFailure.h"
#include "Controls/Toast.h"
#include "Export/ExportFolder.h"
#include "ScreenshotWindow/ScreenshotEditorModel.h"
#include "Screenshots/ScreenshotWorkspace.h"
#include "Shell/Preferences.h"
#include "Shell/Prompter.h"
#include "Support/AtomicFile.h"
#include "Support/ClipboardWrite.h"
#include "Support/Continuation.h"
#include "Support/Error.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMimeData>
#include <QPainter>
#include <QPointer>

namespace tavrin {

namespace {

QByteArray encodePng(const QImage& image)
{
    const std::optional<QByteArray> png = CanvasRenderer::encode(image, CanvasRenderer::Format::png);
    if (!png)
        throw ExportFailure::renderFailed(QStringLiteral("the picture could not be encoded as PNG"));
    return *png;
}

QString sizeText(const QImage& image)
{
    return QStringLiteral("%1 \u00D7 %2").arg(image.width()).arg(image.height());
}

const QString notCopied = QStringLiteral("Could not copy to the clipboard.");

// The export panel's types, in the order of the formats they stand for.
const QStringList exportFilters = { QStringLiteral("PNG (*.png)"), QStringLiteral("JPEG (*.jpg *.jpeg)") };
constexpr CanvasRenderer::Format exportFormats[] = { CanvasRenderer::Format::png, CanvasRenderer::Format::jpeg };

} // namespace

ScreenshotOutput::ScreenshotOutput(ScreenshotEditorModel& model, Preferences& preferences, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_preferences(preferences)
{
}

QFuture<QImage> ScreenshotOutput::render() const
{
    if (!m_model.compositor())
        return QtFuture::makeExceptionalFuture<QImage>(
            std::make_exception_ptr(ExportFailure::renderFailed(QStringLiteral("no GPU device"))));
    return CanvasRenderer::render(m_model.workspace().canvas(), m_model.assetsDirectory(), m_model.compositor(), kMaxSide);
}

QFuture<void> ScreenshotOutput::copyImage(bool thenClose)
{
    QFuture<void> done = continueWith(render(), this, [this, thenClose](const QImage& image) {
        if (!copy(image, encodePng(image)))
            throw Error(notCopied);
        m_model.workspace().noteExport(CanvasRenderer::Format::png, true, std::nullopt);
        if (thenClose) {
            Toast::show(QStringLiteral("Copied to clipboard"), QStringLiteral("doc.on.clipboard"));
            if (closeWindow)
                closeWindow();
        } else {
            m_model.show(QStringLiteral("Copied ") + sizeText(image));
        }
    });
    return done.onFailed(this, [this](const Error& error) { failed(error.message()); }).onFailed(this, [this] {
        failed(QString());
    });
}

QFuture<void> ScreenshotOutput::saveImage()
{
    const QString folder = m_preferences.screenshotsDirectory().value_or(exportDirectory());
    const bool alsoCopy = m_preferences.copyScreenshotOnSave();
    const QString base = baseName(m_model.workspace().canvas().name());
    QFuture<void> done = continueWith(render(), this, [this, folder, alsoCopy, base](const QImage& image) {
        const QByteArray png = encodePng(image);
        if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
            throw FileError(QStringLiteral("Could not create the folder \u201C%1\u201D.").arg(folder));
        QString reason;
        const QString path = claimFreeName(folder, base, &reason);
        if (path.isEmpty())
            throw FileError(QStringLiteral("Could not save into \u201C%1\u201D.").arg(folder), reason);
        try {
            AtomicFile::write(path, png);
        } catch (...) {
            QFile::remove(path); // the claimed, still empty name
            throw;
        }
        const bool copied = alsoCopy && copy(image, png);
        m_model.workspace().noteExport(CanvasRenderer::Format::png, copied, path);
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
    return done.onFailed(this, [this](const Error& error) { failed(error.message()); }).onFailed(this, [this] {
        failed(QString());
    });
}

void ScreenshotOutput::exportImage()
{
    Prompter::FilePanel panel;
    panel.title = QStringLiteral("Export");
    panel.folder = QDir(exportDirectory()).filePath(m_model.workspace().canvas().name() + QStringLiteral(".png"));
    panel.filters = exportFilters;
    panel.save = true;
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
    QFuture<void> done = continueWith(render(), this, [this, path, format](const QImage& rendered) {
        const QImage image = format == CanvasRenderer::Format::jpeg ? flattened(rendered) : rendered;
        const std::optional<QByteArray> bytes = CanvasRenderer::encode(image, format);
        if (!bytes)
            throw ExportFailure::renderFailed(QStringLiteral("the picture could not be encoded"));
        AtomicFile::write(path, *bytes);
        m_model.workspace().noteExport(format, false, path);
        m_model.show(QStringLiteral("Saved ") + QFileInfo(path).fileName());
    });
    return done.onFailed(this, [this](const Error& error) { failed(error.message()); }).onFailed(this, [this] {
        failed(QString());
    });
}

QImage ScreenshotOutput::flattened(const QImage& image)
{
    if (image.isNull())
        return {};
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.setDevicePixelRatio(image.devicePixelRatio());
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(QPoint(0, 0), image);
    painter.end();
    return flat;
}

bool ScreenshotOutput::copy(const QImage& image, const QByteArray& png)
{
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/png"), png);
    QByteArray tiff;
    QBuffer buffer(&tiff);
    if (buffer.open(QIODevice::WriteOnly) && QImageWriter(&buffer, "tiff").write(image))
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

QString ScreenshotOutput::claimFreeName(const QString& folder, const QString& base, QString* reason)
{
    const QDir dir(folder);
    for (int n = 1; n < 10000; ++n) {
        const QString name = n == 1 ? base + QStringLiteral(".png") : QStringLiteral("%1 (%2).png").arg(base).arg(n);
        const QString path = dir.filePath(name);
        const QFileInfo info(path);
        if (info.exists() || info.isSymLink())
            continue;
        QFile file(path);
        // NewOnly fails when the name was taken since the check: that name is skipped like any taken one.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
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
    Prompter::current().alert(window, alert, [](int) {});
}

} // namespace tavrin
