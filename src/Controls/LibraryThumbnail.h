#pragma once

#include "Controls/ThumbnailSlot.h"

#include <QColor>
#include <QWidget>

#include <optional>

class QPainter;

namespace tavrin {

// A small picture of an image file (a library screenshot, a canvas preview, a canvas's picture), fetched through a
// ThumbnailSource: the cached thumbnail in the first frame, a fetch while the widget is visible that stops when it
// is hidden, and the old picture kept until a new file or version brings the new one (ThumbnailSlot). Fitted or
// filled into the widget with its aspect kept; a faint placeholder while there is none. Main thread.
//
// The picture is asked at the size the widget shows it in device pixels (ThumbnailSlot's steps), never above
// ThumbnailSlot::kPixelSize: fitted, the widget's longer side; filled, the picture's longer side once it covers the
// widget, which needs the picture's own size (setPictureSize()); without it a filled one asks kPixelSize.
class LibraryThumbnail : public QWidget {
    Q_OBJECT

public:
    enum class ContentMode { fit, fill };

    LibraryThumbnail(ThumbnailSource& source, const QString& path, ContentMode mode = ContentMode::fill,
        std::optional<double> version = std::nullopt, QWidget* parent = nullptr);

    ThumbnailSlot& slot() { return m_slot; }
    const QImage& image() const { return m_slot.image(); }
    ContentMode contentMode() const { return m_mode; }
    void setFile(const QString& path, std::optional<double> version = std::nullopt) { m_slot.setFile(path, version); }
    // The picture's size in pixels, when its owner knows it (a canvas's picture); its aspect is what counts.
    void setPictureSize(const QSizeF& pixels);
    // The size asked for a widget of that size at that ratio (what the slot is given).
    static int pixelSizeFor(
        const QSizeF& widget, qreal devicePixelRatio, ContentMode mode, const std::optional<QSizeF>& picture);

    // The picture fitted or filled into rect, aspect kept and clipped to it (fill), or rect in placeholder when
    // the picture is null. For views that paint many thumbnails themselves.
    static void paint(
        QPainter& painter, const QRectF& rect, const QImage& image, ContentMode mode, const QColor& placeholder);
    // The placeholder's faint grey for a palette: its window text at 10 %.
    static QColor placeholderColour(const QPalette& palette);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updatePixelSize();

    ThumbnailSlot m_slot;
    ContentMode m_mode;
    std::optional<QSizeF> m_pictureSize;
};

} // namespace tavrin
