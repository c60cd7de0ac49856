#pragma once

#include "Screenshots/CanvasEntry.h"
#include "Screenshots/ScreenshotItem.h"

#include <QDate>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QMenu;
class QMimeData;

namespace tavrin {

class ScreenshotLibrary;
class ScreenshotWorkspace;
class ThumbnailSlot;
class ThumbnailSource;

// One tab of the screenshot library sidebar, painted as a whole: the raw screenshots (kind raw) or the saved
// canvases (kind exports) that match the sidebar's search, newest first, under day headings ("TODAY",
// "YESTERDAY", "MON 7 DEC"), two tiles a row; a short line instead when nothing is there. It follows the library's
// lists and the workspace's open canvas by itself; the sidebar gives it the search.
//
// A tile is a picture box (1.55 : 1, the thumbnail fitted in it on a faint rounded ground) over a caption (the
// time; an imported screenshot's file type, a canvas's summary). A raw tile carries its source badge, and while its
// item is on the open canvas (hidden pictures included) a check and an accent border; a canvas tile carries
// "EDITING" and the border while it is the open canvas. The border is drawn inside the box, which keeps its size.
//
// A click opens the tile (a screenshot on a canvas of its own, a saved canvas in place of the open one; the open
// canvas's tile does nothing); a raw tile drags out its file as text/uri-list; the context menu offers "Open as
// New Canvas", "Add to This Canvas", "Copy" (the file's URL and its picture in one clipboard entry), "Show in File
// Manager" and "Delete" (disabled for an item on the canvas), or "Open" and "Delete" (disabled for the open
// canvas). Deleting takes effect at once, without a question.
//
// Thumbnails load only for the tiles in or near the visible part of the scroll area around the grid; a tile that
// leaves that band drops its picture (the cache keeps it), one that comes back shows the cached one at once. They
// are asked at the size the boxes show them in device pixels (thumbnailPixelSize()), not larger: every shot adds a
// tile, and the cache holds its picture for as long as the process runs.
// Main thread; the workspace, its library and the thumbnail source must outlive the grid.
class LibraryGrid : public QWidget {
    Q_OBJECT

public:
    enum class Kind { raw, exports };

    static constexpr int kColumnSpacing = 10;
    static constexpr int kRowSpacing = 10;
    static constexpr int kStackSpacing = 8;
    static constexpr double kBoxRatio = 1.55;
    // How far beyond the visible part tiles still load their thumbnails.
    static constexpr int kNearMargin = 120;
    // The width the size hint is given for: the sidebar's column less its margins.
    static constexpr int kHintWidth = 228;

    LibraryGrid(Kind kind, ScreenshotWorkspace& workspace, ThumbnailSource& thumbnails, QWidget* parent = nullptr);
    ~LibraryGrid() override;

    Kind kind() const { return m_kind; }

    // The search: the items for which the match holds (every item without one), and the query as typed, which
    // only the no-match line quotes.
    void setSearch(const QString& query, std::function<bool(const ScreenshotItem&)> rawMatch = {},
        std::function<bool(const CanvasEntry&)> exportMatch = {});

    // What the grid shows, for the sidebar and for tests.
    // The line shown instead of tiles, empty while there are tiles.
    const QString& message() const { return m_message; }
    QStringList headings() const;
    int tileCount() const { return int(m_tiles.size()); }
    // The tile's frame (picture box and caption) in the grid's coordinates; -1 where no tile is.
    QRect tileRect(int index) const;
    QRect boxRect(int index) const;
    int tileAt(QPoint point) const;
    QUuid tileId(int index) const;
    QString toolTip(int index) const;
    // A raw tile's source badge in the grid's coordinates; empty for an export tile or where no tile is.
    QRectF badgeRect(int index) const;
    // What hovering at the point tells: a raw tile's source over its badge ("Captured", "Imported", "Pasted"),
    // else the tooltip of the tile there; empty where no tile is.
    QString toolTipAt(QPoint point) const;
    // The accent border: the item is on the open canvas, or the canvas is the open one.
    bool isMarked(int index) const;
    // The caption's two ends: the time, then the file type or the summary (empty when there is none).
    std::pair<QString, QString> caption(int index) const;
    // The caption's second part as the tile shows it: beside the time for a raw tile, on a line of its own under
    // it for an export tile, cut with an ellipsis only where that line has no room for it (an export's summary, its
    // " · " kept, first takes smaller type, then is cut in the middle).
    QString shownTrailing(int index) const;
    // The type the caption's second part is drawn in: the caption's, or smaller for an export's summary that needs it.
    QFont trailingFont(int index) const;
    // The context menu of a tile; its actions act on the item it was made for, even after the grid changed.
    std::unique_ptr<QMenu> menu(int index, QWidget* parent = nullptr);
    // The thumbnail slots alive now: the tiles in or near the view.
    std::vector<QUuid> loadedTiles() const;
    // The tile's thumbnail while it is near the view (null until it arrives), else none.
    const QImage* thumbnail(int index) const;
    // The file a tile shows: the raw file, or the canvas's preview.
    QString thumbnailPath(int index) const;
    // The size a grid that wide asks its thumbnails at on a screen of that ratio: the longer side of the box less
    // its inset, in device pixels, rounded up to ThumbnailSlot's step.
    static int thumbnailPixelSize(int width, qreal devicePixelRatio);

    // The drag a raw tile starts: its file's URL.
    static std::unique_ptr<QMimeData> dragData(const QString& path);
    // What "Copy" puts on the clipboard: the file's URL, then its picture when it reads (within the image file
    // limits).
    static std::unique_ptr<QMimeData> copyData(const QString& path);

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct Heading {
        QString title;
        QRect rect;
    };
    struct Tile {
        int item; // index into m_raw or m_exports
        QRect rect;
    };
    struct Layout {
        QRect message;
        std::vector<Heading> headings;
        std::vector<Tile> tiles;
        int height = 0;
    };

    void rebuild();
    // Lays the tiles out for the present width. The height is the layout's to give (heightForWidth).
    void applyLayout();
    Layout layoutFor(int width) const;
    void updateLoading();
    std::optional<double> thumbnailVersion(int index) const;
    void open(int index);
    void paintTile(QPainter& painter, int index, bool marked) const;
    // The box's faint rounded ground at this size, colour and pixel ratio, drawn once and then copied onto every
    // tile: filled as a path, each tile's anti-aliased edges make more spans than Qt fills on the painting thread,
    // and every such fill waits for Qt's painting threads to take their share, which a loaded machine makes slow.
    const QImage& ground(const QSize& size, const QColor& colour) const;

    Kind m_kind;
    ScreenshotWorkspace& m_workspace;
    ScreenshotLibrary& m_library;
    ThumbnailSource& m_thumbnails;
    QString m_query;
    std::function<bool(const ScreenshotItem&)> m_rawMatch;
    std::function<bool(const CanvasEntry&)> m_exportMatch;

    std::vector<ScreenshotItem> m_raw; // what matches, in list order
    std::vector<CanvasEntry> m_exports;
    QString m_message;
    QRect m_messageRect;
    std::vector<Heading> m_headings;
    std::vector<Tile> m_tiles;
    mutable std::unordered_map<int, int> m_heights; // heightForWidth by width, for the lists shown now
    QDate m_laidOutOn; // the day the headings were made on
    std::map<QUuid, std::unique_ptr<ThumbnailSlot>> m_slots;
    mutable std::unordered_map<double, QString> m_times; // caption times by date
    mutable QImage m_ground; // see ground()
    mutable QRgb m_groundColour = 0;
    std::optional<int> m_pressed;
    QPoint m_pressPoint;
};

} // namespace tavrin
