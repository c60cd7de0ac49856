#include "Timeline/TimelineSymbols.h"

#include "Controls/Icons.h"

#include <QHash>
#include <QIcon>
#include <QPainter>

#include <array>
#include <utility>

namespace tavrin {

namespace {

// Symbolic icons of the theme; "hare.fill" and "tortoise.fill" have no fitting icon, so the speed badge shows its
// text alone. The annotation tools' symbols are drawn (Controls/DrawnSymbols): the theme's nearest icons say
// something else (a chevron, an eyedropper, a list).
constexpr std::array<std::pair<const char*, const char*>, 30> kIcons { {
    { "film", "video-x-generic-symbolic" },
    { "square.on.square", "edit-copy-symbolic" },
    { "plus.magnifyingglass", "zoom-in-symbolic" },
    { "waveform", "audio-x-generic-symbolic" },
    { "rectangle", "checkbox-symbolic" },
    { "circle", "radio-symbolic" },
    { "pencil.tip", "document-edit-symbolic" },
    { "photo", "image-x-generic-symbolic" },
    { "face.smiling", "face-smile-symbolic" },
    { "scissors", "edit-cut-symbolic" },
    { "trash", "user-trash-symbolic" },
    { "play.fill", "media-playback-start-symbolic" },
    { "pause.fill", "media-playback-pause-symbolic" },
    { "backward.frame.fill", "media-skip-backward-symbolic" },
    { "forward.frame.fill", "media-skip-forward-symbolic" },
    { "arrow.left.and.right", "zoom-fit-best-symbolic" },
    { "square.stack", "view-paged-symbolic" },
    { "sparkles", "starred-symbolic" },
    { "gauge.with.dots.needle.67percent", "power-profile-performance-symbolic" },
    { "speaker.wave.2", "audio-volume-high-symbolic" },
    { "speaker.slash.fill", "audio-volume-muted-symbolic" },
    { "mic", "audio-input-microphone-symbolic" },
    { "music.note", "audio-x-generic-symbolic" },
    { "chevron.down", "pan-down-symbolic" },
    { "record.circle", "media-record-symbolic" },
    { "plus", "list-add-symbolic" },
    { "photo.badge.plus", "insert-image-symbolic" },
    { "captions.bubble", "media-view-subtitles-symbolic" },
    { "square.grid.3x3.topleft.filled", "view-app-grid-symbolic" },
    { "square.grid.3x3.middle.filled", "view-grid-symbolic" },
} };

} // namespace

QString TimelineSymbols::iconName(const QString& symbol)
{
    for (const auto& [name, icon] : kIcons) {
        if (symbol == QLatin1String(name))
            return QString::fromLatin1(icon);
    }
    return {};
}

QStringList TimelineSymbols::symbols()
{
    QStringList names;
    for (const auto& entry : kIcons)
        names << QString::fromLatin1(entry.first);
    return names;
}

QIcon TimelineSymbols::icon(const QString& symbol, int side, qreal devicePixelRatio, const QColor& colour)
{
    const QPixmap drawn = pixmap(symbol, side, devicePixelRatio, colour);
    return drawn.isNull() ? QIcon() : QIcon(drawn);
}

QPixmap TimelineSymbols::pixmap(const QString& symbol, int side, qreal devicePixelRatio, const QColor& colour)
{
    // Drawn once per symbol, size and colour: the lanes draw many blocks with the same few symbols.
    static QHash<QString, QPixmap> drawn;
    // The theme is part of the key: one set after the first paint is used from then on.
    const QString key = QStringLiteral("%1/%2/%3/%4/%5/%6")
                            .arg(symbol, QIcon::themeName(), QIcon::fallbackThemeName(), QString::number(side),
                                QString::number(devicePixelRatio), QString::number(colour.rgba()));
    const auto found = drawn.constFind(key);
    if (found != drawn.constEnd())
        return *found;
    const QString name = iconName(symbol);
    // A symbol the theme has no icon for may be one the shell draws.
    const QIcon icon = name.isEmpty() ? Icons::icon(symbol) : QIcon::fromTheme(name);
    QPixmap pixmap;
    if (!icon.isNull()) {
        pixmap = icon.pixmap(QSize(side, side), devicePixelRatio);
        QPainter tint(&pixmap);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(pixmap.rect(), colour);
    }
    drawn.insert(key, pixmap);
    return pixmap;
}

} // namespace tavrin
