#pragma once

#include "Project/RecordingLibrary.h"

#include <QPoint>
#include <QWidget>

namespace tavrin {

class ScrubbingThumbnail;

// One entry of the recordings library sidebar: a click opens it (openRequested), dragging it out carries
// RecordingLibrary::dragData (always as a copy, its link let go of when the drag ends), and its context menu
// offers "Open" and "Show in File Manager" (revealRequested). The entry's name is the tool tip. Main thread.
class LibraryItem : public QWidget {
    Q_OBJECT

public:
    const RecordingLibrary::Entry& entry() const { return m_entry; }
    bool isCurrent() const { return m_current; }
    ScrubbingThumbnail* thumbnail() const { return m_thumbnail; }

signals:
    void openRequested(const QString& bundle);
    void revealRequested(const QString& bundle);

protected:
    LibraryItem(RecordingLibrary::Entry entry, bool current, QWidget* parent);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

    RecordingLibrary::Entry m_entry;
    bool m_current;
    ScrubbingThumbnail* m_thumbnail;

private:
    std::optional<QPoint> m_pressed;
};

// A raw clip in the sidebar's two-column grid: the thumbnail at 1.6 : 1 with the origin badge ("document",
// "Imported", or "record.circle", "Captured") and, when current, the accent border and check; under it the
// capture time (ICU skeleton "jmm") and, for an imported clip, its file type in the tertiary colour.
class ClipTile : public LibraryItem {
    Q_OBJECT

public:
    ClipTile(RecordingLibrary::Entry entry, bool current, QWidget* parent = nullptr);

    // The line under the thumbnail: the time, then the file type when there is one.
    QString caption() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// An edited or exported recording in the sidebar's list: a 96 × 54 thumbnail, the name (one line, elided in
// the middle) and the detail (LibraryText::projectDetail, at most two lines); an accent tint and border when
// current.
class ProjectRow : public LibraryItem {
    Q_OBJECT

public:
    ProjectRow(RecordingLibrary::Entry entry, bool current, QWidget* parent = nullptr);

    QString detail() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tavrin
