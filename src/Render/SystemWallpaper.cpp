/*
 * Finds wallpapers by walking the given folders and turning each picture or wallpaper package met
 * into an entry whose id is the folder's name plus the path inside it. available() starts one
 * scan() per existing folder; all the scans append to one list, which also serves as the count
 * against kMaxCount, and the list is sorted at the end. scan() hands package folders to
 * readPackage() and goes down into the others itself. named() runs the same walk and picks by id,
 * so it sees just what available() lists.
 */
#include "Render/SystemWallpaper.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>

#include <algorithm>

namespace tavrin {
namespace {

// The root counts as depth 0, so a/b/c/x.png is found, while a/b/c/d is not entered, even when it
// is a package.
constexpr int kMaxDepth = 3;

// The suffix set is built once, on the first call, from the formats Qt can read here. Both sides
// are lower-cased, so "PNG" matches "png". isFile() follows links, so a link to a picture counts
// and a folder called "x.png" does not.
bool isPicture(const QFileInfo& file)
{
    static const QSet<QString> suffixes = [] {
        QSet<QString> result;
        for (const QByteArray& format : QImageReader::supportedImageFormats())
            result.insert(QString::fromLatin1(format).toLower());
        result.insert(QStringLiteral("jpg")); // the reader lists "jpeg" and "jpg"; be sure of both
        result.insert(QStringLiteral("jpeg"));
        return result;
    }();
    return file.isFile() && suffixes.contains(file.suffix().toLower());
}

// "blobs-l" -> "Blobs l", "debian_swirl" -> "Debian swirl".
QString nameFromFile(const QString& baseName)
{
    QString name = baseName;
    name.replace(QLatin1Char('-'), QLatin1Char(' ')).replace(QLatin1Char('_'), QLatin1Char(' '));
    name = name.simplified();
    // A base name of nothing but dashes and underscores is empty by now and has no first character
    // to raise.
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return name;
}

// The pixel area a package picture's name announces ("1920x1080.png"), 0 when it announces none.
qint64 announcedArea(const QFileInfo& file)
{
    // Five digits a side keep the product below 10^10, which fits qint64 but would not fit 32
    // bits.
    static const QRegularExpression size(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$"));
    const QRegularExpressionMatch match = size.match(file.completeBaseName());
    return match.hasMatch() ? match.captured(1).toLongLong() * match.captured(2).toLongLong() : 0;
}

// The name a KDE wallpaper package gives itself, else its folder's name.
QString packageName(const QDir& package)
{
    QFile json(package.filePath(QStringLiteral("metadata.json")));
    // The size limit, one mebibyte, is checked before readAll() brings the file into memory.
    // Broken JSON or a missing key ends as an empty name and falls through to metadata.desktop.
    if (json.open(QIODevice::ReadOnly) && json.size() < 1 << 20) {
        const QJsonObject plugin = QJsonDocument::fromJson(json.readAll()).object().value("KPlugin").toObject();
        const QString name = plugin.value("Name").toString();
        if (!name.isEmpty())
            return name;
    }
    const QString desktop = package.filePath(QStringLiteral("metadata.desktop"));
    if (QFileInfo(desktop).isFile()) {
        const QString name = QSettings(desktop, QSettings::IniFormat).value("Desktop Entry/Name").toString();
        if (!name.isEmpty())
            return name;
    }
    return package.dirName();
}

// Gives nothing when contents/images holds no readable picture, so the caller lists no entry for
// such a package.
std::optional<SystemWallpaper> readPackage(const QDir& package, const QString& id)
{
    const QDir images(package.filePath(QStringLiteral("contents/images")));
    QFileInfo largest;
    // Starts below 0 so that a picture announcing no size (area 0) can still be taken when there
    // is nothing better.
    qint64 largestArea = -1;
    for (const QFileInfo& file : images.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        if (!isPicture(file))
            continue;
        const qint64 area = announcedArea(file);
        // Strictly greater, so the first by name wins a tie. With 1920x1080 (2073600) and
        // 3840x2160 (8294400), the second is kept.
        if (area > largestArea) {
            largest = file;
            largestArea = area;
        }
    }
    if (largestArea < 0)
        return std::nullopt;
    // The thumbnail starts as the full picture and is replaced below if the package brings a
    // screenshot.
    SystemWallpaper wallpaper { id, packageName(package), largest.absoluteFilePath(), largest.absoluteFilePath() };
    for (const QFileInfo& file : QDir(package.filePath(QStringLiteral("contents")))
                                     .entryInfoList({ QStringLiteral("screenshot.*") }, QDir::Files)) {
        if (isPicture(file)) {
            wallpaper.thumbnailPath = file.absoluteFilePath();
            break;
        }
    }
    return wallpaper;
}

// Walks one folder: packages and single pictures, not following folder links (no loops), to kMaxDepth.
void scan(const QDir& root, const QString& collection, const QString& relative, int depth,
    std::vector<SystemWallpaper>& found)
{
    const QDir folder(relative.isEmpty() ? root.path() : root.filePath(relative));
    // Without QDir::Hidden and QDir::System the listing leaves out hidden entries, broken links
    // and special files such as FIFOs.
    const auto entries = folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        // Checked before every entry, also after a nested scan returns, so the limit holds across
        // all folders. What is kept is the first kMaxCount in walking order, not in id order.
        if (int(found.size()) >= SystemWallpaper::kMaxCount)
            return;
        const QString path = relative.isEmpty() ? entry.fileName() : relative + QLatin1Char('/') + entry.fileName();
        const QString id = collection + QLatin1Char('/') + path;
        if (entry.isDir()) {
            // isDir() is true for a link to a folder as well, so the link has to be asked for
            // separately.
            if (entry.isSymLink() || depth >= kMaxDepth)
                continue;
            if (QFileInfo(QDir(entry.filePath()).filePath(QStringLiteral("contents/images"))).isDir()) {
                if (auto package = readPackage(QDir(entry.filePath()), id))
                    found.push_back(*package);
                // A package is one entry: its inner folders are not walked, even when
                // readPackage() found no picture, or its sizes would show up as separate
                // wallpapers.
                continue;
            }
            scan(root, collection, path, depth + 1, found);
        } else if (isPicture(entry)) {
            found.push_back(
                { id, nameFromFile(entry.completeBaseName()), entry.absoluteFilePath(), entry.absoluteFilePath() });
        }
    }
}

} // namespace

QStringList SystemWallpaper::defaultFolders()
{
    return { QStringLiteral("/usr/share/backgrounds"), QStringLiteral("/usr/share/wallpapers") };
}

std::vector<SystemWallpaper> SystemWallpaper::available(const QStringList& folders)
{
    std::vector<SystemWallpaper> found;
    for (const QString& folder : folders) {
        // The last part of the folder's path becomes the first part of its ids. A trailing slash
        // would leave that part empty, and two folders with the same last name would share their
        // ids.
        const QFileInfo root(folder);
        if (root.isDir())
            scan(QDir(root.absoluteFilePath()), root.fileName(), QString(), 0, found);
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    return found;
}

std::optional<SystemWallpaper> SystemWallpaper::named(const QString& id, const QStringList& folders)
{
    // The loop variable is a plain reference so that the match can be moved out of the temporary
    // list.
    for (SystemWallpaper& wallpaper : available(folders)) {
        if (wallpaper.id == id)
            return std::move(wallpaper);
    }
    return std::nullopt;
}

} // namespace tavrin
