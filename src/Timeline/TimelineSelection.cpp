/*
 * A selection holds exactly one variant case, and each accessor asks for its own case with
 * std::get_if, so it yields an empty result for the others. The operations that change an
 * annotation set work on a copy and pass it back through annotations(), the one place that turns
 * an empty set into none.
 */
#include "Timeline/TimelineSelection.h"

#include <QHashFunctions>

namespace tavrin {

TimelineSelection TimelineSelection::annotations(QSet<QUuid> ids)
{
    if (ids.isEmpty())
        return none();
    return TimelineSelection(Annotations { std::move(ids) });
}

std::optional<QUuid> TimelineSelection::clipId() const
{
    if (const auto* clip = std::get_if<Clip>(&m_value))
        return clip->id;
    return std::nullopt;
}

std::optional<QUuid> TimelineSelection::zoomId() const
{
    if (const auto* zoom = std::get_if<Zoom>(&m_value))
        return zoom->id;
    return std::nullopt;
}

std::optional<QString> TimelineSelection::audioRowId() const
{
    if (const auto* audio = std::get_if<Audio>(&m_value))
        return audio->rowId;
    return std::nullopt;
}

QSet<QUuid> TimelineSelection::annotationIds() const
{
    if (const auto* set = std::get_if<Annotations>(&m_value))
        return set->ids;
    return {};
}

bool TimelineSelection::holdsAnnotation(const QUuid& id) const
{
    const auto* set = std::get_if<Annotations>(&m_value);
    return set && set->ids.contains(id);
}

std::optional<QUuid> TimelineSelection::soleAnnotation() const
{
    const auto* set = std::get_if<Annotations>(&m_value);
    if (!set || set->ids.size() != 1)
        return std::nullopt;
    // The size test above guarantees an element, which the iterator needs before it is
    // dereferenced.
    return *set->ids.cbegin();
}

TimelineSelection TimelineSelection::toggling(const QUuid& id) const
{
    QSet<QUuid> ids = annotationIds();
    if (!ids.remove(id))
        ids.insert(id);
    return annotations(std::move(ids));
}

TimelineSelection TimelineSelection::removing(const QUuid& id) const
{
    QSet<QUuid> ids = annotationIds();
    // A clip, zoom or audio selection has no annotation ids, so it leaves here too; going on would
    // turn it into none.
    if (!ids.remove(id))
        return *this;
    return annotations(std::move(ids));
}

size_t TimelineSelection::hash() const
{
    const size_t payload = std::visit(
        [](const auto& value) -> size_t {
            using T = std::decay_t<decltype(value)>;
            // Equal sets may iterate in different orders, so the combination must not depend on
            // order.
            if constexpr (std::is_same_v<T, Annotations>)
                return qHashRangeCommutative(value.ids.cbegin(), value.ids.cend());
            else if constexpr (std::is_same_v<T, Audio>)
                return qHash(value.rowId);
            else if constexpr (std::is_same_v<T, None>)
                return 0;
            else
                return qHash(value.id);
        },
        m_value);
    // The case index separates a clip from a zoom with the same id.
    return qHashMulti(0, m_value.index(), payload);
}

} // namespace tavrin
