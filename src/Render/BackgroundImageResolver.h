#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

namespace tavrin {

struct BackgroundStyle;

// Turns a background style into the picture to draw behind the plate: the image file a project names, one of
// the desktop's wallpapers, or the desktop's current picture. Holds no state; callers upload the result as the
// scene's background texture (a null image: no picture to draw).
class BackgroundImageResolver {
public:
    // The picture of an image, system or wallpaper background, at most kMaxPixelSize on its longer side with
    // its orientation applied; a null image for solid, gradient and none, and when the file is missing,
    // unreadable, not a regular file or too large. Any thread (the desktop lookup may run a short command).
    static QImage image(const BackgroundStyle& style, const QStringList& wallpaperFolders = defaultWallpaperFolders());

    // The file of the desktop's current picture: GNOME and its kin through their settings (gsettings, the dark
    // picture when the dark style is on), KDE Plasma through its desktop configuration. Empty when the desktop
    // is not one of those or names no picture.
    static QString desktopPicturePath();

    // Reads a picture file named by a project (a background or a logo) within the limits of ImageFileLimits
    // (only a regular file of limited size is opened, a picture of too many pixels is not decoded), scaled down
    // to at most maxPixelSize on its longer side (never up) and upright by its orientation tag. Null on any
    // failure, also for a picture cut short (ImageImport::runsToItsEnd), which is logged once per path.
    static QImage loadPicture(const QString& path, int maxPixelSize);

    static QStringList defaultWallpaperFolders();

    static constexpr int kMaxPixelSize = 3840;
};

} // namespace tavrin
