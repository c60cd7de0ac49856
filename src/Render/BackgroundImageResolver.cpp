/*
 * Turns a background style into a decoded picture in two steps: find a file path, then read that
 * file under size limits. A path comes straight from the style, from a wallpaper id, or from the
 * desktop's own settings, where both the GNOME and the Plasma lookup pass the raw value through
 * pictureFromSetting. Whatever the source, loadPicture does the decoding, and a failure at any
 * step ends in an empty path or a null image. The only state kept between calls is the set of
 * paths already logged, which a mutex guards.
 */
#include "Render/BackgroundImageResolver.h"

#include "Project/BackgroundStyle.h"
#include "Render/ImageFileLimits.h"
#include "Render/ImageImport.h"
#include "Render/SystemWallpaper.h"
#include "Support/Log.h"
#include "Support/PendingPictureFiles.h"
#include "Support/PlainText.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace tavrin {
namespace {

// Bounds each gsettings run on its own; gnomePicture makes two or three of them in a row.
constexpr int kCommandTimeoutMs = 2000;

// A picture named by a desktop setting: a file URL or path, or a KDE wallpaper package (its largest picture).
QString pictureFromSetting(QString value)
{
    value = value.trimmed();
    // gsettings prints a string with its quotes. The size test keeps a lone quote from counting as
    // both the opening and the closing one.
    if (value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\'')) && value.size() >= 2)
        value = value.mid(1, value.size() - 2);
    if (value.isEmpty())
        return {};
    const QUrl url(value);
    const QString path = url.isLocalFile() ? url.toLocalFile() : value;
    // Turns away web addresses and relative paths, which would otherwise be looked up from the
    // working directory.
    if (!QDir::isAbsolutePath(path))
        return {};
    // cleanPath drops a trailing slash; without that, fileName() would be empty for a package
    // folder such as /usr/share/wallpapers/Next/.
    const QFileInfo info(QDir::cleanPath(path));
    if (info.isDir()) {
        for (const SystemWallpaper& wallpaper : SystemWallpaper::available({ info.absolutePath() })) {
            // The id is compared as parent folder and name, here "wallpapers/Next", so the scan
            // covers the parent folder.
            if (wallpaper.id == info.dir().dirName() + QLatin1Char('/') + info.fileName())
                return wallpaper.path;
        }
        return {};
    }
    return info.absoluteFilePath();
}

// One value of gsettings, or empty when the tool, the schema or the key is missing.
QString gsettingsValue(const QString& schema, const QString& key)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (program.isEmpty())
        return {};
    QProcess process;
    process.start(program, { QStringLiteral("get"), schema, key });
    // Also false when the program could not start. A killed process is waited for, so that the
    // QProcess is not destroyed while it runs.
    if (!process.waitForFinished(kCommandTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString gnomePicture()
{
    // The quotes are part of the printed value. A failed lookup gives an empty string and so
    // counts as light.
    const bool dark = gsettingsValue(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"))
        == QLatin1String("'prefer-dark'");
    const QString schema = QStringLiteral("org.gnome.desktop.background");
    QString picture;
    if (dark)
        picture = pictureFromSetting(gsettingsValue(schema, QStringLiteral("picture-uri-dark")));
    // Serves the light style, and the dark one when its own key names no usable picture.
    if (picture.isEmpty())
        picture = pictureFromSetting(gsettingsValue(schema, QStringLiteral("picture-uri")));
    return picture;
}

// Plasma keeps each desktop's picture under [Containments][n][Wallpaper][org.kde.image][General] Image=...;
// the first desktop that names one counts.
QString plasmaPicture()
{
    const QString config = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                               .filePath(QStringLiteral("plasma-org.kde.plasma.desktop-appletsrc"));
    QFile file(config);
    // The shift binds before the comparison: the limit is 4 MiB, 4194304 bytes.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 4 << 20)
        return {};
    bool inImageGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Every group header sets the flag anew, so an Image= line of another plugin's group
            // is not taken.
            inImageGroup = line.startsWith(QLatin1String("[Containments]["))
                && line.endsWith(QLatin1String("[Wallpaper][org.kde.image][General]"));
        } else if (inImageGroup && line.startsWith(QLatin1String("Image="))) {
            const QString picture = pictureFromSetting(line.mid(6));
            // A value that yields no path does not end the search; a later desktop may still name
            // one.
            if (!picture.isEmpty())
                return picture;
        }
    }
    return {};
}

} // namespace

QStringList BackgroundImageResolver::defaultWallpaperFolders()
{
    return SystemWallpaper::defaultFolders();
}

QImage BackgroundImageResolver::image(const BackgroundStyle& style, const QStringList& wallpaperFolders)
{
    if (const auto* image = std::get_if<BackgroundStyle::Image>(&style.value))
        return loadPicture(image->path, kMaxPixelSize);
    if (const auto* system = std::get_if<BackgroundStyle::System>(&style.value)) {
        const std::optional<SystemWallpaper> wallpaper = SystemWallpaper::named(system->id, wallpaperFolders);
        return wallpaper ? loadPicture(wallpaper->path, kMaxPixelSize) : QImage();
    }
    if (std::holds_alternative<BackgroundStyle::Wallpaper>(style.value)) {
        // Looked up again on each call, so a changed desktop picture is picked up.
        const QString picture = desktopPicturePath();
        return picture.isEmpty() ? QImage() : loadPicture(picture, kMaxPixelSize);
    }
    return {};
}

QString BackgroundImageResolver::desktopPicturePath()
{
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    // The variable may list several names, as in "ubuntu:GNOME", so whole entries are compared.
    if (desktop.split(QLatin1Char(':')).contains(QLatin1String("KDE"), Qt::CaseInsensitive))
        return plasmaPicture();
    return gnomePicture();
}

QImage BackgroundImageResolver::loadPicture(const QString& path, int maxPixelSize)
{
    // A picture cut short decodes with its missing rows black or grey, or not at all: none is drawn. A scene is
    // built for every reload of the preview, so the file is named in the log once, not each time.
    if (!PendingPictureFiles::find(path)) {
        // The whole file is read into memory for the check, which is why it is opened through the
        // size limit.
        const std::unique_ptr<QFile> file = ImageFileLimits::openFile(path);
        if (!file)
            return {};
        if (!ImageImport::runsToItsEnd(file->readAll())) {
            static std::mutex lock;
            static QSet<QString> told; // guarded by lock
            const std::lock_guard guard(lock);
            if (!told.contains(path)) {
                told.insert(path);
                qCWarning(log::render).noquote()
                    << "a picture is cut short and is not drawn:" << PlainText::oneLine(path);
            }
            return {};
        }
    }
    // Opens the file by its path again; the bytes read for the check are not reused.
    return ImageFileLimits::readImage(path, maxPixelSize);
}

} // namespace tavrin
