#include "Render/ImageFileLimits.h"

#include "Support/Error.h"
#include "Support/FileNames.h"

#include <QFileInfo>

namespace tavrin
{

std::optional<QString> ImageFileLimits::fileInFolder(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return std::nullopt;
    QString path;
    try {
        path = FileNames::resolveInside(folder, name);
    } catch (const Error&) {
        return std::nullopt;
    }
    if (!isAcceptableFile(path))
        return std::nullopt;
    return path;
}

bool ImageFileLimits::isAcceptableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.size() <= kMaxFileBytes;
}

bool ImageFileLimits::mayDecode(QSize size)
{
    return size.width() > 0 && size.height() > 0 && qint64(size.width()) * size.height() <= kMaxPixels;
}

} // namespace tavrin
