#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

namespace tavrin {

class ScrubFrames;

// A movie thumbnail that skims the movie under the pointer. It shows the last frame it received, cropped to
// fill its rounded rectangle over a 35 % black ground; with the pointer away, the duration badge at the
// bottom-trailing corner; with the pointer over it at fraction h of the width (clamped to 0…1), a white 1.5 px
// playhead at h and an accent bar h wide along the bottom, and it asks for the frame at h × duration.
//
// Only a thumbnail in view loads anything: its first paint asks for the poster frame (a tenth of the duration);
// leaving asks for it again; scrolling out of view (leaveView) or hiding cancels and closes the decoder. The
// decoder stays open only while the pointer is over it (ScrubFrames). Optionally it draws an origin badge at
// the top-leading corner (with its own tool tip) and the current mark (accent border and check). Main thread.
class ScrubbingThumbnail : public QWidget {
    Q_OBJECT

public:
    ScrubbingThumbnail(const QString& moviePath, double duration, QWidget* parent = nullptr);
    ~ScrubbingThumbnail() override;

    // The fraction for a pointer at x in a view width wide (a width of 1 or less counts as 1), clamped.
    static double fraction(double x, double width);

    void setOriginBadge(const QString& symbol, const QString& tip);
    void setCurrent(bool current);
    // A tile whose thumbnail scrolled out of the visible area stops its work; it loads again when painted.
    void leaveView();

    const std::optional<double>& hover() const { return m_hover; }
    bool hasFrame() const { return !m_frame.isNull(); }
    ScrubFrames& frames() const { return *m_frames; }

signals:
    // A frame was put up (tests wait for it).
    void frameShown(double seconds);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    void point(double x);
    QRect badgeRect() const;

    ScrubFrames* m_frames;
    double m_duration;
    QImage m_frame;
    std::optional<double> m_hover;
    bool m_loaded = false;
    QString m_badgeSymbol;
    QString m_badgeTip;
    bool m_current = false;
};

} // namespace tavrin
