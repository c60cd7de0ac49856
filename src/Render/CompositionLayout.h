#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace tavrin {

enum class AspectPreset;
struct CameraRenderSettings;
struct LogoSettings;
struct RenderSettings;
struct ZoomSample;

// The geometry of one output frame: its size, where the video plate sits inside the padding, the title-bar band
// above the plate, the plate's corner radius and shadow, and the scale from capture to output pixels. Maps
// points between capture pixels and output pixels under a zoom sample, and places the camera bubble and the
// logo. All lengths are output pixels with a top-left origin unless noted; rounding is to the nearest integer
// with halves away from zero.
struct CompositionLayout {
    QSizeF outputSize;
    QRectF plateRect;           // the video area, without the title bar
    double titleBarHeight = 0;  // band directly above plateRect; 0 without a title bar
    double cornerRadius = 0;    // 0 without padding
    double shadowBlur = 0;      // 0 without padding
    double shadowOffsetY = 0;   // downwards; 0 without padding
    double plateScale = 1;      // output pixels per capture pixel, unrounded

    bool operator==(const CompositionLayout& other) const; // exact; rectangles compare as rectangles

    // How the output frame's sides are rounded: down to even numbers, as 4:2:0 video needs, or left whole, for
    // a format that takes any size (a GIF).
    enum class SideRounding { even, whole };

    // The output frame for a capture, an aspect preset and a target height: both sides whole numbers, at least
    // 2, and even unless `rounding` says whole; the width follows from the height before that is made even
    // (target 1081 at 16:9 gives 1922 x 1080, or 1922 x 1081 whole). A frame whose longer side would exceed
    // kMaxOutputSide is scaled down to it at the same shape.
    static constexpr double kMaxOutputSide = 16384;
    static QSizeF outputSizeFor(
        QSizeF captureSize, AspectPreset aspect, int targetHeight, SideRounding rounding = SideRounding::even);

    // The layout of a capture in an output frame under a look: padding around the plate (a fraction of the
    // frame's shorter side), the plate as large as fits with the title bar budgeted above it, plate and title
    // bar centred together.
    static CompositionLayout make(QSizeF captureSize, const RenderSettings& settings, QSizeF outputSize);

    // A point of the capture to the output frame, with the zoom's centre at the plate's centre.
    QPointF outputPoint(QPointF capturePoint, QSizeF captureSize, const ZoomSample& zoom) const;
    // The same mapping for any plate: a capture point under a zoom of `scale` centred on `center` (capture
    // pixels) lands here on the output.
    static QPointF outputPoint(const QRectF& plate, QPointF capturePoint, QSizeF captureSize, double scale,
                               QPointF center);
    // The inverse of outputPoint.
    QPointF capturePoint(QPointF outputPoint, QSizeF captureSize, const ZoomSample& zoom) const;

    // The camera bubble's square in the output frame (not the plate); absent when the camera is off or too small.
    std::optional<QRectF> cameraRect(const CameraRenderSettings& settings) const;
    // The logo's rectangle for an image of the given width / height; absent when the logo is off or the aspect
    // is not above 0.001. At most 0.45 of the frame wide; the position is rounded, the size is not.
    std::optional<QRectF> logoRect(const LogoSettings& settings, double imageAspect) const;
};

} // namespace tavrin
