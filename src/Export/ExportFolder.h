#pragma once

#include <QString>

namespace tavrin {

// Where exports and screenshots go when the user chose no folder: the user's Downloads folder as the desktop
// names it (xdg-user-dirs), else "Downloads" in the home folder. Computing it creates nothing on disk.
QString exportDirectory();

} // namespace tavrin
