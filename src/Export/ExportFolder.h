#pragma once

#include <QString>

namespace tavrin {

// Where exports and screenshots go when the user chose no folder: the user's Downloads folder as the desktop
// names it (xdg-user-dirs, so a localised name too), else "Downloads" in the home folder. Computing it creates
// nothing on disk.
QString exportDirectory();

// exportDirectory(), made with its parents when it is missing: an account whose desktop never created its
// Downloads folder still exports there. The folder is returned also when it cannot be made; the export into it
// then fails with a sentence that names it.
QString makeExportDirectory();

} // namespace tavrin
