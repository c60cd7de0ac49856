#pragma once

#include "Library/RecentItem.h"

#include <QDateTime>
#include <QImage>
#include <QWidget>

namespace tavrin {

// One recent item as a small clickable card: a 16:9 thumbnail (the recording's poster from RecordingThumbnails,
// a faint rectangle until it comes or when there is none) with a kind badge at the top left and, for a recording,
// its duration at the bottom right; under it the name (one line, cut in the middle) and the date line
// (LibraryText::recentDate). The outline is strong while selected, lighter while hovered. Painted in one piece
// in the capture look; main thread.
class RecentCard : public QWidget {
    Q_OBJECT

public:
    // The card is `width` wide; its thumbnail round(width × 9 / 16) high. now: the time the date line is
    // measured from (the current time by default).
    RecentCard(RecentItem item, int width, QWidget* parent = nullptr, QDateTime now = QDateTime::currentDateTime());

    const RecentItem& item() const { return m_item; }
    void setSelected(bool selected);
    bool selected() const { return m_selected; }
    bool hovered() const { return m_hovered; }
    // The poster shown (null while none).
    const QImage& poster() const { return m_poster; }
    QString dateLine() const { return m_dateLine; }
    // The name as the card shows it: whole when it fits, else cut in the middle, so that names sharing their start
    // ("Screenshot 2026-12-16 at …", every canvas's) keep the ends that tell them apart.
    QString shownName() const;
    // The thumbnail's rectangle in the card.
    QRect thumbnailRect() const;

    QSize sizeHint() const override;

signals:
    void clicked();
    // The poster arrived (also when it was cached already).
    void posterShown();

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setPoster(const QImage& poster);

    RecentItem m_item;
    int m_width;
    QString m_dateLine;
    QImage m_poster;
    bool m_selected = false;
    bool m_hovered = false;
};

} // namespace tavrin
