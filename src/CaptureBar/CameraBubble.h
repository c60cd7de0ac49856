#pragma once

#include <QRectF>
#include <QString>
#include <QWidget>

namespace tavrin {

class LiveCameraBadge;
class Preferences;

// The live camera bubble over the capture bar while a camera is chosen: the camera's picture in a 128 px circle
// with a white ring, mirrored as the preferences' look mirrors the recording's camera, and under it the caption
// "Preview · only you see this"; a 14 px transparent margin around both. It takes no clicks and never the focus. Its camera runs under the preview client "bar-bubble" while it is
// shown. Main thread.
class CameraBubble : public QWidget {
    Q_OBJECT

public:
    // The preferences must outlive the bubble.
    CameraBubble(const QString& deviceID, const Preferences& preferences);

    void setDeviceID(const QString& deviceID);

    // Where the bubble's window goes for the bar's window frame and the camera chip's frame within it: centred over
    // the chip, its lower edge 24 px below the bar window's top edge (so its picture starts 4 px above the bar).
    static QPointF topLeftFor(const QRectF& barFrame, const QRectF& chip, QSizeF bubbleSize);

    static constexpr double circle = 128;
    static constexpr double margin = 14;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QRectF circleRect() const;
    QRectF captionRect() const;

    LiveCameraBadge* m_badge;
};

} // namespace tavrin
