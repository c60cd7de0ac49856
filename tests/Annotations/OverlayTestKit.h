#pragma once

// The overlay's test surroundings: a surface that answers as the screenshot canvas does (time 1 of 2, captions
// placed freely, content kept in an annotation space inside the stage), and a host over plain values.

#include "Annotations/AnnotationOverlayModel.h"

#include <gtest/gtest.h>

#include <map>

namespace tavrin::test {

class CanvasSurface : public AnnotationCanvas {
public:
    double time = 1;
    double length = 2;
    bool playing = false;
    bool freely = true;
    // The annotation space in stage unit coordinates.
    QRectF space{0.1, 0.2, 0.5, 0.4};
    std::map<QUuid, QRectF> drawnCaptions;
    std::vector<double> seeks;
    int begins = 0;
    int ends = 0;

    double currentTime() const override { return time; }
    double duration() const override { return length; }
    bool isPlaying() const override { return playing; }
    void togglePlayback() override { playing = !playing; }
    void seek(double to) override
    {
        seeks.push_back(to);
        time = to;
    }
    SubtitleStyle subtitleStyle() const override { return {}; }
    std::optional<QRectF> captionUnitRect(const QUuid& id) const override
    {
        const auto found = drawnCaptions.find(id);
        return found == drawnCaptions.end() ? std::nullopt : std::optional(found->second);
    }
    QPointF outputUnit(QPointF content, double) const override
    {
        return space.topLeft() + QPointF(content.x() * space.width(), content.y() * space.height());
    }
    QPointF contentUnit(QPointF output, double) const override
    {
        const QPointF d = output - space.topLeft();
        return {d.x() / space.width(), d.y() / space.height()};
    }
    bool placesCaptionsFreely() const override { return freely; }
    double annotationSizeScale() const override { return 1; }
    double captionWrapFraction() const override { return 0.82; }
    void beginInteraction() override
    {
        EXPECT_EQ(begins, ends) << "a second begin before the end";
        ++begins;
    }
    void endInteraction() override
    {
        EXPECT_EQ(begins, ends + 1) << "an end without its begin";
        ++ends;
    }
};

// The host's list and selection as plain values, with every write recorded as (action, gesture key).
struct PlainHost {
    std::vector<Annotation> list;
    TimelineSelection selection;
    std::vector<std::pair<QString, quint64>> writes;
    quint64 lastKey = 0;

    AnnotationOverlayHost host()
    {
        AnnotationOverlayHost h;
        h.annotations = [this]() -> const std::vector<Annotation>& { return list; };
        h.setAnnotations = [this](std::vector<Annotation> l, const QString& action, quint64 key) {
            list = std::move(l);
            writes.emplace_back(action, key);
        };
        h.selection = [this] { return selection; };
        h.setSelection = [this](const TimelineSelection& s) { selection = s; };
        h.newGestureKey = [this] { return ++lastKey; };
        return h;
    }
};

inline Annotation shape(AnnotationKind kind, QPointF from, QPointF to, bool anchored = false)
{
    Annotation a;
    a.kind = kind;
    a.start = 0;
    a.end = 5;
    a.from = from;
    a.to = to;
    a.anchoredToContent = anchored;
    return a;
}

inline Annotation caption(QString text, QPointF from = {0.5, 0.5}, bool isSubtitle = false)
{
    Annotation a;
    a.text = std::move(text);
    a.start = 0;
    a.end = 5;
    a.from = a.to = from;
    a.isSubtitle = isSubtitle;
    return a;
}

// A drag as the widget forwards it: press, moves through the points, release at the last one.
inline void drag(AnnotationOverlayModel& model, QPointF from, const std::vector<QPointF>& through, bool release = true)
{
    model.press(from, false);
    for (const QPointF point : through)
        model.move(point);
    if (release)
        model.release(through.back());
}

inline void click(AnnotationOverlayModel& model, QPointF at, bool shift = false)
{
    model.press(at, shift);
    model.release(at);
}

} // namespace tavrin::test
