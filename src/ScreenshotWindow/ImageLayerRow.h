#pragma once

#include "Screenshots/CanvasImage.h"

#include <QWidget>

#include <functional>

class QMenu;
class QToolButton;

namespace tavrin {

class LibraryThumbnail;
class ThumbnailSource;

// One picture of the canvas in the inspector's list of layers: its thumbnail filling 44 × 32 points (faded to 40 %
// while the picture is hidden), its name, its visible size and where it came from ("1000 × 333 · pasted"), and
// an eye button that hides or shows it. The row is lit in the accent colour while its picture is selected; a click
// anywhere on it selects the picture, and its context menu moves it to the front or the back or removes it.
// Main thread only.
class ImageLayerRow : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize kThumbnailSize { 44, 32 };
    static constexpr double kHiddenOpacity = 0.4;

    // url: the picture's file in the canvas's assets folder, its thumbnail fetched through thumbnails.
    ImageLayerRow(const CanvasImage& image, const QString& url, bool isSelected, ThumbnailSource& thumbnails,
        QWidget* parent = nullptr);

    const CanvasImage& image() const { return m_image; }
    bool isSelected() const { return m_selected; }
    // The visible pixel size (the crop's share of the picture, rounded as the stage's size chip is) and the source's
    // name.
    static QString detailText(const CanvasImage& image);
    QString eyeSymbol() const;
    QToolButton* eyeButton() const { return m_eye; }
    LibraryThumbnail* thumbnail() const { return m_thumbnail; }
    double thumbnailOpacity() const { return m_image.isHidden ? kHiddenOpacity : 1.0; }
    // The context menu's entries, wired to the signals below; the caller owns the menu.
    QMenu* makeMenu(QWidget* parent);

    QSize sizeHint() const override;

signals:
    void clicked();
    void toggleVisibility();
    void bringToFront();
    void sendToBack();
    void remove();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CanvasImage m_image;
    bool m_selected;
    LibraryThumbnail* m_thumbnail;
    QToolButton* m_eye;
};

} // namespace tavrin
