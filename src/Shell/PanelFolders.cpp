/*
 * Picks a starting folder for file panels by asking Qt for the desktop's standard location and
 * checking that it exists.
 */
#include "Shell/PanelFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tavrin::PanelFolders {

namespace {

QString existingOrHome(QStandardPaths::StandardLocation location)
{
    const QString folder = QStandardPaths::writableLocation(location);
    // An empty location, a missing folder and a plain file of that name all lead to the home
    // folder.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

} // namespace

QString videos()
{
    return existingOrHome(QStandardPaths::MoviesLocation);
}

QString pictures()
{
    return existingOrHome(QStandardPaths::PicturesLocation);
}

QString downloads()
{
    return existingOrHome(QStandardPaths::DownloadLocation);
}

} // namespace tavrin::PanelFolders
