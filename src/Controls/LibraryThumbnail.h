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

    // The picture fitted or filled into rect, aspect kept and clipped to it (fill), or rect in placeholder when
    // the picture is null. For views that paint many thumbnails themselves.
    static void paint(QPainter& painter, const QRectF& rect, const QImage& image, ContentMode mode,
        const QColor& placeholder);
    // The placeholder's faint grey for a palette: its window text at 10 %.
    static QColor placeholderColour(const QPalette& palette);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    ThumbnailSlot m_slot;
    ContentMode m_mode;
};

} // namespace tavrin
