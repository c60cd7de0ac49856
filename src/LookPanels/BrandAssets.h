#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace tavrin {

// The logo files the user chooses, kept as private copies in the Branding folder of the support folder, so a
// project never points at the file the user picked. Copies are never deleted: "Remove" and "Replace…" leave
// them where they are. Main thread only.
namespace BrandAssets {

// The Branding folder under the support folder (AppPaths::support()).
QString folder(const QString& supportFolder);

// Copies the picture at source to <folder>/logo-<UUID>.<extension> (a fresh upper-case UUID; the source's
// extension in lower case, "png" when it has none) and returns the copy's path. Throws FileError when the source
// is not a regular file, the folder cannot be made (a plain file in its place) or the copy fails; nothing is
// left behind then.
QString importLogo(const QString& source, const QString& supportFolder);

// The file panel's filter: PNG, JPEG, TIFF, HEIC, WebP, GIF and BMP pictures.
QStringList fileFilters();

// Asks through the prompter in force for one logo picture and copies it; done gets the copy's path, or nothing
// when the panel was cancelled, the picture was refused (ChosenPicture: an alert over parent says why, and done
// runs once it is answered) or the copy failed (no message); the branding then stays as it was.
void chooseLogo(QWidget* parent, const QString& supportFolder, std::function<void(std::optional<QString>)> done);

} // namespace BrandAssets

} // namespace tavrin
