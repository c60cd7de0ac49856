#pragma once

#include <QRectF>
#include <QString>
#include <QWidget>

namespace tavrin {

class CameraPreviewSession;

// The live camera thumbnail of the capture controls: the camera's picture, filling a circle `size` pixels wide
// (cropped to the circle, not stretched), flipped left to right while mirrored, with a green status dot `dot`
// pixels wide and a 1.5 px dark ring over its bottom-right corner, pushed out by 0.15 × dot right and down. The
// widget is the circle's size plus the dot's overhang; everything outside the circle and the dot is transparent.
// Until the camera delivers a picture the circle is a dark grey disc with a faint person symbol.
//
// While shown, the badge registers `client` for `deviceID` with the preview session, which must outlive it; it
// removes the client when hidden or destroyed. It shows the session's picture only while the session runs its
// camera (another client may have won the session for another one). Main thread only.
class LiveCameraBadge : public QWidget {
    Q_OBJECT

public:
    LiveCameraBadge(QString deviceID, QString client, double size, double dot, CameraPreviewSession& preview,
        QWidget* parent = nullptr);
    // On the program's shared camera preview.
    LiveCameraBadge(QString deviceID, QString client, double size, double dot, QWidget* parent = nullptr);
    ~LiveCameraBadge() override;

    // Moves the client to another camera (at once while shown).
    void setDeviceID(const QString& deviceID);
    const QString& deviceID() const { return m_deviceID; }

    bool mirrored() const { return m_mirrored; }
    // Flips the picture left to right. Windows keep it as the next recording will draw it through followMirroring.
    void setMirrored(bool mirrored);

    // Where the dot's disc lies for a circle `size` wide at (0, 0); its ring is centred on this rectangle's edge.
    static QRectF dotRect(double size, double dot);
    // The width and height of the whole badge: the circle with the dot and its ring hanging over.
    static double extent(double size, double dot);

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    void registerClient();
    void releaseClient();

    CameraPreviewSession& m_preview;
    QString m_deviceID;
    QString m_client;
    double m_size;
    double m_dot;
    bool m_mirrored = false;
    bool m_registered = false;
};

} // namespace tavrin
