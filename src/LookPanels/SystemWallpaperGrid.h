#pragma once

#include "Project/BackgroundStyle.h"
#include "Render/SystemWallpaper.h"

#include <QHash>
#include <QImage>
#include <QStringList>
#include <QWidget>

#include <vector>

namespace tavrin {

// The desktop's own wallpapers as tiles of the background picker: the caption "System" over a grid of adaptive
// columns (at least 72 px, 8 px apart), one tile per wallpaper with its thumbnail 42 px high over its name.
// Clicking a tile emits chosen with system(id:); the tile of the shown background is marked by a white border.
//
// An empty list draws nothing at all (no caption, no space) and stays empty until a new grid is made. A
// non-empty grid looks the list up again each time it comes on screen, so a picture added meanwhile shows the
// next time. Thumbnails are decoded on the pool and kept in a process-wide cache keyed by file and
// modification time; a missing or undecodable one shows the plain fill. Main thread only.
class SystemWallpaperGrid : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMinColumnWidth = 72;
    static constexpr int kSpacing = 8;
    static constexpr int kThumbnailHeight = 42;
    static constexpr int kThumbnailDecodeSize = 256;

    // folders: where the wallpapers are looked up; available: the starting list (normally
    // SystemWallpaper::available(folders)).
    SystemWallpaperGrid(QStringList folders, std::vector<SystemWallpaper> available, QWidget* parent = nullptr);

    void setBackground(const BackgroundStyle& background);
    const std::vector<SystemWallpaper>& available() const { return m_available; }
    // Whether every tile's thumbnail was decoded (or found missing).
    bool thumbnailsSettled() const;

    // The tile of this wallpaper is the current choice: a system(id:) background of exactly its id.
    static bool tileMarked(const BackgroundStyle& background, const SystemWallpaper& wallpaper);

    QRectF tileRect(int index) const;
    QRectF thumbnailRect(int index) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    void chosen(const BackgroundStyle& background);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Columns {
        int count = 1;
        double width = kMinColumnWidth;
    };
    Columns columns(int width) const;
    double captionHeight() const;
    double rowHeight() const;
    int tileAt(QPointF point) const;
    void requestThumbnails();

    QStringList m_folders;
    std::vector<SystemWallpaper> m_available;
    BackgroundStyle m_background;
};

} // namespace tavrin
