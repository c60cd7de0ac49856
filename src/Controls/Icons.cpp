/*
 * Turns symbol names into icons, either drawn by the program or looked up in the desktop's icon
 * theme through a fixed table, and recolours them for buttons. A request for a tinted icon goes
 * from the symbol to its icon, is painted into a pixmap, is flooded with the colour and is then
 * kept in Qt's global pixmap cache. Call install() before the first lookup: it sets the search
 * paths and theme that the lookups rely on, and a blank pixmap cached too early could be handed
 * out again.
 */
#include "Controls/Icons.h"

#include "Controls/DrawnSymbols.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPixmapCache>
#include <QStandardPaths>

namespace tavrin {

namespace Icons {

// Pairs of symbol and freedesktop icon name, built on the first call and shared by reference
// afterwards. Several symbols may share an icon: "camera" and "camera.fill" both give
// "camera-photo-symbolic". A symbol that has to look different from its neighbour needs another
// theme name or a drawing in DrawnSymbols.
const std::vector<std::pair<QString, QString>>& table()
{
    static const std::vector<std::pair<QString, QString>> entries = {
        // the recorder
        { "record.circle", "media-record-symbolic" },
        { "record.circle.fill", "media-record" },
        { "stop.fill", "media-playback-stop-symbolic" },
        { "play.fill", "media-playback-start-symbolic" },
        { "pause.fill", "media-playback-pause-symbolic" },
        { "display", "video-display-symbolic" },
        { "macwindow", "window-new-symbolic" },
        { "mic", "audio-input-microphone-symbolic" },
        { "video", "camera-web-symbolic" },
        { "camera", "camera-photo-symbolic" },
        { "camera.fill", "camera-photo-symbolic" },
        { "speaker.wave.2", "audio-volume-high-symbolic" },
        { "speaker.slash", "audio-volume-muted-symbolic" },
        { "cursorarrow", "input-mouse-symbolic" },
        { "keyboard", "preferences-desktop-keyboard-shortcuts-symbolic" },
        // the capture bar
        { "camera.viewfinder", "camera-photo-symbolic" },
        { "viewfinder", "camera-photo-symbolic" },
        { "video.slash", "camera-disabled-symbolic" },
        { "mic.slash", "microphone-disabled-symbolic" },
        { "cursorarrow.slash", "view-conceal-symbolic" },
        { "person.fill", "avatar-default-symbolic" },
        { "timer", "alarm-symbolic" },
        { "square.and.pencil", "document-edit-symbolic" },
        { "tray.and.arrow.down", "document-save-symbolic" },
        { "document.badge.plus", "document-open-symbolic" },
        { "line.3.horizontal", "format-justify-fill-symbolic" },
        // documents and the File menu
        { "doc.badge.plus", "document-new-symbolic" },
        { "folder", "folder-open-symbolic" },
        { "square.and.arrow.down", "document-save-symbolic" },
        { "square.and.arrow.down.on.square", "document-save-as-symbolic" },
        { "square.and.arrow.up", "send-to-symbolic" },
        { "film", "video-x-generic-symbolic" },
        { "photo", "image-x-generic-symbolic" },
        { "pencil", "document-edit-symbolic" },
        { "trash", "user-trash-symbolic" },
        { "gearshape", "emblem-system-symbolic" },
        { "gearshape.fill", "emblem-system-symbolic" },
        { "sparkles", "starred-symbolic" },
        { "power", "application-exit-symbolic" },
        // editing
        { "scissors", "edit-cut-symbolic" },
        { "plus.magnifyingglass", "zoom-in-symbolic" },
        { "arrow.uturn.backward", "edit-undo-symbolic" },
        { "arrow.uturn.forward", "edit-redo-symbolic" },
        { "textformat", "format-text-bold-symbolic" },
        { "magnifyingglass", "system-search-symbolic" },
        { "square.grid.2x2", "view-grid-symbolic" },
        // the brand panels
        { "photo.badge.plus", "insert-image-symbolic" },
        { "photo.on.rectangle.angled", "emblem-photos-symbolic" },
        { "video.badge.plus", "video-x-generic-symbolic" },
        { "macwindow.badge.plus", "window-new-symbolic" },
        { "square.grid.3x3", "view-app-grid-symbolic" },
        { "square.grid.3x3.topleft.filled", "view-paged-symbolic" },
        { "arrow.clockwise", "view-refresh-symbolic" },
        // notices, toasts and small controls
        { "doc.on.clipboard", "edit-copy-symbolic" },
        { "doc.on.doc", "edit-copy-symbolic" },
        { "checkmark.circle", "object-select-symbolic" },
        { "exclamationmark.triangle", "dialog-warning-symbolic" },
        { "exclamationmark.triangle.fill", "dialog-warning-symbolic" },
        { "xmark.octagon", "dialog-error-symbolic" },
        { "info.circle", "dialog-information-symbolic" },
        { "chevron.down", "pan-down-symbolic" },
        { "sidebar.left", "sidebar-show-symbolic" },
        { "chevron.left", "go-previous-symbolic" },
        { "chevron.right", "go-next-symbolic" },
        { "xmark", "window-close-symbolic" },
        { "plus", "list-add-symbolic" },
        { "nosign", "action-unavailable-symbolic" },
        { "camera.viewfinder", "camera-photo-symbolic" },
        { "command", "preferences-desktop-keyboard-shortcuts-symbolic" },
        { "lock.shield", "security-high-symbolic" },
        { "checkmark.circle.fill", "emblem-ok-symbolic" },
        { "circle", "radio-symbolic" },
        { "circle.dashed", "content-loading-symbolic" },
        { "arrow.clockwise.circle.fill", "view-refresh-symbolic" },
        { "arrow.counterclockwise", "edit-undo-symbolic" },
        { "xmark.circle.fill", "window-close-symbolic" },
        { "hand.raised.fill", "dialog-warning-symbolic" },
        { "timelapse", "document-open-recent-symbolic" },
        { "scribble.variable", "x-office-drawing-symbolic" },
        { "rectangle.on.rectangle", "focus-windows-symbolic" },
        // the GIF picker's empty states
        { "key.slash", "dialog-password-symbolic" },
        { "wifi.exclamationmark", "network-error-symbolic" },
        // the recordings library
        { "document.badge.plus", "document-new-symbolic" },
        { "document", "text-x-generic-symbolic" },
        { "cylinder.split.1x2", "drive-harddisk-symbolic" },
        // the screenshot library's source badges
        { "viewfinder", "camera-photo-symbolic" },
        // the screenshot inspector's image rows: shown or hidden
        { "eye", "view-reveal-symbolic" },
        { "eye.slash", "view-conceal-symbolic" },
        // the tray panel and the recovery banner
        { "rectangle.bottomhalf.inset.filled", "go-bottom-symbolic" },
        { "clock.arrow.circlepath", "document-open-recent-symbolic" },
    };
    return entries;
}

// Extends the search paths Qt already has instead of replacing them, so the platform's own
// folders, and the resources, keep their precedence. Calling it again adds no folder twice.
void install()
{
    // Platforms without a desktop theme (offscreen) search only the resources; the shared icon folders of the
    // freedesktop data directories are where Debian installs the themes.
    QStringList paths = QIcon::themeSearchPaths();
    // A data directory such as /usr/share gives /usr/share/icons; one without an icons folder is
    // left out.
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString icons = QDir(data).filePath(QStringLiteral("icons"));
        if (!paths.contains(icons) && QFileInfo(icons).isDir())
            paths.append(icons);
    }
    QIcon::setThemeSearchPaths(paths);
    // An icon the current theme lacks is looked for in this theme, so a sparse desktop theme does
    // not leave buttons blank.
    QIcon::setFallbackThemeName(QString::fromLatin1(kFallbackTheme));
    // Qt names no theme where it knows no desktop (Xvfb, a bare window manager); the fallback is then the theme.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeName(QString::fromLatin1(kFallbackTheme));
}

// Walks the table in order and returns the first match, or an empty string for a symbol it does
// not hold. It knows nothing of the drawn symbols, so use icon() to get what is really shown.
QString name(const QString& symbol)
{
    for (const auto& [key, value] : table())
        if (key == symbol)
            return value;
    return {};
}

QIcon icon(const QString& symbol)
{
    // Drawings win over the theme: "textformat" is in the table as well, yet icon() gives the
    // drawn "Aa".
    if (DrawnSymbols::symbols().contains(symbol))
        return DrawnSymbols::icon(symbol);
    const QString iconName = name(symbol);
    // An unknown symbol gives a null icon, which paints nothing, rather than an error.
    return iconName.isEmpty() ? QIcon() : QIcon::fromTheme(iconName);
}

// The size is in logical pixels and the result is square. The cache key also holds the theme's
// name, so a change of theme leads to new pixmaps instead of the old theme's, and the ratio is
// written with 17 digits, enough to keep two different doubles apart. QPixmapCache belongs to the
// main thread, and so does this function.
QPixmap tinted(const QString& symbol, const QColor& color, int size, double devicePixelRatio)
{
    // Every window built asks for the same few tinted symbols. One pixmap per symbol, colour and size is handed
    // out: Qt keeps what it derives from a pixmap (an icon's pixmap at a size, its disabled look) in its pixmap
    // cache under that pixmap's key, so a fresh pixmap per window left a new set of entries behind each time.
    const QString key = QStringLiteral("tavrin.tinted/%1/%2/%3/%4/%5")
                            .arg(symbol, QIcon::themeName(), QString::number(color.rgba64()), QString::number(size),
                                QString::number(devicePixelRatio, 'g', 17));
    QPixmap pixmap;
    // On a hit the shared pixmap is returned with its cache key unchanged, which is what lets Qt
    // find its derived entries again.
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    // A 16-pixel icon at a ratio of 1.25 becomes 20 device pixels, at 1.5 it becomes 24.
    const int pixels = qRound(size * devicePixelRatio);
    pixmap = QPixmap(pixels, pixels);
    // The tint follows the alpha left here, so the background must start fully transparent;
    // otherwise the whole square would be coloured.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // Painted while the pixmap's ratio is still 1, so that the rectangle, given in device pixels,
    // covers it exactly. With the ratio set first, the same rectangle would be read as logical
    // units and the icon would run off the edge. A null icon leaves the pixmap transparent.
    icon(symbol).paint(&painter, QRect(0, 0, pixels, pixels));
    // SourceIn keeps the colour in proportion to the alpha already there: a half-covered edge
    // pixel gets the colour at half strength, an empty one stays empty. The icon's own colours are
    // lost, so a symbol with several colours becomes a flat silhouette.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    // The painter must let go of the pixmap before its ratio is changed and it is copied into the
    // cache.
    painter.end();
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // The cache may drop entries when it is full; a later call then simply paints the pixmap
    // again.
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

// Gives a button its symbol in one colour, and in a second one for the checked state if that
// colour is valid. The size, ratio and palette are read once, here: set the button's icon size
// first, and call again after a change of palette, icon size or screen ratio. The button must not
// be null.
void setTintedIcon(QAbstractButton* button, const QString& symbol, const QColor& color, const QColor& checkedColor)
{
    const int side = button->iconSize().height();
    const double ratio = button->devicePixelRatioF();
    // An invalid colour means the button's own text colour, so the icon matches its label.
    QIcon icon(tinted(symbol, color.isValid() ? color : button->palette().color(QPalette::ButtonText), side, ratio));
    // Added for the On state, which a button uses while checked; without it the first pixmap
    // serves both states.
    if (checkedColor.isValid())
        icon.addPixmap(tinted(symbol, checkedColor, side, ratio), QIcon::Normal, QIcon::On);
    button->setIcon(icon);
}

} // namespace Icons

} // namespace tavrin
