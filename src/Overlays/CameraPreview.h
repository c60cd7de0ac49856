#pragma once

#include "Project/RenderSettings.h"

#include <QPointer>
#include <QRectF>
#include <QString>

namespace tavrin {

class CameraBubbleView;
class CameraPreviewSession;

// The camera bubble shown while a recording with a camera runs: a floating panel with the live camera
// picture in the corner of the captured target that the camera settings name, sized and shaped by them (see
// OverlayGeometry::cameraBubbleFrame), mirrored when they say so. It shows the shared camera preview's
// pictures, which are the frames the recording records; the export composites the bubble from camera.mov, so
// this panel is never part of the screen picture. The bubble neither starts nor stops the recording's camera: it
// is one more client of the preview. The user may drag it anywhere; the next recording places it
// afresh. Main thread only.
class CameraPreview {
public:
    static CameraPreview& shared();

    // Replaces any bubble shown before. session: the camera preview to show (the program's shared one, whose
    // camera the recording records); around: the target's rectangle in global points. Nothing shows when the
    // target lies off every screen's available area.
    void show(CameraPreviewSession& session, const QString& deviceID, const QRectF& around,
        const CameraRenderSettings& settings);
    void hide();

    // The bubble while it shows; null otherwise.
    CameraBubbleView* bubble() const;

private:
    QPointer<CameraBubbleView> m_panel;
};

} // namespace tavrin
