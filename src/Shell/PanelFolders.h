#pragma once

#include <QString>

namespace tavrin {

// Where a file panel opens when no file or folder of the user's is at hand: the desktop's folder for the kind of
// file (xdg-user-dirs, so a localised name too), or the home folder where that folder does not exist. Never the
// process's working directory, which for a program started from a menu or a launcher means nothing to the user.
// Nothing is created.
namespace PanelFolders {

QString videos();
QString pictures();
QString downloads();

} // namespace PanelFolders

} // namespace tavrin
