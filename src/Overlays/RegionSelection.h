#pragma once

#include <QPointF>
#include <QRectF>

#include <optional>
#include <variant>

namespace tavrin {

// The area picker's rules, without a window: drawing a new area, moving it and resizing it by its edges and
// corners, on one screen whose view has the given bounds. Coordinates are the view's (top-left origin, y
// down), so the top edge is the one with the smaller y. An area is never narrower or lower than 16 points
// after a resize, never leaves the bounds, and a press within 9 points of an edge grabs that edge.
class RegionSelection {
public:
    static constexpr double minimumSide = 16;
    static constexpr double handleReach = 9;

    // The edges a press grabs; a corner has one of left/right and one of top/bottom.
    struct Edges {
        bool left = false;
        bool right = false;
        bool top = false;
        bool bottom = false;
        bool operator==(const Edges&) const = default;
    };

    struct Creating {
        QPointF anchor;
        std::optional<QRectF> previous; // restored when the new area comes out too small
    };
    struct Moving {
        QPointF start;
        QRectF original;
    };
    struct Resizing {
        Edges edges;
        QRectF original;
    };
    using Drag = std::variant<Creating, Moving, Resizing>;

    explicit RegionSelection(const QRectF& bounds);

    // The edges of r within reach of p: left or right when p is within the rectangle's height grown by the
    // reach and near enough (the nearer one; a tie takes left), the same for top or bottom (a tie takes
    // bottom); nothing when neither.
    static std::optional<Edges> edges(const QPointF& p, const QRectF& r);
    // r with the given edges dragged to p, each stopping 16 points short of the opposite edge.
    static QRectF resize(const QRectF& r, const Edges& edges, const QPointF& p);

    // A press at p. True when it begins a new area (the caller clears the other screens).
    bool press(const QPointF& p);
    // The pointer dragged to p (clamped into the bounds).
    void drag(const QPointF& p);
    // Letting go. True when this release produced a new area (a creating drag of at least 16 × 16).
    bool release();
    // Forgets the area and any gesture.
    void clear();

    const std::optional<QRectF>& selection() const { return m_selection; }
    const std::optional<Drag>& gesture() const { return m_drag; }
    bool creating() const { return m_drag && std::holds_alternative<Creating>(*m_drag); }
    bool moving() const { return m_drag && std::holds_alternative<Moving>(*m_drag); }
    const QRectF& bounds() const { return m_bounds; }

private:
    QPointF clamped(const QPointF& p) const;

    QRectF m_bounds;
    std::optional<QRectF> m_selection;
    std::optional<Drag> m_drag;
};

} // namespace tavrin
