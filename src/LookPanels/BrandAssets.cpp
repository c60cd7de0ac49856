/*
 * Takes a logo from the file panel to a private copy. chooseLogo asks through the prompter, has
 * ChosenPicture check the picked file and passes it to importLogo, which copies it under a fresh
 * name. importLogo reports a failure by throwing; chooseLogo logs that and turns it, like a cancel
 * or a refusal, into an empty answer for done.
 */
#include "LookPanels/BrandAssets.h"

#include "LookPanels/ChosenPicture.h"
#include "Shell/PanelFolders.h"
#include "Shell/Prompter.h"
#include "Support/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QWidget>
#include <QUuid>

namespace tavrin::BrandAssets {

namespace {
Q_LOGGING_CATEGORY(lcBranding, "app.tavrin.recorder.branding")
}

QString folder(const QString& supportFolder)
{
    return QDir(supportFolder).filePath(QStringLiteral("Branding"));
}

QString importLogo(const QString& source, const QString& supportFolder)
{
    const QFileInfo info(source);
    if (!info.isFile())
        throw FileError(QStringLiteral("The logo could not be read."), source);
    const QString target = folder(supportFolder);
    // mkpath also succeeds when the folder is already there, and the isDir test confirms that what
    // stands at the path is a folder.
    if (!QDir().mkpath(target) || !QFileInfo(target).isDir())
        throw FileError(QStringLiteral("The Branding folder could not be created."), target);
    // The suffix is what follows the last dot: "Mark.v2.PNG" gives "png". A name without one also
    // gets "png", whatever the file holds.
    const QString suffix = info.suffix().isEmpty() ? QStringLiteral("png") : info.suffix().toLower();
    const QString name
        = QStringLiteral("logo-%1.%2").arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), suffix);
    const QString destination = QDir(target).filePath(name);
    // QFile::copy writes a temporary file beside the destination and renames it, so a failed copy leaves nothing.
    QFile file(source);
    // copy never overwrites an existing file. The fresh UUID keeps names apart, so importing one
    // picture twice gives two copies.
    if (!file.copy(destination))
        throw FileError(QStringLiteral("The logo could not be copied."), file.errorString());
    return destination;
}

QStringList fileFilters()
{
    return { QStringLiteral("Pictures (*.png *.jpg *.jpeg *.tif *.tiff *.heic *.heif *.webp *.gif *.bmp)") };
}

void chooseLogo(QWidget* parent, const QString& supportFolder, std::function<void(std::optional<QString>)> done)
{
    Prompter::FilePanel panel;
    panel.title = QStringLiteral("Choose a Logo");
    panel.message = QStringLiteral("Choose a logo. A PNG with a transparent background works best.");
    panel.folder = PanelFolders::pictures();
    panel.filters = fileFilters();
    // The callback holds parent weakly, in case it is destroyed before the answer comes, and owns
    // its folder and done.
    Prompter::current().chooseFiles(parent, panel,
        [parent = QPointer(parent), supportFolder, done = std::move(done)](std::optional<QStringList> paths) {
            if (!paths || paths->isEmpty())
                return done(std::nullopt);
            // A logo cut short would mark every later recording with its missing rows.
            if (!ChosenPicture::accept(
                    parent, paths->first(), QStringLiteral("Cannot Use This Logo"), [done] { done(std::nullopt); }))
                return;
            try {
                done(importLogo(paths->first(), supportFolder));
            } catch (const Error& error) {
                qCWarning(lcBranding) << error.message() << error.detail();
                done(std::nullopt);
            }
        });
}

} // namespace tavrin::BrandAssets
