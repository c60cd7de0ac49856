#pragma once

#include "Project/AudioRow.h"
#include "Timeline/TimelineDrop.h"
#include "Timeline/TimelineLayout.h"
#include "Timeline/TimelineMetrics.h"
#include "Timeline/TimelineViewport.h"

#include <QPixmap>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

class QMenu;

namespace tavrin {

class ScrollScrubbing;
class TimelineModel;

// The timeline's lanes in one painted widget: the ruler, the clip lane, the annotation rows, the zoom lane and
// the audio group (its header, one row per audio row and the narration take while it records), with the playhead
// over them. It hit-tests its own blocks:
// - a press on empty lane space seeks there and a drag scrubs (the preview marked as scrubbing until release);
//   a drag that starts on a clip or zoom block and moves more than a few points scrubs too;
// - a click on a clip or zoom block selects it without moving the playhead; a click on an annotation block
//   selects it (Shift toggles it in the selection);
// - a drag on an annotation's label moves it (after 2 points), on one of its 5-point edge handles resizes that
//   edge (after 1 point), one undo step per drag;
// - a click on an audio block selects it, on its symbol mutes or unmutes it; a click on the audio header folds or
//   unfolds the rows, on its "Record narration" capsule asks for a take;
// - the context menu of a clip offers its speeds, that of a zoom block "Remove Zoom", that of an audio block
//   "Mute" or "Unmute" and "Delete";
// - a drag of files previews their insertion where it would drop (snapped to a clip boundary within 10 points):
//   the clips after it move aside for a dashed ghost named after the first file (its length once its summary
//   arrives, 3 s until then), under an "Insert at" line; files clip import does not take show a refusal instead.
//   A drop hands the first file and its time to the model's onDropFile; each drag's classification goes to
//   onDropFeedback as it enters, and none as it leaves or drops;
// - horizontal scrolling scrubs the preview and a pinch (or Ctrl+wheel) zooms about the pointer
//   (ScrollScrubbing), while the pointer is over the lanes.
// The horizontal zoom and scroll are the viewport's; the view follows the playhead (page by page while playing).
// Its height is the lanes' height, which grows with the annotation rows. Main thread only.
class TimelineLanes : public QWidget {
    Q_OBJECT

public:
    // The model must outlive the widget.
    explicit TimelineLanes(TimelineModel* model, QWidget* parent = nullptr);
    ~TimelineLanes() override;

    TimelineViewport& viewport() { return m_viewport; }
    const TimelineMetrics& metrics() const { return m_metrics; }
    // The scale of the current layout.
    LaneScale scale() const;
    LaneBands bands() const;
    // The header's "Record narration" capsule, in the lanes' coordinates; empty while a take is under way.
    QRectF recordButtonRect() const;
    bool compactToolbar() const { return m_compactToolbar; }
    // The file held over the lanes, absent while none is.
    const std::optional<IncomingClip>& incoming() const { return m_incoming; }
    const ScrollScrubbing& scrollScrubbing() const { return *m_scrubbing; }

    // The context menu at a point of the lanes (none where no block offers one); the caller owns it.
    std::unique_ptr<QMenu> contextMenuAt(QPointF position);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void compactToolbarChanged(bool compact);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Hit {
        enum class Kind {
            empty,
            clip,
            annotation,
            leadingHandle,
            trailingHandle,
            zoom,
            audioHeader,
            recordNarration,
            audio,
            audioMute
        };
        Kind kind = Kind::empty;
        int index = -1; // into the cut list, the annotations, the zoom segments or the audio rows
        QUuid id;
        QString rowId; // the audio row's id: the rows can change between a press and its release
    };
    struct Press {
        Hit hit;
        QPointF position;
        double globalX = 0;
        bool shift = false;
        bool scrubbing = false;
        bool dragging = false;
        quint64 gestureKey = 0;
        TimeSpan origin;
    };

    Hit hitAt(QPointF position) const;
    // The clips that show on their own however short they are: the selected one and the doomed one.
    QList<QUuid> shownAlone() const;
    // The audio row with this id as the rows are now; none once it is gone.
    std::optional<AudioRow> audioRow(const QString& rowId) const;
    double audioRowTop(int row) const;
    // Keeps the viewport's measurements, the metrics and the height in step with the widget and the edit.
    void syncMeasurements();
    void followPlayhead(double time);
    // Drops the picture of the lanes without the playhead, so the next paint draws everything again.
    void redrawBlocks();
    void scrubTo(double viewX);
    double dropTime(double viewX) const;
    void setIncoming(std::optional<IncomingClip> incoming);
    std::optional<Insertion> insertion() const;

    void paintRuler(QPainter& painter, const LaneScale& scale, const LaneBands& bands) const;
    void paintClips(QPainter& painter, const LaneScale& scale, const LaneBands& bands) const;
    void paintAnnotations(QPainter& painter, const LaneScale& scale, const LaneBands& bands) const;
    void paintZooms(QPainter& painter, const LaneScale& scale, const LaneBands& bands) const;
    void paintAudio(QPainter& painter, const LaneScale& scale, const LaneBands& bands) const;
    // The ghost clip in the clip lane, then the insertion line and the outline or refusal over all lanes.
    void paintGhost(QPainter& painter, const LaneScale& scale, const LaneBands& bands) const;
    void paintDropOverlay(QPainter& painter, const LaneScale& scale, const LaneBands& bands) const;
    void paintPlayhead(QPainter& painter, const LaneScale& scale, const LaneBands& bands) const;

    TimelineModel* m_model;
    TimelineViewport m_viewport;
    TimelineMetrics m_metrics;
    ScrollScrubbing* m_scrubbing;
    std::optional<Press> m_press;
    QPixmap m_blocks;
    bool m_compactToolbar = false;
    std::optional<IncomingClip> m_incoming;
    // Counts the drags, so that a summary arriving after its drag ended fills in nothing.
    quint64 m_dragCount = 0;
    double m_lastDuration = -1;
    double m_lastWidth = -1;
};

} // namespace tavrin
