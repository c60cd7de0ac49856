#include "App/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tavrin {

QString AppPaths::resolveSupport(const QString& dataHome)
{
    const QDir base(dataHome);
    const QString current = base.filePath(QLatin1String(kFolder));
    const QString former = base.filePath(QLatin1String(kFormerFolder));
    // exists() follows links; a dangling link still occupies the name, so ask for the entry itself.
    auto occupied = [](const QString& path) {
        const QFileInfo info(path);
        return info.exists() || info.isSymLink();
    };
    if (!occupied(current) && occupied(former))
        QDir().rename(former, current); // a failed move is ignored: the current name is used regardless
    return current;
}

QString AppPaths::support()
{
    static const QString path =
        resolveSupport(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    return path;
}

} // namespace tavrin
