#pragma once

#include <QRect>
#include <QUrl>
#include <QWidget>

#include <map>
#include <memory>

class QBuffer;
class QMovie;

namespace tavrin {

class GifPickerModel;
class GifSearch;
class ProgressSpinner;

// The picker's grid of results, painted as one widget inside a scroll area's viewport: adaptive columns at
// least 104 wide with 6 between them, cells 84 high with 6 between rows, and below the last row a small progress
// indicator while a further page loads.
//
// It is lazy: a cell's thumbnail is fetched (through GifThumbnailCache) only once the cell comes into view, and
// its animation (a QMovie over the cached bytes, GIF or WebP) runs only while the cell is in view. When the last
// cell comes into view it asks the model for the next page, once per time it comes into view. A click on a cell
// chooses its entry unless an insertion runs; the cell being inserted shows a dark veil with a progress
// indicator. Main thread only.
class GifGrid : public QWidget {
public:
    static constexpr int kMinimumCellWidth = 104;
    static constexpr int kSpacing = 6;
    static constexpr int kCellHeight = 84;
    static constexpr double kCornerRadius = 6;

    // Geometry for a grid of the given width.
    static int columns(int width);
    static QRect cellRect(int index, int width);
    static int gridHeight(int count, int width, bool loadingMore);

    GifGrid(GifPickerModel* model, GifSearch* client, QWidget* parent = nullptr);
    ~GifGrid() override;

    // The part of the grid the scroll area shows changed (a scroll, a resize): thumbnails and animations follow,
    // and the last cell may ask for more.
    void refreshVisibility();

    // The index of the cell at a point, or -1.
    int cellAt(QPoint point) const;
    // Whether the cell's thumbnail is showing and its animation is running (tests and the artefact grabs).
    bool isAnimating(int index) const;
    bool hasThumbnail(int index) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Thumbnail;

    void modelChanged();
    QRect visibleArea() const;
    void fetchThumbnail(const QUrl& url);
    void placeSpinners();
    Thumbnail* thumbnail(int index) const;

    GifPickerModel* m_model;
    GifSearch* m_client;
    std::map<QUrl, std::unique_ptr<Thumbnail>> m_thumbnails;
    int m_hovered = -1;
    QString m_askedMoreAfter; // the id of the last entry when more was asked for while it was in view
    ProgressSpinner* m_busy;
    ProgressSpinner* m_more;
};

} // namespace tavrin
