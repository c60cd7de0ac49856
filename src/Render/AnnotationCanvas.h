#pragma once

#include "Project/RenderSettings.h"

#include <QPointF>
#include <QRectF>
#include <QUuid>

#include <optional>

namespace tavrin {

// What the annotation overlay asks of the surface it lies over: the video preview or a screenshot canvas. The
// overlay works only through these answers and never asks which surface it has.
//
// Coordinates: output unit coordinates run 0…1 across the overlay's frame (the displayed output frame on the
// preview); content unit coordinates run 0…1 across the recording (the preview) or the canvas's annotation
// space. Times are seconds of output time. Every member is called on the main thread, answers from state the
// surface already holds and never waits or throws.
class AnnotationCanvas {
public:
    virtual ~AnnotationCanvas() = default;

    virtual double currentTime() const = 0;
    virtual double duration() const = 0;
    virtual bool isPlaying() const = 0;
    virtual void togglePlayback() = 0;
    virtual void seek(double time) = 0;
    virtual SubtitleStyle subtitleStyle() const = 0;
    // Where the surface drew the text annotation with that id, in output unit coordinates; absent when it drew
    // none (no such annotation, not a text annotation, nothing laid out yet).
    virtual std::optional<QRectF> captionUnitRect(const QUuid& id) const = 0;
    virtual QPointF outputUnit(QPointF contentUnit, double time) const = 0;
    virtual QPointF contentUnit(QPointF outputUnit, double time) const = 0;
    virtual bool placesCaptionsFreely() const = 0;
    virtual double annotationSizeScale() const = 0;
    virtual double captionWrapFraction() const = 0;
    // One pair per drag that changes an annotation: begin on its first change, end when it ends.
    virtual void beginInteraction() = 0;
    virtual void endInteraction() = 0;
};

} // namespace tavrin
